#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ and runs each for SECONDS (60 by default), then
# prints executions and new coverage per target. Name targets to run only those, e.g.
#   scripts/fuzz.sh 600 json_object regex_object
# New inputs go to build-fuzz/corpus/<target>/ (seeded from fuzz/corpus/<target>/); a
# finding is saved as build-fuzz/findings/<target>-* and makes the script fail.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true

cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBEXOL_WERROR=ON \
  -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_C_COMPILER=clang-14 >/dev/null
cmake --build build-fuzz -j "$(nproc)"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in fuzz/*_fuzzer.cpp; do
    name="$(basename "$source" .cpp)"
    targets+=("${name%_fuzzer}")
  done
fi

mkdir -p build-fuzz/findings build-fuzz/logs
failed=0
printf '%-22s %12s %10s %10s %10s %s\n' target executions "cov start" "cov end" "new units" result
for name in "${targets[@]}"; do
  work="build-fuzz/corpus/$name"
  mkdir -p "$work"
  log="build-fuzz/logs/$name.log"
  result=ok
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "build-fuzz/${name}_fuzzer" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
    -artifact_prefix="build-fuzz/findings/$name-" "$work" "fuzz/corpus/$name" >"$log" 2>&1 || result="FINDING (see $log)"
  [ "$result" = ok ] || failed=1
  executions="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  added="$(sed -n 's/^stat::new_units_added: *//p' "$log" | tail -1)"
  start="$(grep -m1 -o 'INITED cov: [0-9]*' "$log" | grep -o '[0-9]*$' || true)"
  end="$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || true)"
  printf '%-22s %12s %10s %10s %10s %s\n' "$name" "${executions:--}" "${start:--}" "${end:--}" "${added:--}" "$result"
done
exit "$failed"
