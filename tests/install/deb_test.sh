#!/usr/bin/env bash
# Builds the Debian package and checks it as Debian's tools do: dependencies found by
# dpkg-shlibdeps, stripped programs, units naming /usr/bin, and no lintian error
# (its warnings are printed).
# Usage: deb_test.sh BUILD_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
tmp="$(mktemp -d "${TMPDIR:-/tmp}/bexol-deb-XXXXXX")"
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$tmp" >"$tmp/cpack.log" 2>&1) || { cat "$tmp/cpack.log" >&2; fail "cpack"; }
debs=("$tmp"/*.deb)
[ ${#debs[@]} = 1 ] && [ -s "${debs[0]}" ] || fail "no single .deb: ${debs[*]}"
deb="${debs[0]}"

depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
for lib in libqt6widgets6 libcurl4 libssl3 libc6; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib"
done

dpkg-deb -x "$deb" "$tmp/root"
for p in bexol bexol-demo-shop; do
  file "$tmp/root/usr/bin/$p" | grep -q ', stripped' || fail "usr/bin/$p is not stripped"
done
if [ -x "$build/bexol-cli" ]; then
  [ -x "$tmp/root/usr/bin/bexol-cli" ] || fail "usr/bin/bexol-cli is not packaged"
fi
grep -qx 'ExecStart=/usr/bin/bexol-cli loop --profile %i' "$tmp/root/usr/lib/systemd/user/bexol-loop@.service" ||
  fail "the packaged loop unit names another bexol-cli"
grep -qx 'ExecStart=/usr/bin/bexol-cli serve' "$tmp/root/usr/lib/systemd/user/bexol-serve.service" ||
  fail "the web daemon's unit is not packaged"

# --fail-on error: warnings are shown, errors fail.
lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian reports an error"
echo "$(basename "$deb"): dependencies, stripped programs and lintian are right"
