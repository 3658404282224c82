#!/usr/bin/env bash
# Captures screen-by-screen sequences of Python's HTML documentation (Debian's
# python3-doc) in headless Chromium for the overlap benchmark: phone (390 CSS
# px at 3x), desktop (1280 at 1x) and 2x sizes, with and without a chat app's
# fixed bars, scroll steps from a third to nine tenths of a screen, and one
# 14-screen phone sequence for timing. Needs chromium, node and npm.
#   bench/overlap_captures.sh OUTDIR
set -euo pipefail
out=${1:?usage: overlap_captures.sh OUTDIR}
here=$(cd "$(dirname "$0")" && pwd)
docs=/usr/share/doc/python3-dev/html
[ -d "$docs" ] || docs=/usr/share/doc/python3-doc/html
[ -d "$docs" ] || { echo "install python3-doc for the pages to capture" >&2; exit 1; }
tools=${TOLVANE_CAPTURE_TOOLS:-$HOME/.cache/tolvane-capture}
if [ ! -d "$tools/node_modules/puppeteer-core" ]; then
  mkdir -p "$tools"
  (cd "$tools" && npm init -y >/dev/null && npm install --silent puppeteer-core >/dev/null)
fi
capture() { NODE_PATH="$tools/node_modules" node "$here/overlap_capture.js" "$@" >/dev/null; }

pages=(tutorial/introduction.html library/functions.html reference/datamodel.html)
sizes=("phone 390 760 3" "desktop 1280 720 1" "double 640 480 2")
steps=(0.34 0.5 0.75 0.9)
i=0
for page in "${pages[@]}"; do
  for size in "${sizes[@]}"; do
    read -r name width height dpr <<<"$size"
    for bars in 0 1; do
      step=${steps[$((i % 4))]}
      format=png; [ $((i % 5)) -eq 4 ] && format=jpeg
      dir="$out/$(basename "$page" .html)-$name-bars$bars-step$step-$format"
      capture "file://$docs/$page" "$dir" "$width" "$height" "$dpr" "$step" 5 "$bars" "$format" $((300 * (i % 3)))
      echo "$dir"
      i=$((i + 1))
    done
  done
done
capture "file://$docs/library/stdtypes.html" "$out/timing-phone-14" 390 760 3 0.5 14 1 png 0
echo "$out/timing-phone-14"
