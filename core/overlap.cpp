// Overlap of consecutive screens, found on row fingerprints. A print keeps the
// mean luminance of 64 cells across the row: averaging makes JPEG noise small
// beside the difference between two neighbouring rows of text, and a cell
// tolerance absorbs what is left. Fixed bars are rows that stay put between two
// screens; the content between them must match row for row over the whole
// overlap, and the overlap must hold enough rows with ink, so blank space
// alone never joins two screens. Content that repeats (identical lines, table
// rows) fits at more than one shift; such screens are joined only when one
// shift is clearly the best, since a wrong join hides rows for good.
#include "overlap.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "array_growth.h"

namespace {

// Largest difference of one cell's mean luminance between two rows that match.
constexpr uint8_t kCellTolerance = 10;
// Cells of a fixed bar that may change between two screens: a clock, a cursor, an icon.
constexpr uint32_t kBandChangedCells = 8;
// A row whose luminance spreads this far holds ink, not just background.
constexpr uint8_t kInkSpread = 40;
// Inked rows an overlap needs before two screens are joined.
constexpr uint32_t kMinInkRows = 4;
// Row comparisons the search may spend per row of the two screens. Content
// that needs more lines up at so many shifts that no join would be certain;
// the cap keeps the search linear in the screens' height.
constexpr uint64_t kComparedRowsPerRow = 32;

uint8_t luminance(const uint8_t *pixel) {
    return static_cast<uint8_t>((77u * pixel[0] + 150u * pixel[1] + 29u * pixel[2]) >> 8);
}

void print_row(const uint8_t *row, uint32_t width, kestro_row_print *out_print) {
    uint8_t lowest = 255, highest = 0;
    for (uint32_t c = 0; c < KESTRO_ROW_PRINT_CELLS; ++c) {
        // A row narrower than the cell count repeats pixels rather than leaving cells empty.
        const uint32_t from = static_cast<uint32_t>(uint64_t{c} * width / KESTRO_ROW_PRINT_CELLS);
        const uint32_t to =
            std::max(static_cast<uint32_t>(uint64_t{c + 1} * width / KESTRO_ROW_PRINT_CELLS), from + 1);
        // 32 bits hold a cell's sum: a row is under 2^29 pixels, so a cell under 2^23 of at most 255.
        uint32_t sum = 0;
        uint8_t cell_lowest = 255, cell_highest = 0;
        const uint8_t *pixel = row + size_t{from} * 4;
        for (uint32_t x = from; x < to; ++x, pixel += 4) {
            const uint8_t value = luminance(pixel);
            sum += value;
            cell_lowest = std::min(cell_lowest, value);
            cell_highest = std::max(cell_highest, value);
        }
        lowest = std::min(lowest, cell_lowest);
        highest = std::max(highest, cell_highest);
        out_print->cells[c] = static_cast<uint8_t>(sum / (to - from));
    }
    out_print->ink = static_cast<uint8_t>(highest - lowest);
}

// The same content row seen in two screens. Without branches in the loop the
// compiler compares all cells at once: this is the search's inner loop.
bool rows_match(const kestro_row_print &a, const kestro_row_print &b) {
    uint8_t worst = 0;
    for (uint32_t c = 0; c < KESTRO_ROW_PRINT_CELLS; ++c) {
        const uint8_t x = a.cells[c], y = b.cells[c];
        const uint8_t difference = static_cast<uint8_t>(x > y ? x - y : y - x);
        worst = std::max(worst, difference);
    }
    return worst <= kCellTolerance;
}

bool has_ink(const kestro_row_print &print) {
    return print.ink >= kInkSpread;
}

// A row of a fixed bar: the same in both screens but for at most `changeable`
// cells, and those only where a row is inked, as a clock or an icon is; a
// few blank cells that differ are content, not a bar.
bool row_stays(const kestro_row_print &a, const kestro_row_print &b, uint32_t changeable) {
    uint32_t changed = 0;
    for (uint32_t c = 0; c < KESTRO_ROW_PRINT_CELLS; ++c)
        if (std::abs(int{a.cells[c]} - int{b.cells[c]}) > kCellTolerance && ++changed > changeable)
            return false;
    return changed == 0 || has_ink(a) || has_ink(b);
}

// The screens' possible fixed bars. Rows that stay with a few changed cells
// may be a bar with a clock, or content that happens to look alike at one
// place in both screens (numbered rows lined up by the scroll): the tolerant
// top band only bounds where content may start, and each shift finds its own
// start within it. The bottom bar ends the overlap: exactly fixed rows, or the
// tolerant band when a clock sits at the bottom.
struct pair_frame {
    const kestro_row_print *a, *b;
    uint32_t a_rows, b_rows;
    uint32_t top_exact;     // rows at the top the same in both
    uint32_t top_tolerant;  // rows at the top the same but for a few cells
    uint32_t bottom_exact, bottom_tolerant;
};

uint32_t top_band(const kestro_row_print *a, const kestro_row_print *b, uint32_t common,
                  uint32_t changeable) {
    uint32_t rows = 0;
    while (rows < common && row_stays(a[rows], b[rows], changeable))
        ++rows;
    return rows;
}

uint32_t bottom_band(const kestro_row_print *a, uint32_t a_rows, const kestro_row_print *b, uint32_t b_rows,
                     uint32_t changeable) {
    const uint32_t common = std::min(a_rows, b_rows);
    uint32_t rows = 0;
    while (rows < common && row_stays(a[a_rows - 1 - rows], b[b_rows - 1 - rows], changeable))
        ++rows;
    return rows;
}

pair_frame frame_pair(const kestro_row_print *a, uint32_t a_rows, const kestro_row_print *b,
                      uint32_t b_rows) {
    const uint32_t common = std::min(a_rows, b_rows);
    return pair_frame{a,
                      b,
                      a_rows,
                      b_rows,
                      top_band(a, b, common, 0),
                      top_band(a, b, common, kBandChangedCells),
                      bottom_band(a, a_rows, b, b_rows, 0),
                      bottom_band(a, a_rows, b, b_rows, kBandChangedCells)};
}

// One way the screens may meet at `shift`: the first screen's rows
// [top + shift, end) are the second's [top, end - shift).
struct fit {
    uint32_t shift;
    uint32_t top;
    uint32_t end;
    uint32_t rows() const { return end - top - shift; }
};

// Row comparisons left to the search; once one more is needed than it has,
// no answer is certain.
struct search_budget {
    uint64_t rows_left;
    bool exhausted;
    bool take_row() {
        if (rows_left == 0) exhausted = true;
        return rows_left-- != 0;
    }
};

// Checks the overlap at `shift` from the first screen's row `end` upwards. It
// holds when rows match up to where the second screen's rows may be its top
// bar; the first row that does not match is then the bar's last.
bool fit_holds(const pair_frame &f, uint32_t end, uint32_t shift, search_budget *budget, fit *out_fit) {
    uint32_t y = end;
    uint32_t inked = 0;
    while (y > f.top_exact + shift) {
        if (!budget->take_row()) return false;
        if (!rows_match(f.a[y - 1], f.b[y - 1 - shift])) break;
        --y;
        if (has_ink(f.a[y])) ++inked;
    }
    // Rows above the overlap must be bar rows of the second screen.
    if (y - shift > f.top_tolerant || inked < kMinInkRows) return false;
    *out_fit = fit{shift, y - shift, end};
    return true;
}

// Where the overlap may end for the first screen: above its exactly fixed
// bottom rows, or above the tolerant band. Both are tried.
uint32_t overlap_end(const pair_frame &f, bool tolerant) {
    return f.a_rows - (tolerant ? f.bottom_tolerant : f.bottom_exact);
}

// Shifts worth checking, smallest first: any shift whose overlap ends at
// `end` and holds ink enough contains the first screen's last inked content
// rows, so only shifts that line all of those up with rows of the second
// screen are visited. `visit` returns false to stop.
template <typename Visit>
void anchored_shifts(const pair_frame &f, uint32_t end, Visit visit) {
    uint32_t anchors[kMinInkRows];
    uint32_t found = 0;
    for (uint32_t y = end; y > f.top_exact + 1 && found < kMinInkRows; --y)
        if (has_ink(f.a[y - 1])) anchors[found++] = y - 1;
    if (found < kMinInkRows) return;
    const uint32_t lowest = anchors[0], highest = anchors[kMinInkRows - 1];
    const uint32_t b_end = f.b_rows - (f.a_rows - end);
    if (end > b_end + lowest) return;
    // Where the lowest anchor may land in the second screen: above itself,
    // high enough for the overlap to end inside the second screen's content.
    const uint32_t below = std::min(lowest, b_end + lowest - end + 1);
    for (uint32_t y = below; y-- > f.top_exact + (lowest - highest);) {
        if (!rows_match(f.a[lowest], f.b[y])) continue;
        const uint32_t shift = lowest - y;
        bool lined_up = true;
        for (uint32_t k = 1; k < kMinInkRows && lined_up; ++k)
            lined_up = rows_match(f.a[anchors[k]], f.b[anchors[k] - shift]);
        if (lined_up && !visit(shift)) return;
    }
}

template <typename Visit>
void every_shift(const pair_frame &f, uint32_t end, Visit visit) {
    const uint32_t b_end = f.b_rows - (f.a_rows - end);
    for (uint32_t shift = 1; f.top_exact + shift < end; ++shift)
        if (end <= b_end + shift && !visit(shift)) return;
}

// The two longest fits at different shifts; a shift that fits at both ends
// of the overlap keeps its longer fit.
struct best_fits {
    fit first{}, second{};
    bool has_first = false, has_second = false;

    void add(const fit &candidate) {
        if (has_first && candidate.shift == first.shift) {
            if (candidate.rows() > first.rows()) first = candidate;
            return;
        }
        if (has_second && candidate.shift == second.shift) {
            if (candidate.rows() <= second.rows()) return;
            has_second = false;
        }
        if (!has_first || candidate.rows() > first.rows()) {
            if (has_first) second = first;
            has_second = has_second || has_first;
            first = candidate;
            has_first = true;
        } else if (!has_second || candidate.rows() > second.rows()) {
            second = candidate;
            has_second = true;
        }
    }
};

// The longest fit, unless another shift fits over at least half as many
// rows: the overlap then repeats itself, so the content could sit at either
// shift, and joining at the wrong one would hide the rows in between. One
// line that appears once anywhere in the overlap leaves any other fit under
// half as long.
kestro_overlap decide(const pair_frame &f, const best_fits &fits) {
    if (!fits.has_first || (fits.has_second && 2 * fits.second.rows() >= fits.first.rows()))
        return kestro_overlap{};
    const fit &best = fits.first;
    return kestro_overlap{true, best.top, f.a_rows - best.end, best.shift, best.end, best.end - best.shift};
}

bool valid_pair(const kestro_row_print *a, uint32_t a_rows, const kestro_row_print *b, uint32_t b_rows) {
    return a != nullptr && b != nullptr && a_rows != 0 && b_rows != 0;
}

// Shifts are checked for an overlap that ends above the exactly fixed bottom
// rows, then above the tolerant bottom band; each fit's top is found on the way.
template <typename Shifts>
kestro_status find_with(const kestro_row_print *a, uint32_t a_rows, const kestro_row_print *b,
                        uint32_t b_rows, kestro_overlap *out_overlap, Shifts shifts_to_check,
                        uint64_t compared_rows) {
    if (out_overlap != nullptr) *out_overlap = kestro_overlap{};
    if (out_overlap == nullptr || !valid_pair(a, a_rows, b, b_rows)) return KESTRO_STATUS_INVALID_ARGUMENT;
    const pair_frame f = frame_pair(a, a_rows, b, b_rows);
    search_budget budget{compared_rows, false};
    best_fits fits;
    const uint32_t ends[] = {overlap_end(f, false), overlap_end(f, true)};
    for (size_t e = 0; e < 2 && !budget.exhausted; ++e) {
        if (e == 1 && ends[1] == ends[0]) break;
        shifts_to_check(f, ends[e], [&](uint32_t shift) {
            fit candidate{};
            if (fit_holds(f, ends[e], shift, &budget, &candidate)) fits.add(candidate);
            return !budget.exhausted;
        });
    }
    if (!budget.exhausted) *out_overlap = decide(f, fits);
    return KESTRO_STATUS_OK;
}

}  // namespace

void kestro_row_prints_compute(const uint8_t *rgba, uint32_t width, uint32_t rows, size_t pitch,
                               kestro_row_print *out_prints) {
    if (rgba == nullptr || out_prints == nullptr || width == 0) return;
    for (uint32_t y = 0; y < rows; ++y)
        print_row(rgba + y * pitch, width, &out_prints[y]);
}

kestro_status kestro_row_prints_append(kestro_document *document, size_t source_index, const uint8_t *rgba,
                                       uint32_t rows, size_t pitch) {
    if (document == nullptr || source_index >= document->source_count || rgba == nullptr)
        return KESTRO_STATUS_INVALID_ARGUMENT;
    kestro_source &source = document->sources[source_index];
    if (rows > source.height - source.row_print_count || pitch / 4 < source.width)
        return KESTRO_STATUS_INVALID_ARGUMENT;
    const kestro_status status =
        grow_array(&source.row_prints, source.row_print_count + rows, &source.row_print_capacity);
    if (status != KESTRO_STATUS_OK) return status;
    kestro_row_prints_compute(rgba, source.width, rows, pitch, source.row_prints + source.row_print_count);
    source.row_print_count += rows;
    return KESTRO_STATUS_OK;
}

kestro_status kestro_overlap_find_reference(const kestro_row_print *a, uint32_t a_rows,
                                            const kestro_row_print *b, uint32_t b_rows,
                                            kestro_overlap *out_overlap) {
    return find_with(
        a, a_rows, b, b_rows, out_overlap,
        [](const pair_frame &f, uint32_t end, auto visit) { every_shift(f, end, visit); }, UINT64_MAX);
}

kestro_status kestro_overlap_find(const kestro_row_print *a, uint32_t a_rows, const kestro_row_print *b,
                                  uint32_t b_rows, kestro_overlap *out_overlap) {
    return find_with(
        a, a_rows, b, b_rows, out_overlap,
        [](const pair_frame &f, uint32_t end, auto visit) { anchored_shifts(f, end, visit); },
        kComparedRowsPerRow * (uint64_t{a_rows} + b_rows));
}

namespace {

// The first row a source's crop keeps; 0 for a crop that does not fit.
uint32_t crop_first_row(const kestro_source &source) {
    return kestro_source_crop_height(&source) == source.height ? 0 : source.crop.top;
}

}  // namespace

kestro_status kestro_overlap_merge_document(kestro_document *document, bool merge, size_t *out_joins) {
    if (out_joins != nullptr) *out_joins = 0;
    if (document == nullptr) return KESTRO_STATUS_INVALID_ARGUMENT;
    for (size_t j = 0; j < document->source_count; ++j) {
        kestro_source &source = document->sources[j];
        source.shown_top = crop_first_row(source);
        source.shown_bottom = source.shown_top + kestro_source_crop_height(&source);
        source.joins_previous = false;
    }
    if (!merge) return KESTRO_STATUS_OK;
    size_t joins = 0;
    for (size_t j = 1; j < document->source_count; ++j) {
        kestro_source &first = document->sources[j - 1];
        kestro_source &second = document->sources[j];
        // Prints are complete only for images fingerprinted to their last row.
        // The prints span whole rows, so screens compare only when the same columns are kept.
        if (first.width != second.width || first.row_print_count != first.height ||
            second.row_print_count != second.height || first.crop.left != second.crop.left ||
            first.crop.right != second.crop.right)
            continue;
        // Cropped rows take no part: a status bar cut from both is no fixed bar to find.
        const uint32_t first_top = crop_first_row(first), second_top = crop_first_row(second);
        kestro_overlap overlap{};
        const kestro_status status =
            kestro_overlap_find(first.row_prints + first_top, kestro_source_crop_height(&first),
                                second.row_prints + second_top, kestro_source_crop_height(&second), &overlap);
        if (status != KESTRO_STATUS_OK) return status;
        // A screen wholly covered by its neighbours would vanish; it stays apart instead.
        if (!overlap.found || first_top + overlap.first_bottom <= first.shown_top) continue;
        first.shown_bottom = first_top + overlap.first_bottom;
        second.shown_top = second_top + overlap.second_top;
        second.joins_previous = true;
        ++joins;
    }
    if (out_joins != nullptr) *out_joins = joins;
    return KESTRO_STATUS_OK;
}
