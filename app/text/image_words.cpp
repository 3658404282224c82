// The words read in each image, by the image's id. An image an edit took out
// keeps its words while the undo history can bring it back; once neither
// the document nor the graveyard has it, they go.
#include <cstring>

#include "text.h"

namespace {

// Stores each image's read words in an unordered array keyed by image id, together with the
// languages they were read in. A lookup by document index maps the tile set at that index to its
// id and then to its entry. The lookup returns null when the stored languages differ from the ones
// reading uses now. Storing first drops entries whose id is in neither the tile sets nor the edit
// graveyard, then replaces or appends the entry. Every drop or store bumps words_generation, which
// the find compares against its own copy.
bool has_image(const App *app, uint64_t id) {
    for (uint64_t i = 0; i < app->workspace.tile_set_count; ++i)
        if (app->workspace.tile_sets[i].id == id) return true;
    for (uint64_t i = 0; i < app->edit.graveyard_count; ++i)
        if (app->edit.graveyard[i].id == id) return true;
    return false;
}

app_image_words *entry_of(const App *app, uint64_t id) {
    for (uint64_t k = 0; k < app->text.image_count; ++k)
        if (app->text.images[k].image_id == id) return &app->text.images[k];
    return nullptr;
}

void drop_entry(App *app, uint64_t k) {
    kestro_source_words_destroy(&app->text.images[k].words);
    // The last entry is moved into slot k, so order is not kept. Because drop_vanished walks
    // backward, the moved entry has already been checked and is not skipped.
    app->text.images[k] = app->text.images[--app->text.image_count];
    ++app->text.words_generation;
}

// Words of images gone for good are dropped, before any are added.
void drop_vanished(App *app) {
    for (uint64_t k = app->text.image_count; k-- > 0;)
        if (!has_image(app, app->text.images[k].image_id)) drop_entry(app, k);
}

}  // namespace

void app_text_init(App *app) {
    app->text = app_text_state{};
    app->text.percent_shown = UINT32_MAX;
    // Both fields start at their type's maximum rather than zero. For current_match this means no
    // match, because every check compares it against the match count.
    app->text.current_match = SIZE_MAX;
}

void app_text_destroy(App *app) {
    app_text_stop_reading(app);
    for (uint64_t k = 0; k < app->text.image_count; ++k)
        kestro_source_words_destroy(&app->text.images[k].words);
    SDL_free(app->text.images);
    kestro_text_matches_destroy(&app->text.matches);
    // Re-initialising after the frees leaves a fresh state, so a second destroy finds nothing left
    // to free.
    app_text_init(app);
}

const char *app_text_languages(const App *app) {
    return app_ocr_languages_resolved(kestro_ocr_choice_languages(app->workspace.ocr_choice),
                                      app->view.locale);
}

const kestro_source_words *app_text_words_of(const App *app, size_t index) {
    if (index >= app->workspace.tile_set_count) return nullptr;
    const app_image_words *entry = entry_of(app, app->workspace.tile_sets[index].id);
    // Words read in other languages count as unread, so after a change of languages every image is
    // reported unread even though its old words are still stored.
    if (entry == nullptr || std::strcmp(entry->languages, app_text_languages(app)) != 0) return nullptr;
    return &entry->words;
}

bool app_text_all_read(const App *app) {
    for (uint64_t i = 0; i < app->workspace.tile_set_count; ++i)
        if (app_text_words_of(app, i) == nullptr) return false;
    return true;
}

kestro_status app_text_store(App *app, uint64_t id, const char *languages, kestro_source_words *words) {
    if (app == nullptr || languages == nullptr || words == nullptr) return KESTRO_STATUS_INVALID_ARGUMENT;
    drop_vanished(app);
    app_image_words *entry = entry_of(app, id);
    if (entry == nullptr) {
        void *grown = app->text.images;
        // Growing the array may move it, so entry pointers are taken only after this call.
        if (kestro_grow_array(&grown, sizeof(app_image_words), app->text.image_count + 1,
                              &app->text.image_capacity) != KESTRO_STATUS_OK)
            return KESTRO_STATUS_OUT_OF_MEMORY;
        app->text.images = static_cast<app_image_words *>(grown);
        entry = &app->text.images[app->text.image_count++];
        *entry = app_image_words{};
        entry->image_id = id;
    }
    // An existing entry's old words are freed before the new ones are taken over. Zeroing *words
    // afterwards leaves the entry as their only owner.
    kestro_source_words_destroy(&entry->words);
    entry->words = *words;
    *words = {};
    SDL_strlcpy(entry->languages, languages, sizeof entry->languages);
    ++app->text.words_generation;
    return KESTRO_STATUS_OK;
}
