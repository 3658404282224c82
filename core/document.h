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

// What one row of a screenshot looks like, in a few bytes: enough to find the
// same row again in the next screen after the pixels are gone.
inline constexpr uint32_t KESTRO_ROW_PRINT_CELLS = 64;

struct kestro_row_print {
    uint8_t cells[KESTRO_ROW_PRINT_CELLS];  // mean luminance of each 1/64 of the row
    uint8_t ink;                            // luminance spread along the row
};

// Edges cut away from an image, in its pixels: those rows and columns are
// gone from the layout, the cuts, the overlap search and the printed page.
struct kestro_crop {
    uint32_t left;
    uint32_t top;
    uint32_t right;
    uint32_t bottom;
};

// A rectangle of an image, in its pixels, printed solid black.
struct kestro_black_out {
    uint32_t x;
    uint32_t y;
    uint32_t width;
    uint32_t height;
};

struct kestro_source {
    char *path;
    uint32_t width;
    uint32_t height;
    // Beside the size, which the layout reads with it for every source.
    kestro_crop crop;
    kestro_split_hint *split_hints;
    size_t split_hint_count;
    size_t split_hint_capacity;
    kestro_source_identity identity;  // meaningful when has_identity
    bool has_identity;
    // The rows the stack shows, [shown_top, shown_bottom): all of them unless
    // the screen overlaps its neighbours. `joins_previous` marks a screen whose
    // first shown row continues the one before it.
    uint32_t shown_top;
    uint32_t shown_bottom;
    bool joins_previous;
    kestro_row_print *row_prints;
    size_t row_print_count;
    size_t row_print_capacity;
    // How cleanly a page may be cut above each row (cut_profile.h), one byte
    // a row; the layout reads it only when it covers every row.
    uint8_t *cut_profile;
    size_t cut_profile_rows;
    kestro_black_out *black_outs;  // inside the image, in the order added
    size_t black_out_count;
    size_t black_out_capacity;
    // Taken from the pixels at import: light paper prints such an image inverted.
    bool dark_background;
};

// What a source knows beyond its path, size and hints: facts taken from its
// pixels and its file at import, which cannot be taken again without them.
struct kestro_source_extras {
    kestro_source_identity identity;
    bool has_identity;
    kestro_row_print *row_prints;
    size_t row_print_count;
    size_t row_print_capacity;
    uint8_t *cut_profile;
    size_t cut_profile_rows;
    bool dark_background;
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
// Moves the extras of source `index` out into *out_extras (cleared first), or
// in from *extras (which is emptied), replacing what the source had. Neither
// allocates, so neither can fail on valid arguments.
kestro_status kestro_document_detach_extras(kestro_document *document, size_t index,
                                            kestro_source_extras *out_extras);
kestro_status kestro_document_attach_extras(kestro_document *document, size_t index,
                                            kestro_source_extras *extras);
void kestro_source_extras_destroy(kestro_source_extras *extras);
// Gives source `index` the profile `profile` (`rows` bytes, from malloc),
// which it then owns and frees; the one it had is freed. KESTRO_STATUS_INVALID_ARGUMENT, with the
// profile still the caller's, when `rows` is not the source's height.
kestro_status kestro_document_set_cut_profile(kestro_document *document, size_t index, uint8_t *profile,
                                              size_t rows);
// Sets the rows of a source that the stack shows; top < bottom <= height.
kestro_status kestro_document_set_shown_rows(kestro_document *document, size_t index, uint32_t top,
                                             uint32_t bottom, bool joins_previous);
kestro_status kestro_document_source_at(const kestro_document *document, size_t index,
                                        kestro_source_info *out_info);

// What the source's file was when it was read; recorded once it is known.
kestro_status kestro_document_set_source_identity(kestro_document *document, size_t index,
                                                  const kestro_source_identity *identity);
// KESTRO_STATUS_NOT_FOUND when none was recorded for the source (the identity is cleared).
kestro_status kestro_document_source_identity(const kestro_document *document, size_t index,
                                              kestro_source_identity *out_identity);

// Cuts `crop` away from source `index`; INVALID_ARGUMENT when it would leave
// no row or no column. A zero crop shows the whole image.
kestro_status kestro_document_set_crop(kestro_document *document, size_t index, kestro_crop crop);
kestro_status kestro_document_crop(const kestro_document *document, size_t index, kestro_crop *out_crop);
// Gives every source of `width` x `height` pixels the crop, as a batch of
// same-sized screenshots shares its status bar. INVALID_ARGUMENT, with nothing
// changed, when the crop leaves nothing of such an image; NOT_FOUND when no
// source has that size.
kestro_status kestro_document_apply_crop_to_size(kestro_document *document, uint32_t width, uint32_t height,
                                                 kestro_crop crop);
// How many columns and rows of the source its crop leaves.
uint32_t kestro_source_crop_width(const kestro_source *source);
uint32_t kestro_source_crop_height(const kestro_source *source);
// Whether the source's crop leaves a row and a column; one that does not is taken as none.
inline bool kestro_source_crop_fits(const kestro_source *source) {
    const kestro_crop &crop = source->crop;
    return crop.left < source->width && crop.right < source->width - crop.left && crop.top < source->height &&
           crop.bottom < source->height - crop.top;
}
// The rows the stack shows of a source, [first, end): those both its shown
// rows and its crop keep, inside the image; first == end when none are.
// Inline, as the layout asks for them once per hint.
inline uint32_t kestro_source_shown_end(const kestro_source *source) {
    const uint32_t crop_end =
        kestro_source_crop_fits(source) ? source->height - source->crop.bottom : source->height;
    const uint32_t end = source->shown_bottom < source->height ? source->shown_bottom : source->height;
    return end < crop_end ? end : crop_end;
}
inline uint32_t kestro_source_shown_first(const kestro_source *source) {
    const uint32_t crop_first = kestro_source_crop_fits(source) ? source->crop.top : 0;
    const uint32_t first = source->shown_top > crop_first ? source->shown_top : crop_first;
    const uint32_t end = kestro_source_shown_end(source);
    return first < end ? first : end;
}

// Adds a rectangle to black out, clipped to the image; INVALID_ARGUMENT when
// nothing of it lies inside the image.
kestro_status kestro_document_add_black_out(kestro_document *document, size_t index, kestro_black_out area);
kestro_status kestro_document_remove_black_out(kestro_document *document, size_t index, size_t area_index);
size_t kestro_document_black_out_count(const kestro_document *document, size_t index);
kestro_status kestro_document_black_out_at(const kestro_document *document, size_t index, size_t area_index,
                                           kestro_black_out *out_area);
// Whether the source's background was found dark when it was read.
bool kestro_document_dark_background(const kestro_document *document, size_t index);

// Grows *array to hold at least `needed` elements: capacity 4, 8, 16, ...
kestro_status kestro_grow_array(void **array, size_t element_size, size_t needed, size_t *capacity);
