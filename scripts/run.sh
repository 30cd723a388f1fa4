#!/usr/bin/env bash
# Sets up and builds bexol, starts the demo shop (a local stand-in for the shop's sites on
# 127.0.0.1), and starts the program against it from a demo folder that holds a copy of the
# program and the demo shop's site file, so the user's own settings are never touched.
# Closing the program stops the demo shop. Without a display the program runs under Xvfb.
# Arguments go to the demo shop, e.g. ./scripts/run.sh --captcha never --pages 3
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh

for binary in build/bexol build/bexol-demo-shop; do
  if [ ! -x "$binary" ]; then
    echo "bexol: $binary was not built; see the build output above." >&2
    exit 1
  fi
done

demo="${XDG_RUNTIME_DIR:-/tmp}/bexol-demo"
mkdir -p "$demo"
chmod 700 "$demo"
# Replace the copy by rename, so that a copy still running from an earlier start is not disturbed.
cp -f build/bexol "$demo/.bexol.new"
mv -f "$demo/.bexol.new" "$demo/bexol"
rm -f "$demo/bexol-site.ini"

./build/bexol-demo-shop --site-file "$demo/bexol-site.ini" "$@" &
shop_pid=$!
stop_shop() {
  if kill -0 "$shop_pid" 2>/dev/null; then
    kill -TERM "$shop_pid" 2>/dev/null || true
    wait "$shop_pid" 2>/dev/null || true
  fi
}
trap stop_shop EXIT
trap 'exit 130' INT TERM

# The shop writes its site file once every listener is up.
for _ in $(seq 1 150); do
  [ -s "$demo/bexol-site.ini" ] && break
  if ! kill -0 "$shop_pid" 2>/dev/null; then
    echo "bexol: the demo shop did not start." >&2
    exit 1
  fi
  sleep 0.1
done
if [ ! -s "$demo/bexol-site.ini" ]; then
  echo "bexol: the demo shop wrote no site file." >&2
  exit 1
fi
echo "bexol: demo folder $demo; log in with the demo shop's account (see README, \"Demo shop\")."

launch() {
  if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    "$@"
  else
    echo "bexol: no display found; running the program under Xvfb (xvfb-run -a)."
    xvfb-run -a -s "-screen 0 1600x900x24" "$@"
  fi
}

status=0
(cd "$demo" && launch ./bexol) || status=$?
exit "$status"
