// Replacing the application's layout with one built from its document, and
// laying it out on another paper.
#include "workspace.h"

kestro_status app_rebuild_layout(App *app, app_layout_scroll scroll, app_layout_failure failure) {
    if (app == nullptr) return KESTRO_STATUS_INVALID_ARGUMENT;
    if (app->tile_set_count == 0) {
        kestro_layout_destroy(&app->layout);
        app->layout_ready = false;
        app->preview_scroll = 0.0f;
        app->editor_scroll = 0.0f;
        return KESTRO_STATUS_OK;
    }
    kestro_layout rebuilt{};
    if (const kestro_status status = kestro_layout_build(app->document, &app->layout_options, &rebuilt);
        status != KESTRO_STATUS_OK) {
        if (failure == APP_LAYOUT_FAILURE_DROPS) kestro_layout_destroy(&app->layout);
        if (failure != APP_LAYOUT_FAILURE_KEEPS) app->layout_ready = false;
        return status;
    }
    kestro_layout_destroy(&app->layout);
    app->layout = rebuilt;
    app->layout_ready = app->layout.page_count > 0;
    if (scroll == APP_LAYOUT_SCROLL_TO_TOP) {
        app->preview_scroll = 0.0f;
        app->editor_scroll = 0.0f;
    }
    return KESTRO_STATUS_OK;
}

void app_set_paper(App *app, uint32_t paper) {
    app->paper = kestro_paper_normalize(paper);
    kestro_layout_options_paper(&app->layout_options, 1000, app->paper);
    if (app->tile_set_count == 0) return;
    app_rebuild_layout(app, APP_LAYOUT_SCROLL_TO_TOP, APP_LAYOUT_FAILURE_KEEPS);
}
