#!/usr/bin/env bash
# How often tolvane-export's page breaks cut through a line of text, on
# full-page captures of Python's HTML documentation (Debian's python3-doc)
# taken in headless Chromium at desktop 1x, desktop 2x and phone 3x, stacked
# into documents of one, two and three captures and laid out on each paper,
# beside as many cuts placed blind at the ideal page height. What counts as
# ink is defined at the top of bench/cut_ink.py.
#
#   bench/cut_ink.sh [--captures DIR] [--paper PAPER]... [--jobs N] [--examples DIR] TOLVANE_EXPORT
#
# PAPER is a paper name as --paper takes it (a3 a4 a5 letter legal), with
# ":landscape" for --landscape; default a4, letter and a4:landscape
# (TOLVANE_CUT_INK_PAPERS="a4 letter" sets the list too). A paper the binary
# refuses is skipped, and the script says so. Captures are taken once into DIR
# (default $TOLVANE_CAPTURES, else /work/captures), in cut-ink/KIND/PAGE.png;
# PNGs found there are used as they are. N dry runs run at a time (default 2).
# --examples DIR saves crops round some cuts judged through ink, to check the
# judge by eye. Needs chromium, node and npm for new captures, python3-doc for
# the pages, python3-numpy and python3-pil.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
captures=${TOLVANE_CAPTURES:-/work/captures}
read -r -a papers <<<"${TOLVANE_CUT_INK_PAPERS:-}"
options=()
usage() { echo "usage: $(sed -n 's/^#   //p' "$0")" >&2; exit 1; }
while [ $# -gt 0 ]; do
  case $1 in
    --captures) captures=${2:?}; shift 2 ;;
    --paper) papers+=("${2:?}"); shift 2 ;;
    --examples|--jobs) options+=("$1" "${2:?}"); shift 2 ;;
    -h|--help) usage ;;
    -*) echo "cut_ink.sh: unknown option $1" >&2; usage ;;
    *) break ;;
  esac
done
[ $# -eq 1 ] || usage
binary=$(realpath "$1")
[ -x "$binary" ] || { echo "cut_ink.sh: $1 is no executable" >&2; exit 1; }
python=${PYTHON:-/usr/bin/python3}

# Prose, code, definition lists, tables and notes, each a few phone screens to
# a few dozen long.
pages=(tutorial/introduction library/json tutorial/controlflow library/os.path library/itertools
  tutorial/datastructures)
# kind, CSS viewport width and height, device scale factor
kinds=("desktop-1x 1280 800 1" "desktop-2x 1280 800 2" "phone-3x 390 844 3")

docs=""
for dir in /usr/share/doc/python3-dev/html /usr/share/doc/python3-doc/html /usr/share/doc/python3*/html; do
  [ -f "$dir/library/json.html" ] && { docs=$dir; break; }
done
tools=${TOLVANE_CAPTURE_TOOLS:-$HOME/.cache/tolvane-capture}
capture() {
  if [ -z "$docs" ]; then
    echo "cut_ink.sh: install python3-doc for the pages to capture" >&2
    exit 1
  fi
  if [ ! -d "$tools/node_modules/puppeteer-core" ]; then
    mkdir -p "$tools"
    (cd "$tools" && npm init -y >/dev/null && npm install --silent puppeteer-core >/dev/null)
  fi
  NODE_PATH="$tools/node_modules" node "$here/cut_ink_capture.js" "$@"
}

arguments=()
for kind in "${kinds[@]}"; do
  read -r name width height dpr <<<"$kind"
  mkdir -p "$captures/cut-ink/$name"
  for page in "${pages[@]}"; do
    png="$captures/cut-ink/$name/${page//\//-}.png"
    [ -s "$png" ] || capture "file://$docs/$page.html" "$png" "$width" "$height" "$dpr"
    arguments+=(--capture "$name:$dpr:$png")
  done
done
for paper in "${papers[@]}"; do arguments+=(--paper "$paper"); done

echo "tolvane-export: $binary"
echo "captures: $captures/cut-ink (${#pages[@]} pages x ${#kinds[@]} kinds)"
exec "$python" "$here/cut_ink.py" "${arguments[@]}" "${options[@]}" "$binary"
