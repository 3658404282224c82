// The stack of source images and their page-break hints.
#pragma once

#include "source_identity.h"
#include "status.h"

enum kestro_split_hint_kind : uint32_t {
    KESTRO_SPLIT_HINT_SEAM = 0,
    KESTRO_SPLIT_HINT_SUGGESTED = 1,
    KESTRO_SPLIT_HINT_MANUAL = 2,
};

// The strength of a break the user placed by hand, by dragging it in the window
// or naming it on the command line.
inline constexpr float KESTRO_MANUAL_HINT_STRENGTH = 1.0f;

struct kestro_split_hint {
    uint32_t row;  // the break lies between rows row - 1 and row
    float strength;
    uint32_t kind;
};

struct kestro_source {
    char *path;
    uint32_t width;
    uint32_t height;
    kestro_split_hint *split_hints;
    size_t split_hint_count;
    size_t split_hint_capacity;
    kestro_source_identity identity;  // meaningful when has_identity
    bool has_identity;
};

struct kestro_document {
    kestro_source *sources;
    size_t source_count;
    size_t source_capacity;
};

struct kestro_source_info {
    const char *path;  // borrowed
    uint32_t width;
    uint32_t height;
};

kestro_status kestro_document_create(kestro_document **out_document);
void kestro_document_destroy(kestro_document *document);
kestro_status kestro_document_add_source(kestro_document *document, const kestro_source_info *info,
                                         size_t *out_index);
kestro_status kestro_document_add_split_hint(kestro_document *document, size_t source_index, uint32_t row,
                                             uint32_t kind, float strength);
size_t kestro_document_split_hint_count(const kestro_document *document, size_t source_index);
kestro_status kestro_document_split_hint_at(const kestro_document *document, size_t source_index,
                                            size_t hint_index, kestro_split_hint *out_hint);
kestro_status kestro_document_remove_split_hint(kestro_document *document, size_t source_index,
                                                size_t hint_index);
size_t kestro_document_source_count(const kestro_document *document);
// Drops the source at `index` with its hints; the sources after it move one place up.
kestro_status kestro_document_remove_source(kestro_document *document, size_t index);
// Moves the source at `from` to place `to`, the sources between shifting by one; its hints go with it.
kestro_status kestro_document_move_source(kestro_document *document, size_t from, size_t to);
kestro_status kestro_document_source_at(const kestro_document *document, size_t index,
                                        kestro_source_info *out_info);

// What the source's file was when it was read; recorded once it is known.
kestro_status kestro_document_set_source_identity(kestro_document *document, size_t index,
                                                  const kestro_source_identity *identity);
// Status 8 when none was recorded for the source (the identity is cleared).
kestro_status kestro_document_source_identity(const kestro_document *document, size_t index,
                                              kestro_source_identity *out_identity);

// Grows *array to hold at least `needed` elements: capacity 4, 8, 16, ...
kestro_status kestro_grow_array(void **array, size_t element_size, size_t needed, size_t *capacity);
