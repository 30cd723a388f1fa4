#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a user gets: every file in its
# place, the desktop entry, metainfo and units valid, and the installed window, started
# from another folder, keeping its settings in the private profile folder.
# Usage: install_test.sh BUILD_DIR PROJECT_VERSION
set -euo pipefail
build="$(cd "$1" && pwd)"
version="$2"
tmp="$(mktemp -d "${TMPDIR:-/tmp}/bexol-install-XXXXXX")"
prefix="$tmp/usr"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  chmod -R u+w "$tmp" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
mkdir -m 700 "$tmp/runtime"
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$tmp/install.log"

programs=(bexol bexol-demo-shop)
[ -x "$build/bexol-cli" ] && programs+=(bexol-cli)
for p in "${programs[@]}"; do [ -x "$prefix/bin/$p" ] || fail "bin/$p is not installed"; done
units="$prefix/lib/systemd/user"
for f in share/applications/bexol.desktop share/metainfo/org.bexol.bexol.metainfo.xml share/bexol/shop-site.ini \
  share/man/man1/bexol.1.gz share/man/man1/bexol-cli.1.gz share/man/man1/bexol-demo-shop.1.gz \
  share/doc/bexol/copyright share/doc/bexol/changelog.Debian.gz \
  "lib/systemd/user/bexol-loop@.service" "lib/systemd/user/bexol-one-stop@.service" "lib/systemd/user/bexol-one-stop@.timer" \
  "lib/systemd/user/bexol-digest.service" "lib/systemd/user/bexol-digest.timer" "lib/systemd/user/bexol-serve.service"; do
  [ -s "$prefix/$f" ] || fail "$f is not installed"
done
for size in 48 128 256; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/bexol.png"
  file "$icon" | grep -q "PNG image data, $size x $size, 8-bit/color RGBA" || fail "icon $size: $(file "$icon")"
done
# Every man page formats without a warning.
for page in "$prefix"/share/man/man1/*.1.gz; do
  out="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)"
  [ -z "$out" ] || fail "man $(basename "$page"): $out"
done

desktop-file-validate "$prefix/share/applications/bexol.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/org.bexol.bexol.metainfo.xml" || fail "appstreamcli validate"
grep -q "<release version=\"$version\"" "$prefix/share/metainfo/org.bexol.bexol.metainfo.xml" ||
  fail "the metainfo names no release $version"

# The units name the console runner of this prefix, and systemd accepts them.
grep -qx "ExecStart=$prefix/bin/bexol-cli loop --profile %i" "$units/bexol-loop@.service" || fail "loop ExecStart"
grep -qx "ExecStart=$prefix/bin/bexol-cli one-stop --profile %i" "$units/bexol-one-stop@.service" || fail "one-stop ExecStart"
grep -qx "RestartPreventExitStatus=1 2 64" "$units/bexol-loop@.service" || fail "the loop restarts after a permanent failure"
grep -q "^StartLimitBurst=" "$units/bexol-loop@.service" || fail "the loop restarts without a limit"
grep -qx "ExecStart=$prefix/bin/bexol-cli digest --since-last" "$units/bexol-digest.service" || fail "digest ExecStart"
grep -qx "ExecStart=$prefix/bin/bexol-cli serve" "$units/bexol-serve.service" || fail "serve ExecStart"
grep -qx "Restart=on-failure" "$units/bexol-serve.service" || fail "serve is not restarted after a failure"
if command -v systemd-analyze >/dev/null; then
  standin=""
  if [ ! -e "$prefix/bin/bexol-cli" ]; then
    # Without the console runner in this build, verify the units against a stand-in.
    standin="$prefix/bin/bexol-cli"
    printf '#!/bin/sh\nexit 0\n' >"$standin" && chmod 755 "$standin"
  fi
  out="$(XDG_RUNTIME_DIR="$tmp/runtime" MANPATH="$prefix/share/man" systemd-analyze --user verify \
    "$units/bexol-loop@.service" "$units/bexol-one-stop@.service" "$units/bexol-one-stop@.timer" \
    "$units/bexol-digest.service" "$units/bexol-digest.timer" "$units/bexol-serve.service" 2>&1)" ||
    fail "systemd-analyze verify: $out"
  # It reports some faults (a value it cannot parse) without failing.
  [ -z "$out" ] || fail "systemd-analyze verify: $out"
  [ -z "$standin" ] || rm -f "$standin"
else
  echo "systemd-analyze not found: the units are not verified"
fi

# The installed window, started from another folder with its program folder read-only,
# keeps its settings in the profile folder "default". The shop is the installed demo shop,
# named by the profile's own site file; the installation's site file is emptied so that
# nothing but loopback could ever be contacted.
printf '[site]\n' >"$prefix/share/bexol/shop-site.ini"
chmod 0555 "$prefix/bin"
config="$tmp/config"
profile="$config/bexol/default"
mkdir -p -m 700 "$config" "$config/bexol" "$profile" "$tmp/data" "$tmp/home" "$tmp/work"
"$prefix/bin/bexol-demo-shop" --quiet --captcha never --site-file "$profile/bexol-site.ini" &
pids+=($!)
for _ in $(seq 1 100); do [ -s "$profile/bexol-site.ini" ] && break; sleep 0.1; done
[ -s "$profile/bexol-site.ini" ] || fail "the demo shop wrote no site file"

(cd "$tmp/work" && exec env QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$config" XDG_DATA_HOME="$tmp/data" \
  XDG_RUNTIME_DIR="$tmp/runtime" HOME="$tmp/home" "$prefix/bin/bexol" >"$tmp/window.log" 2>&1) &
window=$!
pids+=("$window")
# The window takes SIGTERM once its signal handler is in place (bit 15 of SigCgt).
ready=0
for _ in $(seq 1 300); do
  caught="$(sed -n 's/^SigCgt:\s*//p' "/proc/$window/status" 2>/dev/null || true)"
  if [ -n "$caught" ] && (( (16#$caught >> 14) & 1 )); then ready=1; break; fi
  kill -0 "$window" 2>/dev/null || break
  sleep 0.1
done
[ "$ready" = 1 ] || { cat "$tmp/window.log" >&2; fail "the installed window did not start"; }
# A close before start-up has restored the settings saves nothing, so wait for start-up:
# its five page workers start just before the restore; a second more covers the rest.
threads() { sed -n 's/^Threads:\s*//p' "/proc/$window/status" 2>/dev/null || echo 0; }
first="$(threads)"
for _ in $(seq 1 300); do
  [ "$(threads)" -ge $((first + 5)) ] && break
  sleep 0.1
done
sleep 1
kill -TERM "$window"
status=0
for _ in $(seq 1 300); do kill -0 "$window" 2>/dev/null || break; sleep 0.1; done
wait "$window" || status=$?
[ "$status" = 0 ] || { cat "$tmp/window.log" >&2; fail "the window ended with status $status"; }

grep -q '^nu=10' "$profile/bexol.ini" || fail "no limits saved in the profile folder"
grep -q '^pr=30' "$profile/bexol.ini" || fail "no price limit saved in the profile folder"
[ -s "$profile/bexolfil" ] || fail "no filter words saved in the profile folder"
[ "$(stat -c %a "$profile")" = 700 ] || fail "the profile folder is not private"
[ ! -e "$tmp/work/bexolfil" ] || fail "the installed window wrote bexolfil into the current folder"
[ ! -e "$prefix/bin/bexol.ini" ] || fail "the installed window wrote beside its executable"
echo "installed into $prefix: files, validators and the window's profile folder are right"
