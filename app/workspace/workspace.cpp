// The workspace's life and its settings: a new record's defaults, the empty
// document start-up opens, Clear, shutdown, and the settings and pane
// positions the window's commands and frames change.
#include "workspace.h"

// The frame flag starts set, so the loop draws a first frame without anyone asking for one.
void app_workspace_init(App *app) {
    app->workspace.margin = 0.08f;
    app->workspace.paper = app_system_paper();
    app->workspace.columns = 1;
    app->workspace.merge_overlaps = true;
    app->workspace.frame_requested = true;
}

// The layout options are set for the paper even when creating the document fails.
kestro_status app_workspace_open(App *app) {
    kestro_layout_options_paper(&app->workspace.layout_options, 1000, app->workspace.paper);
    return kestro_document_create(&app->workspace.document);
}

// The light paper read is stopped and its thread waited for first, so no read is running when the
// layout, tile sets and document are freed.
void app_workspace_destroy(App *app) {
    app_light_paper_stop(app);
    kestro_layout_destroy(&app->workspace.layout);
    app_destroy_tile_sets(app);
    kestro_document_destroy(app->workspace.document);
    app->workspace.document = nullptr;
}

void app_workspace_reset(App *app, kestro_document *fresh) {
    kestro_layout_destroy(&app->workspace.layout);
    app_destroy_tile_sets(app);
    kestro_document_destroy(app->workspace.document);
    app->workspace.document = fresh;
    // Nothing is shown until a rebuild marks a layout ready again.
    app->workspace.layout_ready = false;
    app->workspace.preview_scroll = 0.0f;
    app->workspace.editor_scroll = 0.0f;
}

void app_set_columns(App *app, uint64_t columns) {
    app->workspace.columns = columns;
    // Other sheets: the sheets pane starts again at the top.
    app->workspace.preview_scroll = 0.0f;
}

void app_set_page_numbers(App *app, int32_t mode) {
    app->workspace.page_numbers = mode;
}

void app_set_margin(App *app, float margin) {
    app->workspace.margin = margin;
}

void app_set_searchable_text(App *app, bool on) {
    app->workspace.searchable_text = on;
}

void app_set_ocr_choice(App *app, int32_t choice) {
    // A choice of -1 or KESTRO_OCR_CHOICE_COUNT falls back to automatic.
    app->workspace.ocr_choice =
        choice >= 0 && choice < KESTRO_OCR_CHOICE_COUNT ? choice : KESTRO_OCR_AUTOMATIC;
}

void app_set_pane_scrolls(App *app, float preview_scroll, float editor_scroll) {
    app->workspace.preview_scroll = preview_scroll;
    app->workspace.editor_scroll = editor_scroll;
}

void app_frame_drawn(App *app) {
    // app_request_frame sets the flag again whenever the picture changes.
    app->workspace.frame_requested = false;
}

void app_settings_enable_saving(App *app) {
    // Until this is called, a changed setting is not written to the settings file.
    app->workspace.settings_ready = true;
}
