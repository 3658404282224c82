// Undo and redo in the window: bracketing each edit with the state from
// before it, and putting a state back, with the tile sets of images an edit
// took out kept in a graveyard for as long as a history step names them.
// The graveyard holds GPU textures only; the history itself holds no pixels.
#include <iterator>
#include <utility>

#include "edit.h"

namespace {

// How the status line names each kind of edit.
struct EditText {
    uint32_t edit;
    kestro_text_id text;
};
constexpr EditText kEditTexts[] = {
    {KESTRO_EDIT_ADD_IMAGES, KESTRO_TEXT_EDIT_ADD_IMAGES},
    {KESTRO_EDIT_REMOVE_IMAGE, KESTRO_TEXT_EDIT_REMOVE_IMAGE},
    {KESTRO_EDIT_MOVE_IMAGE, KESTRO_TEXT_EDIT_MOVE_IMAGE},
    {KESTRO_EDIT_MOVE_BREAK, KESTRO_TEXT_EDIT_MOVE_BREAK},
    {KESTRO_EDIT_AUTO_SPLIT, KESTRO_TEXT_EDIT_AUTO_SPLIT},
    {KESTRO_EDIT_COLUMNS, KESTRO_TEXT_EDIT_COLUMNS},
    {KESTRO_EDIT_MARGIN, KESTRO_TEXT_EDIT_MARGIN},
    {KESTRO_EDIT_PAGE_NUMBERS, KESTRO_TEXT_EDIT_PAGE_NUMBERS},
    {KESTRO_EDIT_CLEAR, KESTRO_TEXT_EDIT_CLEAR},
    {KESTRO_EDIT_PAPER, KESTRO_TEXT_EDIT_PAPER},
    {KESTRO_EDIT_MERGE_OVERLAPS, KESTRO_TEXT_EDIT_MERGE_OVERLAPS},
    {KESTRO_EDIT_SEARCHABLE_TEXT, KESTRO_TEXT_EDIT_SEARCHABLE_TEXT},
    {KESTRO_EDIT_CROP, KESTRO_TEXT_EDIT_CROP},
    {KESTRO_EDIT_BLACK_OUT, KESTRO_TEXT_EDIT_BLACK_OUT},
    {KESTRO_EDIT_LIGHT_PAPER, KESTRO_TEXT_EDIT_LIGHT_PAPER},
};

kestro_text_id edit_text(uint32_t edit) {
    for (const EditText &row : kEditTexts)
        if (row.edit == edit) return row.text;
    return KESTRO_TEXT_EDIT_CLEAR;
}

bool capture_state(const App *app, kestro_history_state *out_state) {
    const uint64_t count = app->workspace.tile_set_count;
    auto *ids = static_cast<uint64_t *>(SDL_malloc(count == 0 ? 1 : count * sizeof(uint64_t)));
    if (ids == nullptr) return false;
    for (uint64_t i = 0; i < count; ++i)
        ids[i] = app->workspace.tile_sets[i].id;
    const kestro_edit_settings settings = app_edit_settings(app);
    const bool captured =
        kestro_history_state_capture(app->workspace.document, ids, &settings, out_state) == KESTRO_STATUS_OK;
    SDL_free(ids);
    return captured;
}

// A tile set by id among the document's and the graveyard's; null when neither has it.
const app_tile_set *find_tile_set(const App *app, uint64_t id) {
    for (uint64_t i = 0; i < app->workspace.tile_set_count; ++i)
        if (app->workspace.tile_sets[i].id == id) return &app->workspace.tile_sets[i];
    for (uint64_t i = 0; i < app->edit.graveyard_count; ++i)
        if (app->edit.graveyard[i].id == id) return &app->edit.graveyard[i];
    return nullptr;
}

bool state_names(const kestro_history_state &state, uint64_t id) {
    for (size_t i = 0; i < state.source_count; ++i)
        if (state.sources[i].id == id) return true;
    return false;
}

bool reserve_graveyard(App *app, uint64_t needed) {
    if (needed <= app->edit.graveyard_capacity) return true;
    const uint64_t capacity = SDL_max(needed, app->edit.graveyard_capacity * 2);
    void *grown = SDL_realloc(app->edit.graveyard, capacity * sizeof(app_tile_set));
    if (grown == nullptr) return false;
    app->edit.graveyard = static_cast<app_tile_set *>(grown);
    app->edit.graveyard_capacity = capacity;
    return true;
}

void destroy_tile_set(app_tile_set *set) {
    app_destroy_texture_tiles(set->tiles, set->tile_count);
    SDL_free(set->path);
    kestro_source_extras_destroy(&set->extras);
}

// The index of the document's tile set `id`, or the count when it is not there.
uint64_t tile_set_index(const App *app, uint64_t id) {
    for (uint64_t i = 0; i < app->workspace.tile_set_count; ++i)
        if (app->workspace.tile_sets[i].id == id) return i;
    return app->workspace.tile_set_count;
}

// Hands every image of the new document the extras it had: from the old
// document when it stays, from its tile set when it comes back from the
// graveyard; the images that leave keep theirs in their tile sets.
void carry_extras(App *app, kestro_document *document, const kestro_history_state &state) {
    for (size_t i = 0; i < state.source_count; ++i) {
        const uint64_t old_index = tile_set_index(app, state.sources[i].id);
        kestro_source_extras extras{};
        if (old_index < app->workspace.tile_set_count) {
            app_detach_source_extras(app, old_index, &extras);
        } else {
            for (uint64_t g = 0; g < app->edit.graveyard_count; ++g)
                if (app->edit.graveyard[g].id == state.sources[i].id)
                    std::swap(extras, app->edit.graveyard[g].extras);
        }
        kestro_document_attach_extras(document, i, &extras);
    }
    for (uint64_t i = 0; i < app->workspace.tile_set_count; ++i)
        if (!state_names(state, app->workspace.tile_sets[i].id)) app_keep_extras_in_tile_set(app, i);
}

// Frees the textures of every buried image no step can bring back.
void prune_graveyard(App *app) {
    uint64_t kept = 0;
    for (uint64_t i = 0; i < app->edit.graveyard_count; ++i) {
        if (kestro_history_references(&app->edit.history, app->edit.graveyard[i].id))
            app->edit.graveyard[kept++] = app->edit.graveyard[i];
        else
            destroy_tile_set(&app->edit.graveyard[i]);
    }
    app->edit.graveyard_count = kept;
}

// Puts the document, the tile sets and the settings of `state` in place.
// Nothing changes when it fails.
bool apply_state(App *app, const kestro_history_state &state) {
    const size_t count = state.source_count;
    auto *infos =
        static_cast<kestro_source_info *>(SDL_calloc(count == 0 ? 1 : count, sizeof(kestro_source_info)));
    auto *sets = static_cast<app_tile_set *>(SDL_calloc(count == 0 ? 1 : count, sizeof(app_tile_set)));
    bool ready = infos != nullptr && sets != nullptr &&
                 reserve_graveyard(app, app->edit.graveyard_count + app->workspace.tile_set_count);
    for (size_t i = 0; ready && i < count; ++i) {
        const app_tile_set *set = find_tile_set(app, state.sources[i].id);
        if (set == nullptr)
            ready = false;
        else {
            sets[i] = *set;
            infos[i] = kestro_source_info{set->path, set->width, set->height};
        }
    }
    kestro_document *document = nullptr;
    if (ready) ready = kestro_history_state_document(&state, infos, &document) == KESTRO_STATUS_OK;
    SDL_free(infos);
    if (!ready) {
        SDL_free(sets);
        return false;
    }
    // From here nothing can fail: the tile sets change hands by value.
    carry_extras(app, document, state);
    uint64_t kept = 0;
    for (uint64_t i = 0; i < app->edit.graveyard_count; ++i)
        if (!state_names(state, app->edit.graveyard[i].id))
            app->edit.graveyard[kept++] = app->edit.graveyard[i];
    app->edit.graveyard_count = kept;
    for (uint64_t i = 0; i < app->workspace.tile_set_count; ++i)
        if (!state_names(state, app->workspace.tile_sets[i].id))
            app->edit.graveyard[app->edit.graveyard_count++] = app->workspace.tile_sets[i];
    app_install_document(app, document, sets, count);
    app_apply_edit_settings(app, state.settings);
    app_merge_overlaps(app);
    // No page break is being dragged: a history step waits for the drag to end.
    // A step keeps the view where it stands, as the edit it undoes did.
    app_rebuild_layout(app, APP_LAYOUT_SCROLL_KEPT, APP_LAYOUT_FAILURE_KEEPS);
    return true;
}

bool history_busy(const App *app) {
    return app->import.busy || app->view.dialog_open || app->view.split_drag_index != -1;
}

bool step(App *app, bool undo) {
    if (history_busy(app)) return false;
    kestro_history_state current{};
    if (!capture_state(app, &current)) {
        app_set_status_text(app, KESTRO_TEXT_UNDO_FAILED);
        return false;
    }
    kestro_history_state target{};
    uint32_t edit = 0;
    const kestro_status status = undo ? kestro_history_undo(&app->edit.history, &current, &target, &edit)
                                      : kestro_history_redo(&app->edit.history, &current, &target, &edit);
    kestro_history_state_destroy(&current);
    if (status == KESTRO_STATUS_NOT_FOUND) {
        app_set_status_text(app, undo ? KESTRO_TEXT_NOTHING_TO_UNDO : KESTRO_TEXT_NOTHING_TO_REDO);
        return false;
    }
    const bool applied = status == KESTRO_STATUS_OK && apply_state(app, target);
    kestro_history_state_destroy(&target);
    if (!applied) {
        // The step is spent either way; what cannot be put back must not be offered again.
        app_set_status_text(app, KESTRO_TEXT_UNDO_FAILED);
        return false;
    }
    prune_graveyard(app);
    app_save_settings(app);
    app_save_session(app);
    const char *what = kestro_text(app->view.locale, edit_text(edit));
    char text[APP_STATUS_TEXT_SIZE];
    SDL_snprintf(text, sizeof(text),
                 kestro_text(app->view.locale, undo ? KESTRO_TEXT_UNDONE : KESTRO_TEXT_REDONE), what);
    app_set_status(app, text);
    return true;
}

}  // namespace

void app_edit_begin(App *app) {
    if (app->edit.pending) app_edit_commit(app, KESTRO_EDIT_ADD_IMAGES);
    // Without the state from before, the edit still happens; it only cannot be undone.
    app->edit.pending = capture_state(app, &app->edit.before);
}

void app_edit_commit(App *app, uint32_t edit) {
    if (app->edit.pending) {
        app->edit.pending = false;
        kestro_history_state after{};
        const bool changed =
            !capture_state(app, &after) || !kestro_history_state_equal(&app->edit.before, &after);
        kestro_history_state_destroy(&after);
        if (changed) kestro_history_record(&app->edit.history, &app->edit.before, edit);
        kestro_history_state_destroy(&app->edit.before);
        prune_graveyard(app);
    }
    // An edit without its state from before happened all the same, and is
    // kept too; an import's images are kept once its batch has ended.
    if (!app->import.busy) app_save_session(app);
}

bool app_undo(App *app) {
    return step(app, true);
}

bool app_redo(App *app) {
    return step(app, false);
}

void app_history_destroy(App *app) {
    if (app == nullptr) return;
    kestro_history_state_destroy(&app->edit.before);
    app->edit.pending = false;
    kestro_history_reset(&app->edit.history);
    for (uint64_t i = 0; i < app->edit.graveyard_count; ++i)
        destroy_tile_set(&app->edit.graveyard[i]);
    SDL_free(app->edit.graveyard);
    app->edit.graveyard = nullptr;
    app->edit.graveyard_count = 0;
    app->edit.graveyard_capacity = 0;
}

bool app_bury_tile_sets(App *app) {
    if (!reserve_graveyard(app, app->edit.graveyard_count + app->workspace.tile_set_count)) return false;
    const uint64_t count = app->workspace.tile_set_count;
    app_take_tile_sets(app, app->edit.graveyard + app->edit.graveyard_count);
    app->edit.graveyard_count += count;
    return true;
}

bool app_bury_image(App *app, size_t index) {
    if (index >= app->workspace.tile_set_count || !reserve_graveyard(app, app->edit.graveyard_count + 1))
        return false;
    app_take_image(app, index, &app->edit.graveyard[app->edit.graveyard_count++]);
    return true;
}
