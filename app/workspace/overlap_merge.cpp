// The workspace's side of merging screen-by-screen captures: joining
// overlapping screens, and the toolbar toggle that turns the joins on and
// off. Each image is fingerprinted as it is added (decoded_image.cpp).
#include "workspace.h"

namespace {

void show_toggle_status(App *app, size_t joins) {
    const kestro_locale locale = app->view.locale;
    char pages[64], joined[64];
    kestro_count_text(locale, KESTRO_COUNT_PAGES, app->workspace.layout.page_count, pages, sizeof pages);
    kestro_count_text(locale, KESTRO_COUNT_JOINS, joins, joined, sizeof joined);
    char text[APP_STATUS_TEXT_SIZE];
    if (app->workspace.merge_overlaps)
        SDL_snprintf(text, sizeof(text), kestro_text(locale, KESTRO_TEXT_MERGE_OVERLAPS_ON), joined, pages);
    else
        SDL_snprintf(text, sizeof(text), kestro_text(locale, KESTRO_TEXT_MERGE_OVERLAPS_OFF), pages);
    app_set_status(app, text);
}

}  // namespace

size_t app_merge_overlaps(App *app) {
    size_t joins = 0;
    if (kestro_overlap_merge_document(app->workspace.document, app->workspace.merge_overlaps, &joins) !=
        KESTRO_STATUS_OK)
        return 0;
    return joins;
}

void app_toggle_merge_overlaps(App *app) {
    app->workspace.merge_overlaps = !app->workspace.merge_overlaps;
    app_save_settings(app);
    // An import under way merges when its batch ends, with the setting as it then stands.
    size_t joins = 0;
    if (!app->import.busy && app->workspace.tile_set_count > 0) {
        joins = app_merge_overlaps(app);
        app_rebuild_layout(app, APP_LAYOUT_SCROLL_TO_TOP, APP_LAYOUT_FAILURE_KEEPS);
    }
    show_toggle_status(app, joins);
}
