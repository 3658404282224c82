// "Black out e-mail addresses and phone numbers": rectangles over every
// match in the words read, added as one edit that the user can take back
// whole, or rectangle by rectangle.
#include <cstdlib>

#include "text.h"

namespace {

// Blacks out the e-mail addresses and phone numbers found in the read words. For each image,
// kestro_words_private_areas supplies the areas to hide, and any area an existing rectangle
// already covers is skipped. The remaining areas are added between app_edit_begin and
// app_edit_commit, so they form a single edit. Nothing is added until every image has words in the
// current languages. Until then, reading for the find is requested and the status line reports it.
bool already_blacked_out(const App *app, size_t index, const kestro_black_out &area) {
    const size_t count = kestro_document_black_out_count(app->workspace.document, index);
    for (size_t k = 0; k < count; ++k) {
        kestro_black_out existing{};
        if (kestro_document_black_out_at(app->workspace.document, index, k, &existing) == KESTRO_STATUS_OK &&
            existing.x <= area.x && existing.y <= area.y &&
            uint64_t{existing.x} + existing.width >= uint64_t{area.x} + area.width &&
            uint64_t{existing.y} + existing.height >= uint64_t{area.y} + area.height)
            return true;
    }
    return false;
}

size_t black_out_image(App *app, size_t index) {
    const kestro_source_words *words = app_text_words_of(app, index);
    if (words == nullptr) return 0;
    kestro_black_out *areas = nullptr;
    size_t count = 0;
    if (kestro_words_private_areas(&app->workspace.document->sources[index], words, &areas, &count) !=
        KESTRO_STATUS_OK)
        return 0;
    size_t added = 0;
    for (size_t k = 0; k < count; ++k)
        if (!already_blacked_out(app, index, areas[k]) &&
            app_source_add_black_out(app, index, areas[k]) == KESTRO_STATUS_OK)
            ++added;
    // The areas array is freed whether or not any rectangle was added.
    std::free(areas);
    return added;
}

}  // namespace

size_t app_text_black_out_private(App *app) {
    // Only image 0 is checked for editability before every image is changed.
    if (app->workspace.tile_set_count == 0 || !app_image_shape_editable(app, 0)) return 0;
    if (!app_text_all_read(app)) {
        app_text_want_for_find(app, true);
        app_set_status_text(app, KESTRO_TEXT_PRIVATE_NEEDS_TEXT);
        return 0;
    }
    app_edit_begin(app);
    size_t added = 0;
    for (size_t index = 0; index < app->workspace.tile_set_count; ++index)
        added += black_out_image(app, index);
    app_edit_commit(app, KESTRO_EDIT_BLACK_OUT);
    // The hidden words drop out of the find's matches.
    ++app->text.words_generation;
    if (added == 0) {
        app_set_status_text(app, KESTRO_TEXT_PRIVATE_NONE);
    } else {
        char text[APP_STATUS_TEXT_SIZE];
        SDL_snprintf(text, sizeof text, kestro_text(app->view.locale, KESTRO_TEXT_PRIVATE_BLACKED_OUT),
                     added);
        app_set_status(app, text);
    }
    app_request_frame(app);
    return added;
}
