#!/usr/bin/env bash
# How much of a processor core the real application uses with a long capture
# in its preview: left alone, and while the mouse wheel scrolls the sheets.
# Runs the binary under a private Xvfb, waits until the capture is in the
# preview and 3 s more, then reads the process's user and system time from
# /proc/<pid>/stat over 5 s of each.
#
#   bench/idle_cpu.sh [--shots DIR] [binary]     (default binary: build/release/tolvane)
#
# SDL_RENDER_DRIVER picks the renderer (default: software; "opengl" is Mesa's
# llvmpipe under Xvfb). With --shots, a fixed sequence of scrolling, zooming
# and dragging is then played and a screenshot saved after each step, so two
# builds can be compared picture by picture (compare -metric AE a.png b.png).
set -euo pipefail
cd "$(dirname "$0")/.."

shots=""
if [ "${1:-}" = "--shots" ]; then
  shots=$(realpath -m "$2")
  shift 2
  mkdir -p "$shots"
fi
binary=$(realpath "${1:-build/release/tolvane}")
renderer=${SDL_RENDER_DRIVER:-software}
capture_width=1280
capture_height=20000
settle_seconds=3
measure_seconds=5
notch_interval_ms=50
notches=$((measure_seconds * 1000 / notch_interval_ms))

# shellcheck source=bench/xvfb_app.sh
source bench/xvfb_app.sh

# ---------------------------------------------------------------- the capture

# Six lines of text and a paragraph gap, repeated down a page as long as a
# scrolled chat or article.
make_capture() {
  local draw=() y=40
  for i in 1 2 3 4 5 6; do
    draw+=(-annotate "+48+$y" "Line $i of a paragraph. The quick brown fox jumps over the lazy dog again.")
    y=$((y + 42))
  done
  convert -size "${capture_width}x$((y + 30))" xc:white -fill '#202020' -font DejaVu-Sans -pointsize 26 \
    "${draw[@]}" "$work/paragraph.png"
  convert "$work/paragraph.png" -depth 8 rgb:"$work/paragraph.rgb"
  # ImageMagick's policy refuses images over 16384 rows, so the tall PNG is written here.
  python3 - "$work/paragraph.rgb" "$capture_width" "$capture_height" "$work/capture.png" <<'PYTHON'
import struct, sys, zlib

tile_path, width, height, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
tile = open(tile_path, "rb").read()
stride = width * 3
rows = [tile[i:i + stride] for i in range(0, len(tile), stride)]
raw = b"".join(b"\0" + rows[y % len(rows)] for y in range(height))


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
with open(out, "wb") as png:
    png.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 6)) +
              chunk(b"IEND", b""))
PYTHON
}

# ---------------------------------------------------------------- the session

# ---------------------------------------------------------------- measuring

# utime + stime of the application, in clock ticks. The fields are counted
# after the command name, which is in parentheses and may hold spaces.
cpu_ticks() {
  sed 's/^.*) //' "/proc/$app_pid/stat" | awk '{ print $12 + $13 }'
}

now() { date +%s.%N; }

# Prints "<percent of a core> <ticks> <seconds>" for the work done while "$@" runs.
measure() {
  local ticks0 ticks1 start end
  ticks0=$(cpu_ticks)
  start=$(now)
  "$@"
  ticks1=$(cpu_ticks)
  end=$(now)
  awk -v t="$((ticks1 - ticks0))" -v hz="$(getconf CLK_TCK)" -v s="$start" -v e="$end" \
    'BEGIN { printf "%.1f %d %.2f\n", 100 * t / hz / (e - s), t, e - s }'
}

stay_idle() { sleep "$measure_seconds"; }

scroll_for_a_while() {
  xdotool click --repeat "$notches" --delay "$notch_interval_ms" 5
}

report() {  # label, "<percent> <ticks> <seconds>"
  read -r percent ticks seconds <<<"$2"
  printf '%-10s %5s %% of a core  (%d ticks in %s s%s)\n' "$1" "$percent" "$ticks" "$seconds" "${3:-}"
}

# ---------------------------------------------------------------- screenshots

shoot() { import -window "$window" "$shots/$1.png"; }

# The pointer, in the window's own pixels.
point() { xdotool mousemove --window "$window" "$1" "$2"; }

# The top of the first page-break handle in view in the page strip, found by its idle grey.
first_handle_y() {
  convert "$shots/$1.png" -crop 1x900+1100+0 +repage txt:- |
    awk -F'[,:]' '/#848484/ && !found { print $2; found = 1 }'
}

play_and_shoot() {
  local settle=0.7 y
  point 360 450
  xdotool click --repeat 40 --delay 10 4
  sleep "$settle"
  shoot top
  xdotool click --repeat 12 --delay 10 5
  sleep "$settle"
  shoot scrolled
  xdotool key equal
  sleep "$settle"
  shoot zoomed-in
  point 495 29
  sleep "$settle"
  shoot tooltip
  point 720 450
  xdotool mousedown 1
  sleep 0.2
  point 680 450
  point 640 450
  sleep "$settle"
  shoot divider-drag
  xdotool mouseup 1
  sleep "$settle"
  shoot divider-dropped
  point 1100 450
  xdotool click --repeat 10 --delay 10 5
  sleep "$settle"
  shoot strip-scrolled
  y=$(first_handle_y strip-scrolled)
  if [ -z "$y" ]; then
    echo "no page-break handle in view in strip-scrolled.png" >&2
    return
  fi
  point 1100 $((y + 4))
  sleep "$settle"
  shoot break-hover
  xdotool mousedown 1
  sleep 0.2
  point 1100 $((y - 40))
  point 1100 $((y - 80))
  sleep "$settle"
  shoot break-drag
  xdotool mouseup 1
  sleep "$settle"
  shoot break-dropped
}

# ---------------------------------------------------------------- the run

make_capture
start_display
start_app
wait_for_preview
sleep "$settle_seconds"
idle=$(measure stay_idle)
xdotool mousemove --window "$window" 360 450
scrolling=$(measure scroll_for_a_while)

echo "binary:    $binary"
echo "renderer:  $renderer (SDL_RENDER_DRIVER), Xvfb 1600x1000x24, window 1440x900"
echo "capture:   ${capture_width} x ${capture_height} text-like PNG, measured ${settle_seconds} s after it was in the preview"
report idle "$idle"
report scrolling "$scrolling" ", $notches wheel notches ${notch_interval_ms} ms apart"
if [ -n "$shots" ]; then
  play_and_shoot
  echo "screenshots: $shots"
fi
