#!/usr/bin/env bash
# Sets up, builds and runs every test: the whole suite, then the kits and the workflow
# under AddressSanitizer + UndefinedBehaviorSanitizer, then the threaded parts under
# ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh

export QT_QPA_PLATFORM=offscreen
jobs="$(nproc)"

echo "== all tests"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== kits and workflow under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBEXOL_WERROR=ON -DBEXOL_KITS_ONLY=ON -DBEXOL_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$jobs" --target bexol_kit_tests
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" -L kit

echo "== threaded parts under ThreadSanitizer"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBEXOL_WERROR=ON -DBEXOL_KITS_ONLY=ON -DBEXOL_TSAN=ON >/dev/null
cmake --build build-tsan -j "$jobs" --target bexol_tsan_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L tsan

echo "== all tests passed"
