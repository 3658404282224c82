// The window's side of merging screen-by-screen captures: fingerprinting each
// imported image while its pixels are still at hand, joining overlapping
// screens, and the toolbar toggle that turns the joins on and off.
#include "app.h"

namespace {

void show_toggle_status(App *app, size_t joins) {
    char text[APP_STATUS_TEXT_SIZE];
    const size_t pages = app->layout.page_count;
    if (app->merge_overlaps)
        SDL_snprintf(text, sizeof(text), kestro_text(app->locale, KESTRO_TEXT_MERGE_OVERLAPS_ON), joins,
                     pages);
    else
        SDL_snprintf(text, sizeof(text), kestro_text(app->locale, KESTRO_TEXT_MERGE_OVERLAPS_OFF), pages);
    app_set_status(app, text);
}

}  // namespace

void app_fingerprint_rows(App *app, size_t source_index, const SDL_Surface *surface) {
    // Without prints the image simply stays apart from its neighbours.
    kestro_row_prints_append(app->document, source_index, static_cast<const uint8_t *>(surface->pixels),
                             static_cast<uint32_t>(surface->h), static_cast<size_t>(surface->pitch));
}

size_t app_merge_overlaps(App *app) {
    size_t joins = 0;
    if (kestro_overlap_merge_document(app->document, app->merge_overlaps, &joins) != KESTRO_STATUS_OK)
        return 0;
    return joins;
}

void app_toggle_merge_overlaps(App *app) {
    app->merge_overlaps = !app->merge_overlaps;
    app_save_settings(app);
    // An import under way merges when its batch ends, with the setting as it then stands.
    size_t joins = 0;
    if (!app->import_busy && app->tile_set_count > 0) {
        joins = app_merge_overlaps(app);
        app_rebuild_layout(app);
        app->layout_ready = app->layout.page_count > 0;
    }
    show_toggle_status(app, joins);
}
