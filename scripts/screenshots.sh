#!/usr/bin/env bash
# Takes screenshots of the real application under a private Xvfb: the empty
# import screen in each language, and a long text screenshot previewed in one,
# two and three columns with page numbers. Writes PNG files into the folder
# given (default build/screenshots).
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/screenshots}")
mkdir -p "$out"

prefix=$(bash scripts/bootstrap.sh | tail -n1)
export TOLVANE_SDL_PREFIX="$prefix"
cmake --preset release >/dev/null
cmake --build --preset release --target tolvane tolvane_font >/dev/null
binary=$PWD/build/release/tolvane

work=$(mktemp -d)
trap 'kill "${xvfb_pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"

# A long page of real text, like a scrolled chat or article.
draw=()
y=60
for i in $(seq 1 170); do
  draw+=(-annotate "+48+$y" "Paragraph $i. The quick brown fox jumps over the lazy dog; the page goes on.")
  y=$((y + 46))
  [ $((i % 6)) -eq 0 ] && y=$((y + 40))
done
convert -size 1170x$((y + 40)) xc:white -fill '#202020' -font DejaVu-Sans -pointsize 30 "${draw[@]}" \
  "$work/long-screenshot.png"

shoot() {  # name, settings text, language, image paths...
  local name=$1 settings=$2 language=$3; shift 3
  local home="$work/home-$name"
  mkdir -p "$home/Tolvane/Tolvane"
  printf '%b' "$settings" >"$home/Tolvane/Tolvane/settings.ini"
  XDG_DATA_HOME="$home" TOLVANE_LANG="$language" "$binary" "$@" &
  local pid=$!
  local window=""
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name '^Tolvane$' 2>/dev/null | head -n1 || true)
    [ -n "$window" ] && break
    sleep 0.1
  done
  sleep 2
  import -window "$window" "$out/$name.png"
  xdotool windowfocus --sync "$window" key ctrl+q
  wait "$pid"
  echo "$out/$name.png"
}

shoot import-screen-en "" en
shoot import-screen-zh "" zh
shoot import-screen-ja "" ja
for columns in 1 2 3; do
  shoot "preview-$columns-columns" "columns=$columns\npage_numbers=1\n" en "$work/long-screenshot.png"
done
