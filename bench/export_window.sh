#!/usr/bin/env bash
# The time from a click on Export to the finished PDF, in the real
# application under a private Xvfb, for a long capture already in its preview.
# The save dialog is answered at once by a stand-in zenity, as a user who
# takes the suggested name would. Prints the time, the sheets and the size.
#
#   bench/export_window.sh IMAGE [binary]     (default binary: build/release/tolvane)
set -euo pipefail
cd "$(dirname "$0")/.."

image=$(realpath "$1")
binary=$(realpath "${2:-build/release/tolvane}")
renderer=${SDL_RENDER_DRIVER:-software}

# shellcheck source=bench/xvfb_app.sh
source bench/xvfb_app.sh

mkdir -p "$work/bin"
destination="$work/out.pdf"
printf '#!/bin/sh\nprintf "%%s\\n" %q\n' "$destination" >"$work/bin/zenity"
chmod +x "$work/bin/zenity"
app_env=("PATH=$work/bin:$PATH")

start_display
start_app "$image"
wait_for_preview
# A moment for the last frame; then the application is idle.
sleep 1

start=$(date +%s.%N)
xdotool mousemove --window "$window" 175 29 click 1
until compgen -G "$(dirname "$destination")/.tolvane-*.tmp" >/dev/null || [ -e "$destination" ]; do sleep 0.01; done
writing=$(date +%s.%N)
until [ -e "$destination" ]; do sleep 0.01; done
end=$(date +%s.%N)

sheets=$(pdfinfo "$destination" | awk '/^Pages:/ { print $2 }')
bytes=$(stat -c %s "$destination")
awk -v s="$start" -v w="$writing" -v e="$end" -v n="$sheets" -v b="$bytes" -v r="$renderer" \
  'BEGIN { printf "export from click to file: %.2f s (dialog %.2f s, writing %.2f s), %d sheets, %.1f MB, %s renderer\n",
           e - s, w - s, e - w, n, b / 1e6, r }'
