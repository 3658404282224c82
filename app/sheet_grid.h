// Where a slot's slice goes inside its column of a sheet, for any list of
// slices and any way of knowing a source's pixel width. The preview and the
// output both place slices through here, so the preview shows exactly what is
// printed.
#pragma once

#include <SDL3/SDL_rect.h>

#include "kestro.h"

// `width_of(source)` gives the source's pixel width, or 0 when it is unknown.
template <typename WidthOf>
bool sheet_grid_destination(const kestro_slice *slices, size_t slice_count, WidthOf width_of, size_t sheet,
                            size_t columns, size_t slot, SDL_FRect *out_rect, float column_x,
                            float content_top, float column_width, float content_height) {
    if (out_rect != nullptr) *out_rect = SDL_FRect{};
    if (out_rect == nullptr || slices == nullptr) return false;
    if (kestro_sheet_slice_index(sheet, columns, slot) >= slice_count) return false;

    const size_t n = kestro_columns_normalize(columns);
    const size_t column = kestro_sheet_slot_column(n, slot);
    const size_t own_row = kestro_sheet_slot_row(n, slot);
    float sum = 0.0f, above = 0.0f, own = 0.0f;
    for (size_t row = 0; row < n; ++row) {
        const size_t index = kestro_sheet_slice_index(sheet, n, column * n + row);
        if (index >= slice_count) break;
        const uint32_t source_width = width_of(slices[index].source);
        if (source_width == 0) return false;
        // The slice's height when it fills the column's width.
        const float height =
            static_cast<float>(slices[index].source_rows) * column_width / static_cast<float>(source_width);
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
