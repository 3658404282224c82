// Where a slot's slice goes inside its column of a sheet. The preview and
// the output both place slices through here, so the preview shows exactly
// what is printed.
#include "app.h"

namespace {

// The slice's height when it fills the column's width, or a negative value
// when its source has no tile set to take the width from.
float slice_height_at_width(const App *app, const kestro_slice &slice, float column_width) {
    if (slice.source >= app->tile_set_count || app->tile_sets[slice.source].width == 0) return -1.0f;
    return static_cast<float>(slice.source_rows) * column_width /
           static_cast<float>(app->tile_sets[slice.source].width);
}

}  // namespace

bool app_grid_destination(const App *app, size_t sheet, size_t columns, size_t slot, SDL_FRect *out_rect,
                          float column_x, float content_top, float column_width, float content_height) {
    if (out_rect != nullptr) *out_rect = SDL_FRect{};
    if (app == nullptr || out_rect == nullptr || app->layout.slices == nullptr) return false;
    const size_t slice_count = app->layout.slice_count;
    if (kestro_sheet_slice_index(sheet, columns, slot) >= slice_count) return false;

    const size_t n = kestro_columns_normalize(columns);
    const size_t column = kestro_sheet_slot_column(n, slot);
    const size_t own_row = kestro_sheet_slot_row(n, slot);
    float sum = 0.0f, above = 0.0f, own = 0.0f;
    for (size_t row = 0; row < n; ++row) {
        const size_t index = kestro_sheet_slice_index(sheet, n, column * n + row);
        if (index >= slice_count) break;
        const float height = slice_height_at_width(app, app->layout.slices[index], column_width);
        if (height < 0.0f) return false;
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
