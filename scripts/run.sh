#!/usr/bin/env bash
# Sets up, builds and starts bexol. Without a display the program runs under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh

launch() {
  if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    "$@"
  else
    echo "bexol: no display found; running the program under Xvfb (xvfb-run -a)."
    xvfb-run -a -s "-screen 0 1600x900x24" "$@"
  fi
}

launch ./build/bexol
