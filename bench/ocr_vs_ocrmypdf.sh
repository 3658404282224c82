#!/bin/sh
# Searchable export against the program people would otherwise run afterwards:
# tolvane-export --ocr versus tolvane-export followed by `ocrmypdf -j 2`, on
# full-page captures of documentation pages, with the page's own text as the
# ground truth. Prints recall, precision and wall time for both.
#
#   bench/ocr_vs_ocrmypdf.sh BUILD_DIR [WORK_DIR]
#
# Captures are made once with headless Chromium from Debian's HTML docs
# (python3-doc at 1x and 2x, debian-reference-zh-cn at 1x) and kept in
# WORK_DIR. Words: Latin runs of three or more letters, case-folded; CJK:
# single characters. Both counted as multisets.
set -eu

build=${1:?usage: $0 BUILD_DIR [WORK_DIR]}
work=${2:-/tmp/tolvane-ocr-bench}
tool="$build/tolvane-export"
py=/usr/bin/python3
mkdir -p "$work"

need() {
    command -v "$1" >/dev/null 2>&1 && return 0
    echo "installing $2 for the comparison" >&2
    apt-get install -y "$2" >/dev/null
}
need ocrmypdf ocrmypdf
need pdftotext poppler-utils
need chromium chromium
[ -d /usr/share/doc/python3.11/html ] || apt-get install -y python3-doc >/dev/null
[ -d /usr/share/debian-reference ] || apt-get install -y debian-reference-zh-cn >/dev/null

# capture NAME URL SCALE CSS_HEIGHT: a full-page screenshot, trailing blank rows cut.
capture() {
    [ -s "$work/$1.png" ] && return 0
    profile=$(mktemp -d)
    chromium --headless --no-sandbox --disable-gpu --disable-background-networking \
        --disable-component-update --disable-sync --no-first-run --user-data-dir="$profile" \
        --hide-scrollbars --force-device-scale-factor="$3" --window-size="1280,$4" \
        --screenshot="$work/$1.raw.png" "$2" >/dev/null 2>&1
    rm -rf "$profile"
    "$py" - "$work/$1.raw.png" "$work/$1.png" <<'EOF'
import sys
from PIL import Image
image = Image.open(sys.argv[1]).convert("RGB")
grey = image.convert("L").point(lambda v: 1 if v < 140 else 0)
# The last row with text on it: more dark pixels than a sidebar's rule has.
last = 0
for y in range(grey.height):
    if sum(grey.crop((0, y, grey.width, y + 1)).getdata()) > grey.width // 100:
        last = y
image.crop((0, 0, image.width, min(image.height, last + 32))).save(sys.argv[2])
EOF
    rm -f "$work/$1.raw.png"
}

# truth NAME HTML: the page's text, scripts and styles left out.
truth() {
    "$py" - "$2" > "$work/$1.truth.txt" <<'EOF'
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
EOF
}

# score TRUTH FOUND: recall and precision of FOUND's words against TRUTH's.
score() {
    "$py" - "$1" "$2" <<'EOF'
import re, sys
from collections import Counter
def words(path):
    text = open(path, encoding="utf-8", errors="replace").read()
    latin = [w.lower() for w in re.findall(r"[A-Za-z]{3,}", text)]
    cjk = re.findall(r"[\u3040-\u30ff\u3400-\u4dbf\u4e00-\u9fff]", text)
    return Counter(latin), Counter(cjk)
truth, found = words(sys.argv[1]), words(sys.argv[2])
# Chinese pages are scored on their characters, other pages on their words.
kind = 1 if sum(truth[1].values()) > sum(truth[0].values()) else 0
t, f = truth[kind], found[kind]
hit = sum(min(n, t[w]) for w, n in f.items())
print("%.1f %.1f" % (100.0 * hit / max(1, sum(t.values())), 100.0 * hit / max(1, sum(f.values()))))
EOF
}

seconds() {
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    echo "$start $end" | awk '{printf "%.1f", $2 - $1}'
}

docs=/usr/share/doc/python3.11/html/library
capture py-1x "file://$docs/json.html" 1 30000
capture py-2x "file://$docs/textwrap.html" 2 12000
capture zh-1x "file:///usr/share/debian-reference/ch08.zh-cn.html" 1 30000
truth py-1x "$docs/json.html"
truth py-2x "$docs/textwrap.html"
truth zh-1x /usr/share/debian-reference/ch08.zh-cn.html

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
printf '%-6s %-22s %7s %9s %8s\n' page tool "recall%" "precision%" "time s"
for page in py-1x py-2x zh-1x; do
    case $page in zh-*) languages=chi_sim+eng ;; *) languages=eng ;; esac
    plain="$work/$page.plain.pdf"
    ours="$work/$page.tolvane-ocr.pdf"
    theirs="$work/$page.ocrmypdf.pdf"
    t_plain=$(seconds "$tool" -q --force -o "$plain" "$work/$page.png")
    t_ours=$(seconds "$tool" -q --force --ocr --ocr-languages "$languages" -o "$ours" "$work/$page.png")
    t_theirs=$(seconds ocrmypdf -j 2 -l "$languages" --force-ocr "$plain" "$theirs")
    t_theirs_total=$(echo "$t_plain $t_theirs" | awk '{printf "%.1f", $1 + $2}')
    pdftotext -q "$ours" "$work/$page.tolvane-ocr.txt"
    pdftotext -q "$theirs" "$work/$page.ocrmypdf.txt"
    sheets=$(pdfinfo "$plain" | awk '/^Pages:/ {print $2}')
    printf '%-6s %-22s %7s %9s %8s\n' "$page" "tolvane-export --ocr" \
        $(score "$work/$page.truth.txt" "$work/$page.tolvane-ocr.txt") "$t_ours"
    printf '%-6s %-22s %7s %9s %8s\n' "" "export + ocrmypdf -j 2" \
        $(score "$work/$page.truth.txt" "$work/$page.ocrmypdf.txt") "$t_theirs_total"
    echo "       ($sheets sheets; plain export alone ${t_plain} s, ocrmypdf alone ${t_theirs} s)"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
