#!/usr/bin/env bash
# tolvane-export against the tools people use for the same job today, on one
# generated screenshot-like capture (default 1170 × 67377, a phone's long
# scroll): img2pdf putting the whole image on one PDF page, and, when
# ImageMagick is there, ImageMagick cutting it into A4-proportioned pieces
# that img2pdf then joins, which is the closest they come to paged output.
# Prints each one's wall time and file size and tolvane-export's time ratio.
#
#   bench/export_vs_img2pdf.sh [binary] [width] [height]
#       (default binary: build/release/tolvane-export)
#
# Needs python3 to draw the capture; img2pdf (Debian's img2pdf) and
# ImageMagick are skipped with a message when missing.
set -euo pipefail
cd "$(dirname "$0")/.."

binary=$(realpath "${1:-build/release/tolvane-export}")
width=${2:-1170}
height=${3:-67377}
[ -x "$binary" ] || { echo "no $binary: build the release preset first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
capture="$work/capture.png"

# Lines of dark "text" on white, a coloured bar now and then and an image
# block now and then, so that the seam search and the encoders see what a
# real capture gives them. Rows are picked from a few patterns, which keeps
# drawing fast.
python3 - "$capture" "$width" "$height" <<'PY'
import random, struct, sys, zlib

path, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(7)
white = b"\xff\xff\xff" * width

def text_row():
    row = bytearray(white)
    x = 40
    while x < width - 60:
        word = rng.randint(12, 70)
        for px in range(x, min(x + word, width - 40)):
            if rng.random() < 0.45:
                shade = rng.randint(20, 90)
                row[3 * px:3 * px + 3] = bytes((shade, shade, shade + 10))
        x += word + rng.randint(6, 14)
    return bytes(row)

text_rows = [text_row() for _ in range(64)]
bars = [bytes((r, g, b)) * width for r, g, b in ((0, 122, 255), (240, 240, 245), (52, 199, 89))]
photo = [b"".join(bytes(((x * 3 + y) & 255, (x + 2 * y) & 255, (200 + x) & 255)) for x in range(width))
         for y in range(32)]

def rows():
    while True:
        kind = rng.random()
        if kind < 0.80:      # a paragraph: lines of 18 rows of text and 10 of white
            for _ in range(rng.randint(2, 8)):
                for r in range(28):
                    yield text_rows[rng.randrange(64)] if r < 18 else white
            for _ in range(24):
                yield white
        elif kind < 0.92:    # a bar
            bar = bars[rng.randrange(3)]
            for _ in range(rng.randint(40, 120)):
                yield bar
        else:                # a picture
            for r in range(rng.randint(300, 700)):
                yield photo[r % 32]

def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

compressor = zlib.compressobj(6)
parts = []
written = 0
for row in rows():
    if written == height:
        break
    parts.append(compressor.compress(b"\0" + row))
    written += 1
parts.append(compressor.flush())
with open(path, "wb") as out:
    out.write(b"\x89PNG\r\n\x1a\n")
    out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
    out.write(chunk(b"IDAT", b"".join(parts)))
    out.write(chunk(b"IEND", b""))
PY

# Wall time in seconds of one command, its output thrown away.
seconds() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.2f", ns / 1e9 }'
}

size_of() { stat -c %s "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0) ? a / b : 0 }'; }

echo "capture: ${width} x ${height}, $(size_of "$capture") bytes"

echo "timed: $binary capture.png -o tolvane.pdf --force --quiet"
tolvane_time=$(seconds "$binary" "$capture" -o "$work/tolvane.pdf" --force --quiet)
printf '%-36s %7.2f s %12s bytes\n' "tolvane-export (A4 sheets)" "$tolvane_time" "$(size_of "$work/tolvane.pdf")"
sheets=$("$binary" "$capture" --dry-run --json | sed 's/.*"sheets": \([0-9]*\).*/\1/')
echo "  $sheets A4 sheets"

if ! command -v img2pdf >/dev/null; then
  echo "img2pdf is not installed (Debian's img2pdf): no comparison"
  exit 0
fi
one_page_time=$(seconds img2pdf "$capture" -o "$work/one-page.pdf")
printf '%-36s %7.2f s %12s bytes\n' "img2pdf (one tall page)" "$one_page_time" "$(size_of "$work/one-page.pdf")"
echo "  tolvane-export / img2pdf: $(ratio "$tolvane_time" "$one_page_time")"

convert_tool=$(command -v convert || true)
if [ -z "$convert_tool" ]; then
  echo "ImageMagick is not installed: no comparison with pieces cut to A4"
  exit 0
fi
# Debian's policy refuses images over 16K pixels high; a private one lifts that for this run only.
mkdir "$work/policy" "$work/pieces"
cat >"$work/policy/policy.xml" <<'XML'
<policymap>
  <policy domain="resource" name="width" value="1MP"/>
  <policy domain="resource" name="height" value="1MP"/>
  <policy domain="resource" name="area" value="1GP"/>
  <policy domain="resource" name="memory" value="4GiB"/>
</policymap>
XML
piece_height=$((width * 297 / 210))
cut_and_join() {
  MAGICK_CONFIGURE_PATH="$work/policy" "$convert_tool" "$capture" -crop "${width}x${piece_height}" +repage \
    "$work/pieces/piece-%05d.png" &&
    img2pdf --pagesize A4 "$work"/pieces/piece-*.png -o "$work/pieces.pdf"
}
pieces_time=$(seconds cut_and_join)
if [ ! -s "$work/pieces.pdf" ]; then
  echo "ImageMagick could not cut the capture: no comparison with pieces cut to A4"
  exit 0
fi
pieces=$(find "$work/pieces" -name 'piece-*.png' | wc -l)
printf '%-36s %7.2f s %12s bytes\n' "convert -crop + img2pdf (A4 pieces)" "$pieces_time" "$(size_of "$work/pieces.pdf")"
echo "  $pieces pieces, cut anywhere"
echo "  tolvane-export / (convert + img2pdf): $(ratio "$tolvane_time" "$pieces_time")"
