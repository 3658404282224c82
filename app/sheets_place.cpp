// Where a slot's slice goes inside its column of a previewed sheet: the
// window's layout and tile sets handed to the placement the output uses too.
#include "app.h"
#include "sheet_grid.h"

bool app_grid_destination(const App *app, size_t sheet, size_t columns, size_t slot, SDL_FRect *out_rect,
                          float column_x, float content_top, float column_width, float content_height) {
    if (out_rect != nullptr) *out_rect = SDL_FRect{};
    if (app == nullptr) return false;
    const auto width_of = [app](size_t source) -> uint32_t {
        return source < app->tile_set_count ? app->tile_sets[source].width : 0;
    };
    return sheet_grid_destination(app->layout.slices, app->layout.slice_count, width_of, sheet, columns, slot,
                                  out_rect, column_x, content_top, column_width, content_height);
}
