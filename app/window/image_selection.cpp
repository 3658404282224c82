// The image selected in the page strip. It is kept by its tile set's id,
// not its index, so it follows the image when the image moves, is gone when
// the image is removed, and is back when an undo brings the image back.
#include "window.h"

int64_t app_selection_image(const App *app) {
    if (app->view.selected_image_id == 0) return -1;
    for (uint64_t i = 0; i < app->workspace.tile_set_count; ++i)
        if (app->workspace.tile_sets[i].id == app->view.selected_image_id) return static_cast<int64_t>(i);
    return -1;
}

void app_selection_click(App *app) {
    // A click in the sheets pane keeps the selection; only the strip selects.
    float width = 0, height = 0;
    if (!app_output_size(app, &width, &height) || app->view.pointer_x < app_page_strip_pane(app, width).x)
        return;
    const int64_t image = app_image_under_pointer(app);
    const uint64_t id = image < 0 ? 0 : app->workspace.tile_sets[image].id;
    if (id == app->view.selected_image_id) return;
    app->view.selected_image_id = id;
    // The handles that appear say nothing of Shift; the status line tells what the selection offers.
    if (id != 0) app_set_status_text(app, KESTRO_TEXT_IMAGE_SELECTED_HINT);
    app_request_frame(app);
}

int64_t app_selection_key_target(const App *app) {
    const int64_t under_pointer = app_image_under_pointer(app);
    return under_pointer >= 0 ? under_pointer : app_selection_image(app);
}
