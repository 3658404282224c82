// The order of images in the document: removing or moving one as a single
// undoable edit. Each image's page-break hints live in its own source, so
// they go where it goes.
#include "edit.h"

void app_rebuild_after_edit(App *app) {
    // Which screens continue which depends on their order and their crops.
    app_merge_overlaps(app);
    if (const kestro_status status =
            app_rebuild_layout(app, APP_LAYOUT_SCROLL_KEPT, APP_LAYOUT_FAILURE_DROPS);
        status != KESTRO_STATUS_OK) {
        char text[APP_STATUS_TEXT_SIZE];
        SDL_snprintf(text, sizeof(text), kestro_text(app->view.locale, KESTRO_TEXT_LAYOUT_FAILED),
                     kestro_status_text(app->view.locale, status));
        app_set_status(app, text);
    }
}

bool app_image_order_editable(const App *app) {
    return !app->import.busy && !app->view.dialog_open && app->workspace.layout_ready &&
           app->view.split_drag_index == -1;
}

bool app_remove_image(App *app, size_t index) {
    if (!app_image_order_editable(app) || index >= app->workspace.tile_set_count) return false;
    app_edit_begin(app);
    // Burying is the step that can fail, and the document must not run ahead of the tile sets.
    if (!app_bury_image(app, index)) {
        app_edit_commit(app, KESTRO_EDIT_REMOVE_IMAGE);
        app_set_status_text(app, KESTRO_TEXT_UNDO_FAILED);
        return false;
    }
    app_rebuild_after_edit(app);
    app_edit_commit(app, KESTRO_EDIT_REMOVE_IMAGE);
    if (app->workspace.layout_ready || app->workspace.tile_set_count == 0)
        app_set_status_text(app, KESTRO_TEXT_IMAGE_REMOVED);
    return true;
}

bool app_move_image(App *app, size_t index, int32_t direction) {
    if (!app_image_order_editable(app) || index >= app->workspace.tile_set_count || direction == 0)
        return false;
    if (direction < 0 ? index == 0 : index + 1 >= app->workspace.tile_set_count) return false;
    const size_t target = direction < 0 ? index - 1 : index + 1;
    app_edit_begin(app);
    app_swap_images(app, index, target);
    app_rebuild_after_edit(app);
    app_edit_commit(app, KESTRO_EDIT_MOVE_IMAGE);
    if (app->workspace.layout_ready)
        app_set_status_text(app, direction < 0 ? KESTRO_TEXT_IMAGE_MOVED_UP : KESTRO_TEXT_IMAGE_MOVED_DOWN);
    return true;
}

bool app_move_image_to(App *app, size_t from, size_t to) {
    const size_t count = app->workspace.tile_set_count;
    if (!app_image_order_editable(app) || from >= count || to >= count || from == to) return false;
    app_edit_begin(app);
    for (size_t at = from; at != to; at = from < to ? at + 1 : at - 1)
        app_swap_images(app, at, from < to ? at + 1 : at - 1);
    app_rebuild_after_edit(app);
    app_edit_commit(app, KESTRO_EDIT_MOVE_IMAGE);
    if (app->workspace.layout_ready)
        app_set_status_text(app, from > to ? KESTRO_TEXT_IMAGE_MOVED_UP : KESTRO_TEXT_IMAGE_MOVED_DOWN);
    return true;
}
