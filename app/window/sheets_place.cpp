// Where a slot's unit of slices goes inside its column of a previewed sheet:
// the window's layout and tile sets handed to the placement the output uses too.
#include "sheet_grid.h"
#include "window.h"

namespace {

// A crop narrows the image, as the layout and the export take it.
auto source_width_of(const App *app) {
    return [app](size_t source) -> uint32_t {
        if (source >= app->workspace.tile_set_count) return 0;
        if (source >= kestro_document_source_count(app->workspace.document))
            return app->workspace.tile_sets[source].width;
        return kestro_source_crop_width(&app->workspace.document->sources[source]);
    };
}

}  // namespace

bool app_grid_destination(const App *app, size_t sheet, size_t columns, size_t slot, SDL_FRect *out_rect,
                          float column_x, float content_top, float column_width, float content_height) {
    if (out_rect != nullptr) *out_rect = SDL_FRect{};
    if (app == nullptr) return false;
    return sheet_grid_destination(app->workspace.layout.slices, app->workspace.layout.slice_count,
                                  source_width_of(app), sheet, columns, slot, out_rect, column_x, content_top,
                                  column_width, content_height);
}

bool app_grid_slice_part(const App *app, size_t first, size_t index, const SDL_FRect &unit_rect,
                         SDL_FRect *out_rect) {
    if (out_rect != nullptr) *out_rect = SDL_FRect{};
    if (app == nullptr || out_rect == nullptr || first > index || index >= app->workspace.layout.slice_count)
        return false;
    const size_t end =
        kestro_slice_unit_end(app->workspace.layout.slices, app->workspace.layout.slice_count, first);
    return sheet_grid_slice_part(app->workspace.layout.slices, first, end, index, source_width_of(app),
                                 unit_rect, out_rect);
}
