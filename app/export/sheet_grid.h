// Where a slot's unit of slices goes inside its column of a sheet, for any
// list of slices and any way of knowing a source's pixel width. The preview
// and the output both place slices through here, so the preview shows exactly
// what is printed.
#pragma once

#include <SDL3/SDL_rect.h>

#include "kestro.h"

// The gap above slice `index` of its unit at the given column width: the
// page's blank layout units scaled as the slices are, the page's width to the
// column's.
inline float sheet_grid_gap_above(const kestro_slice *slices, size_t slice_count, size_t index,
                                  float column_width) {
    return static_cast<float>(kestro_slice_unit_gap(slices, slice_count, index)) * column_width /
           KESTRO_LAYOUT_PAGE_WIDTH;
}

// The height of slices [first, end) of one unit stacked at the given column
// width with the gaps between them, or false when a source's width is
// unknown. `width_of(source)` gives the source's pixel width, or 0 when it is
// unknown.
template <typename WidthOf>
bool sheet_grid_stack_height(const kestro_slice *slices, size_t first, size_t end, WidthOf width_of,
                             float column_width, float *out_height) {
    float sum = 0.0f;
    for (size_t i = first; i < end; ++i) {
        const uint32_t source_width = width_of(slices[i].source);
        if (source_width == 0) return false;
        if (i > first) sum += sheet_grid_gap_above(slices, end, i, column_width);
        sum += static_cast<float>(slices[i].source_rows) * column_width / static_cast<float>(source_width);
    }
    *out_height = sum;
    return true;
}

// The rectangle of the slot's whole unit: its slices' heights at the column
// width, summed, below the units above it in the column.
template <typename WidthOf>
bool sheet_grid_destination(const kestro_slice *slices, size_t slice_count, WidthOf width_of, size_t sheet,
                            size_t columns, size_t slot, SDL_FRect *out_rect, float column_x,
                            float content_top, float column_width, float content_height) {
    if (out_rect != nullptr) *out_rect = SDL_FRect{};
    if (out_rect == nullptr || slices == nullptr) return false;
    const size_t n = kestro_columns_normalize(columns);
    if (kestro_sheet_slot_first_slice(slices, slice_count, sheet, n, slot) >= slice_count) return false;

    const size_t column = kestro_sheet_slot_column(n, slot);
    const size_t own_row = kestro_sheet_slot_row(n, slot);
    float sum = 0.0f, above = 0.0f, own = 0.0f;
    for (size_t row = 0; row < n; ++row) {
        const size_t first = kestro_sheet_slot_first_slice(slices, slice_count, sheet, n, column * n + row);
        if (first >= slice_count) break;
        float height = 0.0f;
        if (!sheet_grid_stack_height(slices, first, kestro_slice_unit_end(slices, slice_count, first),
                                     width_of, column_width, &height))
            return false;
        sum += height;
        if (row < own_row) above += height;
        if (row == own_row) own = height;
    }
    // A column too tall for the content area shrinks as a whole; it is never cropped.
    const float scale = sum > content_height ? content_height / sum : 1.0f;
    const float width = column_width * scale;
    *out_rect =
        SDL_FRect{column_x + (column_width - width) * 0.5f, above * scale + content_top, width, own * scale};
    return true;
}

// Where slice `index` goes inside unit_rect, the rectangle of the unit of
// slices [first, end) that holds it: they stack down the rectangle's width one
// under the other with their page's gaps between them, the last one ending
// where the rectangle does. A unit of one slice fills the rectangle exactly as
// placed.
template <typename WidthOf>
bool sheet_grid_slice_part(const kestro_slice *slices, size_t first, size_t end, size_t index,
                           WidthOf width_of, const SDL_FRect &unit_rect, SDL_FRect *out_rect) {
    *out_rect = SDL_FRect{};
    if (index < first || index >= end) return false;
    if (end - first == 1) {
        *out_rect = unit_rect;
        return true;
    }
    float above = 0.0f, own = 0.0f;
    if (!sheet_grid_stack_height(slices, first, index, width_of, unit_rect.w, &above) ||
        !sheet_grid_stack_height(slices, index, index + 1, width_of, unit_rect.w, &own))
        return false;
    if (index > first) above += sheet_grid_gap_above(slices, end, index, unit_rect.w);
    const float top = unit_rect.y + above;
    if (index + 1 == end) own = unit_rect.y + unit_rect.h - top;
    *out_rect = SDL_FRect{unit_rect.x, top, unit_rect.w, own};
    return true;
}
