// Replacing the application's layout with one built from its document, and
// laying it out on another paper.
#include "workspace.h"

// Builds into a separate layout so a failed build can leave the current one in place; on failure
// `failure` decides: DROPS frees it and clears layout_ready, KEEPS leaves both, and any other
// value clears only layout_ready.
kestro_status app_rebuild_layout(App *app, app_layout_scroll scroll, app_layout_failure failure) {
    if (app == nullptr) return KESTRO_STATUS_INVALID_ARGUMENT;
    ++app->workspace.layout_generation;
    // With no tile sets there is nothing to build, so the layout is freed and both panes return to
    // the top.
    if (app->workspace.tile_set_count == 0) {
        kestro_layout_destroy(&app->workspace.layout);
        app->workspace.layout_ready = false;
        app->workspace.preview_scroll = 0.0f;
        app->workspace.editor_scroll = 0.0f;
        return KESTRO_STATUS_OK;
    }
    kestro_layout rebuilt{};
    if (const kestro_status status =
            kestro_layout_build(app->workspace.document, &app->workspace.layout_options, &rebuilt);
        status != KESTRO_STATUS_OK) {
        if (failure == APP_LAYOUT_FAILURE_DROPS) kestro_layout_destroy(&app->workspace.layout);
        if (failure != APP_LAYOUT_FAILURE_KEEPS) app->workspace.layout_ready = false;
        return status;
    }
    kestro_layout_destroy(&app->workspace.layout);
    app->workspace.layout = rebuilt;
    // A build that yields zero pages counts as not ready.
    app->workspace.layout_ready = app->workspace.layout.page_count > 0;
    if (scroll == APP_LAYOUT_SCROLL_TO_TOP) {
        app->workspace.preview_scroll = 0.0f;
        app->workspace.editor_scroll = 0.0f;
    }
    return KESTRO_STATUS_OK;
}

void app_remember_paper_choice(App *app) {
    app->workspace.paper_chosen = true;
}

// The layout options take the normalized paper even when no images are loaded, so the next build
// uses it; a failed rebuild keeps the old layout.
void app_set_paper(App *app, uint32_t paper) {
    app->workspace.paper = kestro_paper_normalize(paper);
    kestro_layout_options_paper(&app->workspace.layout_options, 1000, app->workspace.paper);
    if (app->workspace.tile_set_count == 0) return;
    app_rebuild_layout(app, APP_LAYOUT_SCROLL_TO_TOP, APP_LAYOUT_FAILURE_KEEPS);
}
