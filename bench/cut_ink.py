#!/usr/bin/python3
"""How often tolvane-export's page breaks cut through ink, on real captures.

The captures of each kind (desktop 1x, 2x, phone 3x...) are stacked into
documents of one, two and three captures: every capture alone, then each with
the next one or two, round the list. `tolvane-export ... --dry-run --json`
lays every document out on every paper asked for. A break inside an image is a
cut at row y of that image: the page above ends with row y - 1, the next
begins with row y. A break at an image's end cuts nothing and is not counted.

A cut is through ink when rows y - 1 and y both hold ink:

- Luminance is Rec. 601 luma, (299 R + 587 G + 114 B) / 1000, PIL's "L".
- A row's background is its most common luminance. A pixel is ink when its
  luminance differs from its row's background by more than INK_CONTRAST (48
  of 255): glyphs, anti-aliased ones too, and borders are ink; the tints of
  code blocks, notes and sidebars, 10 to 25 from white, are not. On a row
  that a dark box or a horizontal line mostly fills, the box or line is the
  background and the page colour beside it is ink.
- Columns are cells CELL_CSS_PX (8) CSS pixels wide, about one glyph of body
  text, so a row needs two glyphs' worth of ink, not two pixel columns of one
  stem. A cell is ink in a row when any of its pixels is.
- A cell is a vertical rule in a row when its ink runs unbroken, through that
  row, for at least RULE_CSS_PX (24) CSS pixels. Text seldom does: a line of
  body text is some 19 CSS pixels from ascender to descender and leaves blank
  rows before the next (in these captures fewer than two in a thousand runs
  of ink down a cell are longer than 18 CSS pixels). The sides of tables,
  code blocks, notes and sidebars do, even round a single line of code, and
  so does the page colour beside a dark box; so does a figure, which is then
  not counted. A heading's tallest glyphs may count as rules; its others
  still make the row hold ink.
- A row holds ink when at least MIN_INK_CELLS (2) of its cells are ink and
  not vertical rules. A cut through the descenders of a line, or through a
  border two rows thick, is through ink.

Blind cutting is the baseline: in the same document, as many cuts as
tolvane-export made there, at the first multiples of the paper's ideal page
height down the stack that fall inside an image, judged the same way. The
stack is the one tolvane-export lays out: images 1000 units wide, 1000 / 60
between them (captures of different pages never join).

usage: cut_ink.py [--paper NAME[:landscape]]... [--jobs N] [--examples DIR]
                  --capture KIND:DPR:PNG... TOLVANE_EXPORT
"""

import argparse
import json
import math
import os
import subprocess
import sys
from collections import defaultdict
from concurrent.futures import ThreadPoolExecutor

import numpy as np
from PIL import Image

INK_CONTRAST = 48
CELL_CSS_PX = 8
RULE_CSS_PX = 24
MIN_INK_CELLS = 2

GOAL_SHARE = 0.05
AIM_SHARE = 0.03
GOAL_OF_BLIND = 0.2

# The layout's page is 1000 units wide; its ideal height follows the paper's shape.
PAGE_WIDTH = 1000
SOURCE_GAP = PAGE_WIDTH // 60
PAPER_ASPECT = {
    "a3": 297 / 210,
    "a4": 297 / 210,
    "a5": 297 / 210,
    "letter": 11 / 8.5,
    "legal": 14 / 8.5,
}
DOCUMENT_NAMES = {1: "one capture", 2: "two captures", 3: "three captures"}

Image.MAX_IMAGE_PIXELS = None


class Capture:
    def __init__(self, kind, dpr, path):
        self.kind, self.dpr, self.path = kind, dpr, path
        self._luma = None
        with Image.open(path) as image:
            self.width = image.width

    def luma(self):
        if self._luma is None:
            with Image.open(self.path) as image:
                self._luma = np.asarray(image.convert("L"))
        return self._luma

    def release(self):
        self._luma = None

    def cells(self, first, end):
        """Ink per cell for rows [first, end): rows x cells, booleans."""
        rows = self.luma()[first:end].astype(np.int16)
        background = np.array([np.bincount(row, minlength=256).argmax() for row in rows], dtype=np.int16)
        ink = np.abs(rows - background[:, None]) > INK_CONTRAST
        cell = max(1, round(CELL_CSS_PX * self.dpr))
        width = ink.shape[1]
        padded = math.ceil(width / cell) * cell
        if padded != width:
            ink = np.pad(ink, ((0, 0), (0, padded - width)))
        return ink.reshape(ink.shape[0], padded // cell, cell).any(axis=2)

    def through_ink(self, y):
        """Whether a cut between rows y - 1 and y goes through ink."""
        length = max(1, round(RULE_CSS_PX * self.dpr))
        first = max(0, y - 1 - length)
        cells = self.cells(first, min(self.luma().shape[0], y + 1 + length))
        return all(np.count_nonzero(cells[row] & ~rules_through(cells, row, length)) >= MIN_INK_CELLS
                   for row in (y - 1 - first, y - first))


def rules_through(cells, row, length):
    """The cells whose ink runs unbroken through `row` for at least `length` rows."""
    above, below = cells[row::-1], cells[row:]
    up = np.where(above.all(axis=0), above.shape[0], above.argmin(axis=0))
    down = np.where(below.all(axis=0), below.shape[0], below.argmin(axis=0))
    return cells[row] & (up + down - 1 >= length)


class Paper:
    def __init__(self, label):
        name, _, orientation = label.partition(":")
        if name not in PAPER_ASPECT or orientation not in ("", "landscape", "portrait"):
            raise ValueError(f"unknown paper {label!r} (a3, a4, a5, letter or legal, optionally :landscape)")
        self.label, self.name = label, name
        self.landscape = orientation == "landscape"
        aspect = PAPER_ASPECT[name]
        self.page_height = PAGE_WIDTH / aspect if self.landscape else PAGE_WIDTH * aspect

    def options(self):
        return ["--paper", self.name] + (["--landscape"] if self.landscape else [])


class Refused(Exception):
    pass


def dry_run(binary, paper, captures):
    command = [binary, *(c.path for c in captures), *paper.options(), "--dry-run", "--json"]
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode == 1:
        raise Refused((result.stderr.strip().splitlines() or ["usage error"])[0])
    if result.returncode != 0:
        sys.exit(f"cut_ink: {' '.join(command)} failed with status {result.returncode}:\n{result.stderr}")
    return json.loads(result.stdout)


def stack(layout, captures):
    """Each image's top and height in layout units, as the layout stacks them, and the stack's height."""
    placed, y = [], 0
    for shown in layout["images"]:
        height = -(-PAGE_WIDTH * (shown["bottom"] - shown["top"]) // captures[shown["image"]].width)
        placed.append((y, height))
        y += height + SOURCE_GAP
    return placed, y - SOURCE_GAP


def tolvane_cuts(layout):
    shown = {image["image"]: image for image in layout["images"]}
    return [(b["image"], b["row"]) for b in layout["breaks"]
            if shown[b["image"]]["top"] < b["row"] < shown[b["image"]]["bottom"]]


def blind_cuts(layout, captures, paper, count):
    """The first `count` multiples of the ideal page height down the stack that fall inside an image."""
    placed, total = stack(layout, captures)
    cuts = []
    k = 1
    while len(cuts) < count and k * paper.page_height < total:
        position = k * paper.page_height
        k += 1
        for image, (top, height) in enumerate(placed):
            if top < position < top + height:
                shown = layout["images"][image]
                row = shown["top"] + int((position - top) * (shown["bottom"] - shown["top"]) / height)
                if shown["top"] < row < shown["bottom"]:
                    cuts.append((image, row))
                break
    return cuts


def documents(captures):
    count = len(captures)
    for size in (1, 2, 3):
        if count >= size:
            for first in range(count):
                yield size, [captures[(first + k) % count] for k in range(size)]


class Run:
    """One document on one paper: the cuts tolvane-export made and the blind ones, as (capture, row)."""

    def __init__(self, paper, kind, size, document, layout):
        self.paper, self.kind, self.size = paper, kind, size
        self.ours = [(document[i], row) for i, row in tolvane_cuts(layout)]
        self.blind = [(document[i], row) for i, row in blind_cuts(layout, document, paper, len(self.ours))]


def lay_out(binary, papers, by_kind, jobs):
    """Every document on every paper the binary takes; papers it refuses are skipped, and said so."""
    work = [(kind, size, document)
            for kind, captures in by_kind.items() for size, document in documents(captures)]
    runs = []
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        for paper in papers:
            try:
                first = dry_run(binary, paper, work[0][2])
            except Refused as refusal:
                print(f"skipped {paper.label}: {os.path.basename(binary)} refuses it ({refusal})", flush=True)
                continue
            layouts = [first] + list(pool.map(lambda w: dry_run(binary, paper, w[2]), work[1:]))
            runs += [Run(paper, kind, size, document, layout)
                     for (kind, size, document), layout in zip(work, layouts)]
    return runs


def judge(by_kind, runs):
    """Whether each cut goes through ink, by (capture path, row); one capture decoded at a time."""
    wanted = defaultdict(set)
    for run in runs:
        for capture, row in run.ours + run.blind:
            wanted[capture.path].add(row)
    verdicts = {}
    for captures in by_kind.values():
        for capture in captures:
            for row in sorted(wanted.get(capture.path, ())):
                verdicts[(capture.path, row)] = capture.through_ink(row)
            capture.release()
    return verdicts


def save_examples(folder, runs, verdicts, per_kind=6):
    """Crops round some of tolvane-export's cuts judged through ink, the cut marked in red."""
    os.makedirs(folder, exist_ok=True)
    saved = defaultdict(set)
    for run in runs:
        for capture, row in run.ours:
            key = (capture.path, row)
            if not verdicts[key] or key in saved[run.kind] or len(saved[run.kind]) >= per_kind:
                continue
            saved[run.kind].add(key)
            reach = round(60 * capture.dpr)
            top = max(0, row - reach)
            with Image.open(capture.path) as image:
                crop = image.convert("RGB").crop((0, top, image.width, row + reach))
            crop.paste((255, 0, 0), (0, row - top, round(12 * capture.dpr), row - top + 1))
            name = f"{run.kind}-{os.path.splitext(os.path.basename(capture.path))[0]}-{row}.png"
            crop.save(os.path.join(folder, name))


class Tally:
    def __init__(self):
        self.cuts = self.inked = self.blind = self.blind_inked = 0

    def share(self):
        return self.inked / self.cuts if self.cuts else math.nan

    def blind_share(self):
        return self.blind_inked / self.blind if self.blind else math.nan

    def of_blind(self):
        """Our share over blind cutting's: 0 when both are 0, infinite when only blind's is."""
        if not self.inked:
            return 0.0
        return self.share() / self.blind_share() if self.blind_inked else math.inf


def tallies(runs, verdicts):
    table = defaultdict(Tally)  # by (paper label, size, kind), and (paper label, size, None) for all kinds
    for run in runs:
        for key in ((run.paper.label, run.size, run.kind), (run.paper.label, run.size, None)):
            tally = table[key]
            tally.cuts += len(run.ours)
            tally.inked += sum(verdicts[(c.path, row)] for c, row in run.ours)
            tally.blind += len(run.blind)
            tally.blind_inked += sum(verdicts[(c.path, row)] for c, row in run.blind)
    return table


def percent(value):
    return "–" if math.isnan(value) else f"{100 * value:.1f} %"


def print_table(title, rows):
    print(f"\n{title}\n")
    print("| paper | document | cuts | through ink | blind cuts | blind through ink | of blind |")
    print("|---|---|--:|--:|--:|--:|--:|")
    for label, size, tally in rows:
        ratio = "–" if not tally.cuts else f"{tally.of_blind():.2f}"
        print(f"| {label} | {DOCUMENT_NAMES[size]} | {tally.cuts} | {percent(tally.share())} | "
              f"{tally.blind} | {percent(tally.blind_share())} | {ratio} |")


def report(papers, by_kind, table):
    labels = [p.label for p in papers]

    def rows(kind):
        return [(label, size, table[(label, size, kind)]) for label in labels for size in (1, 2, 3)
                if (label, size, kind) in table]

    measured = [row for row in rows(None) if row[2].cuts]
    if not measured:
        print("\nno configuration measured")
        return
    print_table("Cuts through ink, all capture kinds together", rows(None))
    if len(by_kind) > 1:
        for kind in by_kind:
            print_table(f"{kind} captures", rows(kind))

    label, size, worst = max(measured, key=lambda row: row[2].share())
    verdict = ("not met" if worst.share() > GOAL_SHARE
               else "met" if worst.share() > AIM_SHARE else "met, aim met")
    print(f"\ngoal: at most {percent(GOAL_SHARE)} of cuts through ink in every configuration "
          f"(aim {percent(AIM_SHARE)}): worst {percent(worst.share())} ({DOCUMENT_NAMES[size]}, {label}): "
          f"{verdict}")
    label, size, worst = max(measured, key=lambda row: row[2].of_blind())
    verdict = "met" if worst.of_blind() <= GOAL_OF_BLIND else "not met"
    print(f"goal: at most {GOAL_OF_BLIND:.2f} of blind cutting's share in every configuration: "
          f"worst {worst.of_blind():.2f} ({DOCUMENT_NAMES[size]}, {label}): {verdict}")


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("binary", help="the tolvane-export to measure")
    parser.add_argument("--paper", action="append", dest="papers",
                        help="a3, a4, a5, letter or legal, with :landscape for --landscape; repeatable "
                             "(default a4, letter, a4:landscape)")
    parser.add_argument("--capture", action="append", required=True, metavar="KIND:DPR:PNG",
                        help="one capture; those of one kind make the documents, in the order given")
    parser.add_argument("--jobs", type=int, default=2, help="dry runs at a time (default 2)")
    parser.add_argument("--examples", metavar="DIR", help="save crops round some cuts judged through ink")
    arguments = parser.parse_args()
    try:
        arguments.papers = [Paper(label) for label in arguments.papers or ["a4", "letter", "a4:landscape"]]
    except ValueError as error:
        parser.error(str(error))
    arguments.by_kind = {}
    for capture in arguments.capture:
        kind, dpr, path = capture.split(":", 2)
        arguments.by_kind.setdefault(kind, []).append(Capture(kind, float(dpr), path))
    return arguments


def main():
    arguments = parse_arguments()
    runs = lay_out(arguments.binary, arguments.papers, arguments.by_kind, max(1, arguments.jobs))
    verdicts = judge(arguments.by_kind, runs)
    if arguments.examples:
        save_examples(arguments.examples, runs, verdicts)
    report(arguments.papers, arguments.by_kind, tallies(runs, verdicts))


if __name__ == "__main__":
    main()
