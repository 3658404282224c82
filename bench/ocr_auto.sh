#!/bin/sh
# Automatic recognition languages against the right fixed list: recall,
# precision and wall time of tolvane-export --ocr with --ocr-languages auto
# and with the list that fits each page, side by side on the same captures.
#
#   bench/ocr_auto.sh BUILD_DIR [WORK_DIR]
#
# Processor time is shown beside the wall time, as it says more than the
# wall time on a machine that others load. Captures are made once with headless Chromium and kept in WORK_DIR: a
# Python documentation page (python3-doc) at 1x, and a Chinese and a
# Japanese page (bench/pages, drawn with the Noto CJK fonts). Words: Latin
# runs of three or more letters, case-folded; CJK: single characters; both
# counted as multisets against the page's own text.
set -eu

build=${1:?usage: $0 BUILD_DIR [WORK_DIR]}
work=${2:-/tmp/tolvane-ocr-auto}
here=$(cd "$(dirname "$0")" && pwd)
tool="$build/tolvane-export"
py=/usr/bin/python3
mkdir -p "$work"

# capture NAME URL SCALE CSS_HEIGHT: a full-page screenshot, trailing blank rows cut.
capture() {
    [ -s "$work/$1.png" ] && return 0
    profile=$(mktemp -d)
    chromium --headless --no-sandbox --disable-gpu --disable-background-networking \
        --disable-component-update --disable-sync --no-first-run --user-data-dir="$profile" \
        --hide-scrollbars --force-device-scale-factor="$3" --window-size="1280,$4" \
        --screenshot="$work/$1.raw.png" "$2" >/dev/null 2>&1
    rm -rf "$profile"
    "$py" - "$work/$1.raw.png" "$work/$1.png" <<'PY'
import sys
from PIL import Image
image = Image.open(sys.argv[1]).convert("RGB")
grey = image.convert("L").point(lambda v: 1 if v < 140 else 0)
last = 0
for y in range(grey.height):
    if sum(grey.crop((0, y, grey.width, y + 1)).getdata()) > grey.width // 100:
        last = y
image.crop((0, 0, image.width, min(image.height, last + 32))).save(sys.argv[2])
PY
    rm -f "$work/$1.raw.png"
}

# truth NAME HTML: the page's text, scripts and styles left out.
truth() {
    "$py" - "$2" > "$work/$1.truth.txt" <<'PY'
import sys
from html.parser import HTMLParser
class Text(HTMLParser):
    def __init__(self):
        super().__init__(); self.skip = 0; self.parts = []
    def handle_starttag(self, tag, attrs):
        if tag in ("script", "style", "head"): self.skip += 1
    def handle_endtag(self, tag):
        if tag in ("script", "style", "head"): self.skip -= 1
    def handle_data(self, data):
        if self.skip == 0: self.parts.append(data)
parser = Text(); parser.feed(open(sys.argv[1], encoding="utf-8").read())
print(" ".join(parser.parts))
PY
}

# score TRUTH FOUND: recall and precision of FOUND's words against TRUTH's.
score() {
    "$py" - "$1" "$2" <<'PY'
import re, sys
from collections import Counter
def words(path):
    text = open(path, encoding="utf-8", errors="replace").read()
    latin = [w.lower() for w in re.findall(r"[A-Za-z]{3,}", text)]
    cjk = re.findall(r"[\u3040-\u30ff\u3400-\u4dbf\u4e00-\u9fff]", text)
    return Counter(latin), Counter(cjk)
truth, found = words(sys.argv[1]), words(sys.argv[2])
kind = 1 if sum(truth[1].values()) > sum(truth[0].values()) else 0
t, f = truth[kind], found[kind]
hit = sum(min(n, t[w]) for w, n in f.items())
print("%.1f %.1f" % (100.0 * hit / max(1, sum(t.values())), 100.0 * hit / max(1, sum(f.values()))))
PY
}

# times COMMAND...: its wall time and processor time (user and system), in seconds.
times_of() {
    /usr/bin/time -f "%e %U %S" -o "$work/time.txt" "$@" >/dev/null 2>&1
    awk '{printf "%.1f %.1f", $1, $2 + $3}' "$work/time.txt"
}

docs=/usr/share/doc/python3-doc/html/library
capture latin "file://$docs/json.html" 1 30000
capture chinese "file://$here/pages/ocr_auto_zh.html" 1 3000
capture japanese "file://$here/pages/ocr_auto_ja.html" 1 3000
truth latin "$docs/json.html"
truth chinese "$here/pages/ocr_auto_zh.html"
truth japanese "$here/pages/ocr_auto_ja.html"

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
printf '%-9s %-12s %7s %9s %7s %7s\n' page languages "recall%" "precision%" "wall s" "cpu s"
for page in latin chinese japanese; do
    case $page in chinese) fixed=chi_sim+eng ;; japanese) fixed=jpn+eng ;; *) fixed=eng ;; esac
    for languages in "$fixed" auto; do
        pdf="$work/$page.$languages.pdf"
        t=$(times_of "$tool" -q --force --ocr --ocr-languages "$languages" -o "$pdf" "$work/$page.png")
        pdftotext -q "$pdf" "$work/$page.$languages.txt"
        printf '%-9s %-12s %7s %9s %7s %7s\n' "$page" "$languages" \
            $(score "$work/$page.truth.txt" "$work/$page.$languages.txt") $t
    done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
