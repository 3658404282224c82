#!/usr/bin/env bash
# Sets everything up from nothing, builds Tolvane and starts it with the given
# image paths (or none). Needs a display: a desktop session, or DISPLAY pointing
# at an X server such as Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."

prefix=$(bash scripts/bootstrap.sh | tail -n1)
export TOLVANE_SDL_PREFIX="$prefix"
cmake --preset release >/dev/null
cmake --build --preset release --target tolvane tolvane_font >/dev/null

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${SDL_VIDEODRIVER:-}" != offscreen ]; then
  echo "Tolvane needs a display, and none is set (DISPLAY and WAYLAND_DISPLAY are empty)." >&2
  echo "Start it from a desktop session, or start an X server first, e.g.:" >&2
  echo "  Xvfb :99 & DISPLAY=:99 scripts/run.sh [images...]" >&2
  exit 1
fi
exec build/release/tolvane "$@"
