// Replacing the application's layout with one built from its document.
#include "app.h"

void app_rebuild_layout(App *app) {
    if (app == nullptr) return;
    if (app->tile_set_count == 0) {
        kestro_layout_destroy(&app->layout);
        app->layout_ready = false;
        app->preview_scroll = 0.0f;
        app->editor_scroll = 0.0f;
        return;
    }
    // A failed build keeps the layout on screen; the caller decides what to say.
    kestro_layout rebuilt{};
    if (kestro_layout_build(app->document, &app->layout_options, &rebuilt) != KESTRO_STATUS_OK) return;
    kestro_layout_destroy(&app->layout);
    app->layout = rebuilt;
    app->preview_scroll = 0.0f;
    app->editor_scroll = 0.0f;
}
