// Overlap of consecutive screens, found on row fingerprints. A print keeps the
// mean luminance of 64 cells across the row: averaging makes JPEG noise small
// beside the difference between two neighbouring rows of text, and a cell
// tolerance absorbs what is left. Fixed bars are rows that stay put between two
// screens; the content between them must match row for row over the whole
// overlap, and the overlap must hold enough rows with ink, so blank space
// alone never joins two screens.
#include "overlap.h"

#include <algorithm>
#include <cstdlib>

#include "array_growth.h"

namespace {

// Largest difference of one cell's mean luminance between two rows that match.
constexpr int kCellTolerance = 10;
// Cells of a fixed bar that may change between two screens: a clock, a cursor.
constexpr uint32_t kBandChangedCells = 8;
// A row whose luminance spreads this far holds ink, not just background.
constexpr uint8_t kInkSpread = 40;
// Inked rows an overlap needs before two screens are joined.
constexpr uint32_t kMinInkRows = 4;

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

// The same content row seen in two screens.
bool rows_match(const kestro_row_print &a, const kestro_row_print &b) {
    for (uint32_t c = 0; c < KESTRO_ROW_PRINT_CELLS; ++c)
        if (std::abs(int{a.cells[c]} - int{b.cells[c]}) > kCellTolerance) return false;
    return true;
}

bool has_ink(const kestro_row_print &print) {
    return print.ink >= kInkSpread;
}

// A row of a fixed bar: the same in both screens but for at most `changeable`
// cells, and those only where both rows are inked, as a clock is; a short
// line of text over blank space is content, not a bar.
bool row_stays(const kestro_row_print &a, const kestro_row_print &b, uint32_t changeable) {
    uint32_t changed = 0;
    for (uint32_t c = 0; c < KESTRO_ROW_PRINT_CELLS; ++c)
        if (std::abs(int{a.cells[c]} - int{b.cells[c]}) > kCellTolerance && ++changed > changeable)
            return false;
    return changed == 0 || (has_ink(a) && has_ink(b));
}

// The two screens' fixed bars and the content rows between them.
struct pair_frame {
    const kestro_row_print *a, *b;
    uint32_t top;           // rows of the top band
    uint32_t bottom;        // rows of the bottom band
    uint32_t a_end, b_end;  // where each screen's content ends
};

pair_frame frame_pair(const kestro_row_print *a, uint32_t a_rows, const kestro_row_print *b, uint32_t b_rows,
                      uint32_t changeable) {
    pair_frame f{a, b, 0, 0, 0, 0};
    const uint32_t common = std::min(a_rows, b_rows);
    while (f.top < common && row_stays(a[f.top], b[f.top], changeable))
        ++f.top;
    while (f.bottom < common - f.top &&
           row_stays(a[a_rows - 1 - f.bottom], b[b_rows - 1 - f.bottom], changeable))
        ++f.bottom;
    f.a_end = a_rows - f.bottom;
    f.b_end = b_rows - f.bottom;
    return f;
}

// Rows of the overlap at `shift`, or 0 when the second screen's content is too short for it.
uint32_t overlap_rows(const pair_frame &f, uint32_t shift) {
    const uint32_t rows = f.a_end - f.top - shift;
    return rows <= f.b_end - f.top ? rows : 0;
}

bool overlap_holds(const pair_frame &f, uint32_t shift, uint32_t rows) {
    for (uint32_t i = 0; i < rows; ++i)
        if (!rows_match(f.a[f.top + shift + i], f.b[f.top + i])) return false;
    return true;
}

// The answer for the largest overlap that holds, whether or not it has ink enough.
kestro_overlap decide(const pair_frame &f, uint32_t shift, uint32_t rows) {
    uint32_t inked = 0;
    for (uint32_t i = 0; i < rows && inked < kMinInkRows; ++i)
        if (has_ink(f.b[f.top + i])) ++inked;
    if (inked < kMinInkRows) return kestro_overlap{};
    return kestro_overlap{true, f.top, f.bottom, shift, f.a_end, f.top + rows};
}

bool valid_pair(const kestro_row_print *a, uint32_t a_rows, const kestro_row_print *b, uint32_t b_rows) {
    return a != nullptr && b != nullptr && a_rows != 0 && b_rows != 0;
}

kestro_overlap search_every_shift(const pair_frame &f) {
    for (uint32_t shift = 1; f.top + shift < f.a_end; ++shift) {
        const uint32_t rows = overlap_rows(f, shift);
        if (rows != 0 && overlap_holds(f, shift, rows)) return decide(f, shift, rows);
    }
    return kestro_overlap{};
}

// An overlap with ink enough contains the second screen's first inked content
// row, so only shifts that line that row up with a matching row of the first
// screen are checked, in order, and the first that holds is the answer.
kestro_overlap search_anchored(const pair_frame &f) {
    uint32_t anchor = f.top;
    while (anchor < f.b_end && !has_ink(f.b[anchor]))
        ++anchor;
    if (anchor >= f.b_end) return kestro_overlap{};
    for (uint32_t y = anchor + 1; y < f.a_end; ++y) {
        if (!rows_match(f.a[y], f.b[anchor])) continue;
        const uint32_t shift = y - anchor;
        const uint32_t rows = overlap_rows(f, shift);
        if (rows != 0 && overlap_holds(f, shift, rows)) return decide(f, shift, rows);
    }
    return kestro_overlap{};
}

// Bars that tolerate a changing clock first; when those leave no overlap
// (content at the same place in both screens passed for a bar), bars of rows
// that match outright.
template <typename Search>
kestro_status find_with(const kestro_row_print *a, uint32_t a_rows, const kestro_row_print *b,
                        uint32_t b_rows, kestro_overlap *out_overlap, Search search) {
    if (out_overlap != nullptr) *out_overlap = kestro_overlap{};
    if (out_overlap == nullptr || !valid_pair(a, a_rows, b, b_rows)) return KESTRO_STATUS_INVALID_ARGUMENT;
    *out_overlap = search(frame_pair(a, a_rows, b, b_rows, kBandChangedCells));
    if (!out_overlap->found) *out_overlap = search(frame_pair(a, a_rows, b, b_rows, 0));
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
    return find_with(a, a_rows, b, b_rows, out_overlap, search_every_shift);
}

kestro_status kestro_overlap_find(const kestro_row_print *a, uint32_t a_rows, const kestro_row_print *b,
                                  uint32_t b_rows, kestro_overlap *out_overlap) {
    return find_with(a, a_rows, b, b_rows, out_overlap, search_anchored);
}

kestro_status kestro_overlap_merge_document(kestro_document *document, bool merge, size_t *out_joins) {
    if (out_joins != nullptr) *out_joins = 0;
    if (document == nullptr) return KESTRO_STATUS_INVALID_ARGUMENT;
    for (size_t j = 0; j < document->source_count; ++j) {
        kestro_source &source = document->sources[j];
        source.shown_top = 0;
        source.shown_bottom = source.height;
        source.joins_previous = false;
    }
    if (!merge) return KESTRO_STATUS_OK;
    size_t joins = 0;
    for (size_t j = 1; j < document->source_count; ++j) {
        kestro_source &first = document->sources[j - 1];
        kestro_source &second = document->sources[j];
        // Prints are complete only for images fingerprinted to their last row.
        if (first.width != second.width || first.row_print_count != first.height ||
            second.row_print_count != second.height)
            continue;
        kestro_overlap overlap{};
        const kestro_status status =
            kestro_overlap_find(first.row_prints, first.height, second.row_prints, second.height, &overlap);
        if (status != KESTRO_STATUS_OK) return status;
        // A screen wholly covered by its neighbours would vanish; it stays apart instead.
        if (!overlap.found || overlap.first_bottom <= first.shown_top) continue;
        first.shown_bottom = overlap.first_bottom;
        second.shown_top = overlap.second_top;
        second.joins_previous = true;
        ++joins;
    }
    if (out_joins != nullptr) *out_joins = joins;
    return KESTRO_STATUS_OK;
}
