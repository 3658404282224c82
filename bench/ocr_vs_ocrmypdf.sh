#!/bin/sh
# Searchable export against the program people would otherwise run afterwards,
# side by side in one run: tolvane-export --ocr with the automatic languages
# and with the page's own fixed list, against tolvane-export followed by
# `ocrmypdf -j 2` with that list, on full-page captures of documentation
# pages, with the page's own text as the ground truth. Prints recall,
# precision, wall time and processor time, and our time as a share of theirs.
#
#   bench/ocr_vs_ocrmypdf.sh BUILD_DIR [WORK_DIR]
#
# Captures are made once with headless Chromium and kept in WORK_DIR: Debian's
# HTML docs (python3-doc at 1x and 2x, two chapters of debian-reference-zh-cn,
# one of debian-reference-ja) and, without the Japanese package, the
# Japanese page of bench/pages. Words: Latin runs of three or more letters,
# case-folded; CJK: single characters. Both counted as multisets.
set -eu

build=${1:?usage: $0 BUILD_DIR [WORK_DIR]}
work=${2:-/tmp/tolvane-ocr-bench}
here=$(cd "$(dirname "$0")" && pwd)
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
[ -f /usr/share/debian-reference/ch08.zh-cn.html ] || apt-get install -y debian-reference-zh-cn >/dev/null
[ -f /usr/share/debian-reference/ch08.ja.html ] || apt-get install -y debian-reference-ja >/dev/null 2>&1 || true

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

# times_of COMMAND...: its wall time and processor time (user and system), in seconds.
times_of() {
    /usr/bin/time -f "%e %U %S" -o "$work/time.txt" "$@" >/dev/null 2>&1
    awk '{printf "%.1f %.1f", $1, $2 + $3}' "$work/time.txt"
}

docs=/usr/share/doc/python3.11/html/library
reference=/usr/share/debian-reference
japanese="$reference/ch08.ja.html"
[ -f "$japanese" ] || japanese="$here/pages/ocr_auto_ja.html"
capture py-1x "file://$docs/json.html" 1 30000
capture py-2x "file://$docs/textwrap.html" 2 12000
capture zh-1x "file://$reference/ch08.zh-cn.html" 1 30000
capture zh2-1x "file://$reference/ch09.zh-cn.html" 1 30000
capture ja-1x "file://$japanese" 1 30000
truth py-1x "$docs/json.html"
truth py-2x "$docs/textwrap.html"
truth zh-1x "$reference/ch08.zh-cn.html"
truth zh2-1x "$reference/ch09.zh-cn.html"
truth ja-1x "$japanese"

# row PAGE TOOL TRUTH TEXT WALL CPU [SHARE]
row() {
    printf '%-7s %-30s %7s %9s %7s %7s %7s\n' "$1" "$2" $(score "$3" "$4") "$5" "$6" "${7:-}"
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
printf '%-7s %-30s %7s %9s %7s %7s %7s\n' page tool "recall%" "precision%" "wall s" "cpu s" "share"
for page in py-1x py-2x zh-1x zh2-1x ja-1x; do
    case $page in zh*) languages=chi_sim+eng ;; ja*) languages=jpn+eng ;; *) languages=eng ;; esac
    truth="$work/$page.truth.txt"
    plain="$work/$page.plain.pdf"
    theirs="$work/$page.ocrmypdf.pdf"
    set -- $(times_of "$tool" -q --force -o "$plain" "$work/$page.png")
    plain_wall=$1 plain_cpu=$2
    set -- $(times_of ocrmypdf -j 2 -l "$languages" --force-ocr "$plain" "$theirs")
    theirs_wall=$(echo "$plain_wall $1" | awk '{printf "%.1f", $1 + $2}')
    theirs_cpu=$(echo "$plain_cpu $2" | awk '{printf "%.1f", $1 + $2}')
    pdftotext -q "$theirs" "$work/$page.ocrmypdf.txt"
    for choice in auto "$languages"; do
        ours="$work/$page.$choice.pdf"
        set -- $(times_of "$tool" -q --force --ocr --ocr-languages "$choice" -o "$ours" "$work/$page.png")
        pdftotext -q "$ours" "$work/$page.$choice.txt"
        share=$(echo "$1 $theirs_wall" | awk '{printf "%.2f", $1 / $2}')
        row "$page" "tolvane-export --ocr ($choice)" "$truth" "$work/$page.$choice.txt" "$1" "$2" "$share"
    done
    row "" "export + ocrmypdf -j 2" "$truth" "$work/$page.ocrmypdf.txt" "$theirs_wall" "$theirs_cpu"
    echo "        ($(pdfinfo "$plain" | awk '/^Pages:/ {print $2}') sheets; plain export alone ${plain_wall} s)"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
