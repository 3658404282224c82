// The edit history behind undo and redo. A step keeps the document as it was
// before one edit, without pixels or paths: the order of the sources by an id
// the caller gives each one, every source's page-break hints, crop and
// blacked-out rectangles, and the one
// record of the settings that are document edits. A long session therefore
// costs kilobytes, and the history never holds more than its depth.
#pragma once

#include "document.h"
#include "status.h"

// The settings a user changes as part of the document. A field added here is
// captured, kept and restored by the history with no other change to it.
// Fields are 32 bits wide, so the record has no padding and compares bytewise.
struct kestro_edit_settings {
    uint32_t columns;
    uint32_t page_numbers;
    float margin;
    uint32_t paper;
    bool merge_overlaps;
    bool searchable_text;
    bool light_paper;  // dark images are printed with their lightness inverted
};

// What a step did, for the status line after undoing or redoing it.
enum kestro_edit_kind : uint32_t {
    KESTRO_EDIT_ADD_IMAGES = 0,
    KESTRO_EDIT_REMOVE_IMAGE = 1,
    KESTRO_EDIT_MOVE_IMAGE = 2,
    KESTRO_EDIT_MOVE_BREAK = 3,
    KESTRO_EDIT_AUTO_SPLIT = 4,
    KESTRO_EDIT_COLUMNS = 5,
    KESTRO_EDIT_MARGIN = 6,
    KESTRO_EDIT_PAGE_NUMBERS = 7,
    KESTRO_EDIT_CLEAR = 8,
    KESTRO_EDIT_PAPER = 9,
    KESTRO_EDIT_MERGE_OVERLAPS = 10,
    KESTRO_EDIT_SEARCHABLE_TEXT = 11,
    KESTRO_EDIT_CROP = 12,
    KESTRO_EDIT_BLACK_OUT = 13,
    KESTRO_EDIT_LIGHT_PAPER = 14,
};

// Steps kept for undo; the oldest goes when another is recorded.
inline constexpr size_t KESTRO_HISTORY_DEPTH = 100;

struct kestro_history_source {
    uint64_t id;
    size_t first_hint;  // into the state's hints
    size_t hint_count;
    kestro_crop crop;
    size_t first_black_out;  // into the state's black_outs
    size_t black_out_count;
};

struct kestro_history_state {
    kestro_edit_settings settings;
    kestro_history_source *sources;
    size_t source_count;
    kestro_split_hint *hints;
    size_t hint_count;
    kestro_black_out *black_outs;
    size_t black_out_count;
};

// The state of `document`, whose source i has the id source_ids[i] (null only
// for an empty document), with `settings`.
kestro_status kestro_history_state_capture(const kestro_document *document, const uint64_t *source_ids,
                                           const kestro_edit_settings *settings,
                                           kestro_history_state *out_state);
void kestro_history_state_destroy(kestro_history_state *state);
bool kestro_history_state_equal(const kestro_history_state *a, const kestro_history_state *b);
// Heap bytes the state holds besides its own record.
size_t kestro_history_state_bytes(const kestro_history_state *state);
// The document the state describes. infos[i] gives the path and size of the
// state's source i (the caller finds them by id); the hints, crops and
// blacked-out rectangles come from the state.
kestro_status kestro_history_state_document(const kestro_history_state *state,
                                            const kestro_source_info *infos, kestro_document **out_document);

struct kestro_history_step {
    kestro_history_state state;  // before the edit when undone, after it when redone
    uint32_t edit;               // a kestro_edit_kind
};

struct kestro_history {
    kestro_history_step *undo;  // oldest first
    size_t undo_count;
    size_t undo_capacity;
    kestro_history_step *redo;  // the next redo last
    size_t redo_count;
    size_t redo_capacity;
};

// Drops every step; the history stays usable.
void kestro_history_reset(kestro_history *history);
// Records the state from before an edit: takes *before over (and clears it),
// forgets what could be redone, and drops the oldest step past the depth.
kestro_status kestro_history_record(kestro_history *history, kestro_history_state *before, uint32_t edit);
// Undoes the last edit: *current (the state now) is taken over for redo, and
// *out_state receives the state to restore, owned by the caller, with the
// edit in *out_edit. NOT_FOUND when there is nothing to undo; on any failure
// nothing is taken and the outputs are cleared.
kestro_status kestro_history_undo(kestro_history *history, kestro_history_state *current,
                                  kestro_history_state *out_state, uint32_t *out_edit);
// The mirror of kestro_history_undo for the last edit undone.
kestro_status kestro_history_redo(kestro_history *history, kestro_history_state *current,
                                  kestro_history_state *out_state, uint32_t *out_edit);
// Whether a step still names the source `id`: a removed source's pixels must
// stay while an undo or redo could bring it back.
bool kestro_history_references(const kestro_history *history, uint64_t id);
// Heap bytes of every step, arrays included.
size_t kestro_history_bytes(const kestro_history *history);
