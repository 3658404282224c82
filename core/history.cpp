// The undo and redo stacks of document states without pixels: capturing a
// document into a state, building a document back from one, and moving
// states between the two stacks without ever copying them.
#include "history.h"

#include <cstdlib>
#include <cstring>

#include "array_growth.h"

namespace {

// Sums the hint counts of all sources, so that capture can allocate one flat array that holds
// every source's hints back to back.
size_t total_hints(const kestro_document *document) {
    size_t total = 0;
    for (size_t i = 0; i < document->source_count; ++i)
        total += document->sources[i].split_hint_count;
    return total;
}

// The same sum for blacked-out rectangles, sizing the state's single black_outs array.
size_t total_black_outs(const kestro_document *document) {
    size_t total = 0;
    for (size_t i = 0; i < document->source_count; ++i)
        total += document->sources[i].black_out_count;
    return total;
}

// A count of zero leaves *out null and still succeeds, so an empty document captures with null
// arrays, and free accepts those later. The SIZE_MAX check stops count * sizeof(T) from wrapping
// round to a small allocation.
template <typename T>
kestro_status allocate(T **out, size_t count) {
    *out = nullptr;
    if (count == 0) return KESTRO_STATUS_OK;
    if (count > SIZE_MAX / sizeof(T)) return KESTRO_STATUS_TOO_LARGE;
    *out = static_cast<T *>(std::malloc(count * sizeof(T)));
    return *out == nullptr ? KESTRO_STATUS_OUT_OF_MEMORY : KESTRO_STATUS_OK;
}

// Frees the arrays inside each step's state; the step array itself stays with the caller.
void destroy_steps(kestro_history_step *steps, size_t count) {
    for (size_t i = 0; i < count; ++i)
        kestro_history_state_destroy(&steps[i].state);
}

// Linear search by the caller's id. It sees only the ids stored in the state, not the hints or
// rectangles.
bool state_references(const kestro_history_state &state, uint64_t id) {
    for (size_t i = 0; i < state.source_count; ++i)
        if (state.sources[i].id == id) return true;
    return false;
}

// Rebuilds one source in the document in a fixed order: the source, its hints in stored order, its
// crop, then its rectangles. The first failure stops the rest. The partly built document is left
// for the caller to destroy. The state's first_hint and first_black_out offsets pick this source's
// slice out of the flat arrays.
kestro_status add_state_source(kestro_document *document, const kestro_history_state &state, size_t index,
                               const kestro_source_info &info) {
    size_t added = 0;
    kestro_status status = kestro_document_add_source(document, &info, &added);
    const kestro_history_source &source = state.sources[index];
    for (size_t k = 0; status == KESTRO_STATUS_OK && k < source.hint_count; ++k) {
        const kestro_split_hint &hint = state.hints[source.first_hint + k];
        status = kestro_document_add_split_hint(document, added, hint.row, hint.kind, hint.strength);
    }
    // A crop of zero is what a new source has, and setting it would refuse nothing.
    if (status == KESTRO_STATUS_OK) status = kestro_document_set_crop(document, added, source.crop);
    for (size_t k = 0; status == KESTRO_STATUS_OK && k < source.black_out_count; ++k)
        status = kestro_document_add_black_out(document, added, state.black_outs[source.first_black_out + k]);
    return status;
}

// Pops the last step of `from` onto `to`, putting *current in its place:
// shared by undo and redo, which differ only in the direction.
kestro_status swap_step(kestro_history_step **from, size_t *from_count, kestro_history_step **to,
                        size_t *to_count, size_t *to_capacity, kestro_history_state *current,
                        kestro_history_state *out_state, uint32_t *out_edit) {
    // Both outputs are cleared before any check, so every failing return leaves them cleared.
    if (out_state != nullptr) *out_state = kestro_history_state{};
    if (out_edit != nullptr) *out_edit = 0;
    if (current == nullptr || out_state == nullptr || out_edit == nullptr)
        return KESTRO_STATUS_INVALID_ARGUMENT;
    if (*from_count == 0) return KESTRO_STATUS_NOT_FOUND;
    // The destination grows before anything moves. If that fails, both stacks and *current are
    // unchanged.
    const kestro_status status = grow_array(to, *to_count + 1, to_capacity);
    if (status != KESTRO_STATUS_OK) return status;
    // The popped step's arrays now belong to *out_state. The slot left behind is past the new
    // count and is never freed from here, so nothing is freed twice.
    kestro_history_step &step = (*from)[--*from_count];
    *out_state = step.state;
    *out_edit = step.edit;
    (*to)[(*to_count)++] = kestro_history_step{*current, step.edit};
    *current = kestro_history_state{};
    return KESTRO_STATUS_OK;
}

}  // namespace

kestro_status kestro_history_state_capture(const kestro_document *document, const uint64_t *source_ids,
                                           const kestro_edit_settings *settings,
                                           kestro_history_state *out_state) {
    // Cleared first, so no failure leaves stale pointers for the caller to free.
    if (out_state != nullptr) *out_state = kestro_history_state{};
    if (document == nullptr || settings == nullptr || out_state == nullptr ||
        (source_ids == nullptr && document->source_count > 0))
        return KESTRO_STATUS_INVALID_ARGUMENT;
    // Built in a local and copied out only at the end; a failed allocation frees the partial
    // arrays and leaves *out_state empty.
    kestro_history_state state{};
    state.settings = *settings;
    kestro_status status = allocate(&state.sources, document->source_count);
    if (status == KESTRO_STATUS_OK) status = allocate(&state.hints, total_hints(document));
    if (status == KESTRO_STATUS_OK) status = allocate(&state.black_outs, total_black_outs(document));
    if (status != KESTRO_STATUS_OK) {
        kestro_history_state_destroy(&state);
        return status;
    }
    // first_hint and first_black_out are the running totals before this source. Example: sources
    // with 2 and 3 hints get first_hint 0 and 2, and hint_count ends at 5.
    for (size_t i = 0; i < document->source_count; ++i) {
        const kestro_source &source = document->sources[i];
        state.sources[i] =
            kestro_history_source{source_ids[i], state.hint_count,      source.split_hint_count,
                                  source.crop,   state.black_out_count, source.black_out_count};
        // The copy is skipped for a source with no hints, because the hints array is null when the
        // document has none at all.
        if (source.split_hint_count > 0)
            std::memcpy(&state.hints[state.hint_count], source.split_hints,
                        source.split_hint_count * sizeof(kestro_split_hint));
        state.hint_count += source.split_hint_count;
        if (source.black_out_count > 0)
            std::memcpy(&state.black_outs[state.black_out_count], source.black_outs,
                        source.black_out_count * sizeof(kestro_black_out));
        state.black_out_count += source.black_out_count;
    }
    state.source_count = document->source_count;
    *out_state = state;
    return KESTRO_STATUS_OK;
}

// Accepts null. It leaves the state zeroed, so destroying it again, or destroying a state already
// taken over, frees nothing twice.
void kestro_history_state_destroy(kestro_history_state *state) {
    if (state == nullptr) return;
    std::free(state->sources);
    std::free(state->hints);
    std::free(state->black_outs);
    *state = kestro_history_state{};
}

namespace {

// Field by field: the record's padding bytes are not part of its value.
bool settings_equal(const kestro_edit_settings &a, const kestro_edit_settings &b) {
    return a.columns == b.columns && a.page_numbers == b.page_numbers && a.margin == b.margin &&
           a.paper == b.paper && a.merge_overlaps == b.merge_overlaps &&
           a.searchable_text == b.searchable_text && a.light_paper == b.light_paper;
}

bool crop_equal(const kestro_crop &a, const kestro_crop &b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool black_out_equal(const kestro_black_out &a, const kestro_black_out &b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

bool sources_equal(const kestro_history_source &a, const kestro_history_source &b) {
    return a.id == b.id && a.hint_count == b.hint_count && crop_equal(a.crop, b.crop) &&
           a.black_out_count == b.black_out_count;
}

}  // namespace

// Two nulls are equal; one null is not. Counts are compared first, so the loops below never index
// past either state's arrays.
bool kestro_history_state_equal(const kestro_history_state *a, const kestro_history_state *b) {
    if (a == nullptr || b == nullptr) return a == b;
    if (!settings_equal(a->settings, b->settings) || a->source_count != b->source_count ||
        a->hint_count != b->hint_count || a->black_out_count != b->black_out_count)
        return false;
    for (size_t i = 0; i < a->source_count; ++i)
        if (!sources_equal(a->sources[i], b->sources[i])) return false;
    for (size_t i = 0; i < a->black_out_count; ++i)
        if (!black_out_equal(a->black_outs[i], b->black_outs[i])) return false;
    for (size_t i = 0; i < a->hint_count; ++i) {
        const kestro_split_hint &x = a->hints[i];
        const kestro_split_hint &y = b->hints[i];
        if (x.row != y.row || x.kind != y.kind || x.strength != y.strength) return false;
    }
    return true;
}

// Counts times element sizes, which is exactly what capture allocates for the state.
size_t kestro_history_state_bytes(const kestro_history_state *state) {
    if (state == nullptr) return 0;
    return state->source_count * sizeof(kestro_history_source) +
           state->hint_count * sizeof(kestro_split_hint) + state->black_out_count * sizeof(kestro_black_out);
}

// infos must follow the state's source order, one entry per source. On failure the half-built
// document is destroyed and *out_document stays null.
kestro_status kestro_history_state_document(const kestro_history_state *state,
                                            const kestro_source_info *infos, kestro_document **out_document) {
    if (out_document != nullptr) *out_document = nullptr;
    if (state == nullptr || out_document == nullptr || (infos == nullptr && state->source_count > 0))
        return KESTRO_STATUS_INVALID_ARGUMENT;
    kestro_document *document = nullptr;
    kestro_status status = kestro_document_create(&document);
    for (size_t i = 0; status == KESTRO_STATUS_OK && i < state->source_count; ++i)
        status = add_state_source(document, *state, i, infos[i]);
    if (status != KESTRO_STATUS_OK) {
        kestro_document_destroy(document);
        return status;
    }
    *out_document = document;
    return KESTRO_STATUS_OK;
}

// Frees every step's arrays and both step arrays, then zeroes the counts and capacities so
// recording can start again.
void kestro_history_reset(kestro_history *history) {
    if (history == nullptr) return;
    destroy_steps(history->undo, history->undo_count);
    destroy_steps(history->redo, history->redo_count);
    std::free(history->undo);
    std::free(history->redo);
    *history = kestro_history{};
}

// The caller's state is taken over only on success. On failure *before stays with the caller.
kestro_status kestro_history_record(kestro_history *history, kestro_history_state *before, uint32_t edit) {
    if (history == nullptr || before == nullptr) return KESTRO_STATUS_INVALID_ARGUMENT;
    // At the depth, the oldest step is freed and the rest slide down one slot. memmove is used
    // because the ranges overlap. Example: with 100 steps, slot 0 goes, 99 move down, and the new
    // step lands in slot 99.
    if (history->undo_count == KESTRO_HISTORY_DEPTH) {
        kestro_history_state_destroy(&history->undo[0].state);
        std::memmove(&history->undo[0], &history->undo[1],
                     (history->undo_count - 1) * sizeof(kestro_history_step));
        --history->undo_count;
    }
    const kestro_status status = grow_array(&history->undo, history->undo_count + 1, &history->undo_capacity);
    if (status != KESTRO_STATUS_OK) return status;
    history->undo[history->undo_count++] = kestro_history_step{*before, edit};
    *before = kestro_history_state{};
    // A new edit starts a fresh branch, so every redo step is freed.
    destroy_steps(history->redo, history->redo_count);
    history->redo_count = 0;
    return KESTRO_STATUS_OK;
}

// A null history is handled here because swap_step reads its fields. The outputs are still
// cleared, as on any failure.
kestro_status kestro_history_undo(kestro_history *history, kestro_history_state *current,
                                  kestro_history_state *out_state, uint32_t *out_edit) {
    if (history == nullptr) {
        if (out_state != nullptr) *out_state = kestro_history_state{};
        if (out_edit != nullptr) *out_edit = 0;
        return KESTRO_STATUS_INVALID_ARGUMENT;
    }
    return swap_step(&history->undo, &history->undo_count, &history->redo, &history->redo_count,
                     &history->redo_capacity, current, out_state, out_edit);
}

kestro_status kestro_history_redo(kestro_history *history, kestro_history_state *current,
                                  kestro_history_state *out_state, uint32_t *out_edit) {
    if (history == nullptr) {
        if (out_state != nullptr) *out_state = kestro_history_state{};
        if (out_edit != nullptr) *out_edit = 0;
        return KESTRO_STATUS_INVALID_ARGUMENT;
    }
    return swap_step(&history->redo, &history->redo_count, &history->undo, &history->undo_count,
                     &history->undo_capacity, current, out_state, out_edit);
}

// Searches both stacks, since a source removed by an edit comes back through undo and one re-added
// may come back through redo.
bool kestro_history_references(const kestro_history *history, uint64_t id) {
    if (history == nullptr) return false;
    for (size_t i = 0; i < history->undo_count; ++i)
        if (state_references(history->undo[i].state, id)) return true;
    for (size_t i = 0; i < history->redo_count; ++i)
        if (state_references(history->redo[i].state, id)) return true;
    return false;
}

// Counts the capacity of the step arrays, unused slots included, plus each state's own arrays.
size_t kestro_history_bytes(const kestro_history *history) {
    if (history == nullptr) return 0;
    size_t bytes = (history->undo_capacity + history->redo_capacity) * sizeof(kestro_history_step);
    for (size_t i = 0; i < history->undo_count; ++i)
        bytes += kestro_history_state_bytes(&history->undo[i].state);
    for (size_t i = 0; i < history->redo_count; ++i)
        bytes += kestro_history_state_bytes(&history->redo[i].state);
    return bytes;
}
