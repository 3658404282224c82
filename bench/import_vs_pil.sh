#!/usr/bin/env bash
# A long capture opened in the real application next to PIL decoding the
# same file, in one run on the same machine: the time from launch to the
# finished preview, the window's peak memory (VmHWM) against the capture's
# size as RGBA, and the processor time the window takes at rest afterwards.
# The window runs under a private Xvfb with SDL's software renderer, so its
# textures live in memory as on a machine without a GPU driver.
#
#   bench/import_vs_pil.sh IMAGE.png [binary]     (default binary: build/release/tolvane)
#
# PYTHON names an interpreter with PIL (default /usr/bin/python3, Debian's
# python3-pil).
set -euo pipefail
cd "$(dirname "$0")/.."

image=$(realpath "$1")
binary=$(realpath "${2:-build/release/tolvane}")
renderer=${SDL_RENDER_DRIVER:-software}
python=${PYTHON:-/usr/bin/python3}
settle_seconds=3
idle_seconds=5

# shellcheck source=bench/xvfb_app.sh
source bench/xvfb_app.sh

read -r width height < <("$python" -c 'import sys; from PIL import Image; Image.MAX_IMAGE_PIXELS = None; print(*Image.open(sys.argv[1]).size)' "$image")
rgba_mb=$(awk -v w="$width" -v h="$height" 'BEGIN { printf "%.0f", w * h * 4 / 1048576 }')

pil_seconds=$("$python" - "$image" <<'PYTHON'
import sys, time
from PIL import Image

Image.MAX_IMAGE_PIXELS = None
start = time.perf_counter()
picture = Image.open(sys.argv[1])
picture.load()
print(f"{time.perf_counter() - start:.2f}")
PYTHON
)

cpu_ticks() { sed 's/^.*) //' "/proc/$app_pid/stat" | awk '{ print $12 + $13 }'; }
peak_mb() { awk '/^VmHWM:/ { printf "%.0f", $2 / 1024 }' "/proc/$app_pid/status"; }

start_display
launched=$(date +%s.%N)
start_app "$image"
wait_for_preview
ready=$(date +%s.%N)
sleep "$settle_seconds"
ticks0=$(cpu_ticks)
idle_start=$(date +%s.%N)
sleep "$idle_seconds"
ticks1=$(cpu_ticks)
idle_end=$(date +%s.%N)
peak=$(peak_mb)

echo "capture:   $image, ${width} x ${height} ($(stat -c %s "$image" | awk '{ printf "%.1f", $1 / 1048576 }') MB PNG, ${rgba_mb} MB as RGBA)"
echo "renderer:  $renderer (SDL_RENDER_DRIVER), binary $binary"
echo "PIL decode:                 ${pil_seconds} s"
awk -v a="$launched" -v b="$ready" -v p="$pil_seconds" \
  'BEGIN { printf "launch to finished preview: %.2f s (%.2f x PIL)\n", b - a, (b - a) / p }'
awk -v m="$peak" -v r="$rgba_mb" 'BEGIN { printf "peak RSS (VmHWM):           %d MB (%.2f x the RGBA size)\n", m, m / r }'
awk -v t="$((ticks1 - ticks0))" -v hz="$(getconf CLK_TCK)" -v s="$idle_start" -v e="$idle_end" \
  'BEGIN { printf "idle CPU after the import:  %.1f %% of a core (%d ticks in %.1f s)\n", 100 * t / hz / (e - s), t, e - s }'
