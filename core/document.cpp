// The stack of source images with their page-break hints, and the one growth
// rule that every owned array of the core follows.
#include "document.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "array_growth.h"

namespace {

// The first capacity that kestro_grow_array gives an array with none.
constexpr size_t kFirstCapacity = 4;
// Only the highest bit of size_t; a capacity with it set cannot be doubled without wrapping.
constexpr size_t kTopBit = ~(SIZE_MAX >> 1);

// 4, 8, 16, ...; the exact count once another doubling would wrap.
size_t next_capacity(size_t capacity, size_t needed) {
    size_t grown = capacity == 0 ? kFirstCapacity : capacity;
    while (grown < needed) {
        if ((grown & kTopBit) != 0) return needed;
        grown *= 2;
    }
    return grown;
}

bool valid_strength(float strength) {
    // Written as a range test so that a NaN is refused too.
    return strength >= 0.0f && strength <= 1.0f;
}

// Every accessor below goes through this. A null document and an index at or past source_count
// both give null, which the callers turn into INVALID_ARGUMENT, 0 or false.
kestro_source *source_of(const kestro_document *document, size_t index) {
    if (document == nullptr || index >= document->source_count) return nullptr;
    return &document->sources[index];
}

// Frees the buffers a source owns but not the source itself, which lives in the document's array.
// The pointers are left as they were, so the caller must overwrite or drop the slot.
void free_source(kestro_source *source) {
    std::free(source->path);
    std::free(source->split_hints);
    std::free(source->row_prints);
    std::free(source->cut_profile);
    std::free(source->black_outs);
}

// Written with subtractions so that no sum of edges can wrap; kestro_source_crop_fits says the same.
bool crop_fits(uint32_t width, uint32_t height, const kestro_crop &crop) {
    // With width 100 and left 30, right 69 passes (69 < 70) and leaves one column; right 70 fails.
    return crop.left < width && crop.right < width - crop.left && crop.top < height &&
           crop.bottom < height - crop.top;
}

// The part of `area` inside a width x height image; false when none is.
bool clip_area(uint32_t width, uint32_t height, kestro_black_out *area) {
    // Refuses an empty area or one whose corner lies outside the image. Otherwise it trims the far
    // edges: in a 100-wide image, x 90 and width 50 becomes width 10.
    if (area->x >= width || area->y >= height || area->width == 0 || area->height == 0) return false;
    area->width = std::min(area->width, width - area->x);
    area->height = std::min(area->height, height - area->y);
    return true;
}

}  // namespace

// Asking for no more than the capacity, needed 0 included, changes nothing. TOO_LARGE is returned
// when the byte count would overflow size_t. When realloc fails, *array and *capacity keep their
// old values and the old buffer stays valid. A null array grows as a fresh allocation.
kestro_status kestro_grow_array(void **array, size_t element_size, size_t needed, size_t *capacity) {
    if (array == nullptr || capacity == nullptr || element_size == 0) return KESTRO_STATUS_INVALID_ARGUMENT;
    if (needed <= *capacity) return KESTRO_STATUS_OK;
    const size_t grown = next_capacity(*capacity, needed);
    if (grown > SIZE_MAX / element_size) return KESTRO_STATUS_TOO_LARGE;
    void *resized = std::realloc(*array, grown * element_size);
    if (resized == nullptr) return KESTRO_STATUS_OUT_OF_MEMORY;
    *array = resized;
    *capacity = grown;
    return KESTRO_STATUS_OK;
}

// *out_document is nulled first so that a failure leaves it null. calloc gives no sources, a null
// array and zero capacity, which kestro_grow_array starts from.
kestro_status kestro_document_create(kestro_document **out_document) {
    if (out_document == nullptr) return KESTRO_STATUS_INVALID_ARGUMENT;
    *out_document = nullptr;
    auto *document = static_cast<kestro_document *>(std::calloc(1, sizeof(kestro_document)));
    if (document == nullptr) return KESTRO_STATUS_OUT_OF_MEMORY;
    *out_document = document;
    return KESTRO_STATUS_OK;
}

// Frees each source's buffers, then the array and the document; null is accepted.
void kestro_document_destroy(kestro_document *document) {
    if (document == nullptr) return;
    for (size_t i = 0; i < document->source_count; ++i)
        free_source(&document->sources[i]);
    std::free(document->sources);
    std::free(document);
}

// Refuses a null or empty path and a zero width or height.
kestro_status kestro_document_add_source(kestro_document *document, const kestro_source_info *info,
                                         size_t *out_index) {
    if (document == nullptr || info == nullptr || info->path == nullptr || info->path[0] == '\0' ||
        info->width == 0 || info->height == 0)
        return KESTRO_STATUS_INVALID_ARGUMENT;
    // The copy comes first: once the array has grown nothing else can fail.
    char *path = strdup(info->path);
    if (path == nullptr) return KESTRO_STATUS_OUT_OF_MEMORY;
    const kestro_status status =
        grow_array(&document->sources, document->source_count + 1, &document->source_capacity);
    if (status != KESTRO_STATUS_OK) {
        std::free(path);
        return status;
    }
    // The new slot is cleared, leaving no hints, black-outs or extras, a zero crop that shows the
    // whole image, and shown_top 0.
    kestro_source &source = document->sources[document->source_count];
    source = kestro_source{};
    source.path = path;
    source.width = info->width;
    source.height = info->height;
    // Every row is shown until kestro_document_set_shown_rows says otherwise.
    source.shown_bottom = info->height;
    // The new source's index is the count before the increment, which is always the last place.
    if (out_index != nullptr) *out_index = document->source_count;
    ++document->source_count;
    return KESTRO_STATUS_OK;
}

// The break lies between rows row - 1 and row, so row 0 and rows at or past the height have no row
// on one side and are refused. Hints are appended in the order added, with no sorting and no check
// for duplicates.
kestro_status kestro_document_add_split_hint(kestro_document *document, size_t source_index, uint32_t row,
                                             uint32_t kind, float strength) {
    kestro_source *source = source_of(document, source_index);
    if (source == nullptr || kind > KESTRO_SPLIT_HINT_MANUAL || !valid_strength(strength) || row == 0 ||
        row >= source->height)
        return KESTRO_STATUS_INVALID_ARGUMENT;
    const kestro_status status =
        grow_array(&source->split_hints, source->split_hint_count + 1, &source->split_hint_capacity);
    if (status != KESTRO_STATUS_OK) return status;
    source->split_hints[source->split_hint_count++] = kestro_split_hint{row, strength, kind};
    return KESTRO_STATUS_OK;
}

size_t kestro_document_split_hint_count(const kestro_document *document, size_t source_index) {
    const kestro_source *source = source_of(document, source_index);
    return source == nullptr ? 0 : source->split_hint_count;
}

// The hint is cleared before any check, so every failure still leaves it zeroed.
kestro_status kestro_document_split_hint_at(const kestro_document *document, size_t source_index,
                                            size_t hint_index, kestro_split_hint *out_hint) {
    if (out_hint != nullptr) *out_hint = kestro_split_hint{};
    const kestro_source *source = source_of(document, source_index);
    if (source == nullptr || out_hint == nullptr || hint_index >= source->split_hint_count)
        return KESTRO_STATUS_INVALID_ARGUMENT;
    *out_hint = source->split_hints[hint_index];
    return KESTRO_STATUS_OK;
}

// memmove keeps the later hints in order, one place up. `later` is 0 for the last hint. The
// capacity is kept for the next add.
kestro_status kestro_document_remove_split_hint(kestro_document *document, size_t source_index,
                                                size_t hint_index) {
    kestro_source *source = source_of(document, source_index);
    if (source == nullptr || hint_index >= source->split_hint_count) return KESTRO_STATUS_INVALID_ARGUMENT;
    const size_t later = source->split_hint_count - hint_index - 1;
    std::memmove(&source->split_hints[hint_index], &source->split_hints[hint_index + 1],
                 later * sizeof(kestro_split_hint));
    --source->split_hint_count;
    return KESTRO_STATUS_OK;
}

size_t kestro_document_source_count(const kestro_document *document) {
    return document == nullptr ? 0 : document->source_count;
}

// The path given back points into the document's own copy, which is freed when the source is
// removed or the document destroyed.
kestro_status kestro_document_source_at(const kestro_document *document, size_t index,
                                        kestro_source_info *out_info) {
    if (out_info != nullptr) *out_info = kestro_source_info{};
    const kestro_source *source = source_of(document, index);
    if (source == nullptr || out_info == nullptr) return KESTRO_STATUS_INVALID_ARGUMENT;
    *out_info = kestro_source_info{source->path, source->width, source->height};
    return KESTRO_STATUS_OK;
}

// Overwrites any identity recorded before.
kestro_status kestro_document_set_source_identity(kestro_document *document, size_t index,
                                                  const kestro_source_identity *identity) {
    kestro_source *source = source_of(document, index);
    if (source == nullptr || identity == nullptr) return KESTRO_STATUS_INVALID_ARGUMENT;
    source->identity = *identity;
    source->has_identity = true;
    return KESTRO_STATUS_OK;
}

// The identity is cleared first, so NOT_FOUND and INVALID_ARGUMENT both leave it zeroed.
kestro_status kestro_document_source_identity(const kestro_document *document, size_t index,
                                              kestro_source_identity *out_identity) {
    if (out_identity != nullptr) *out_identity = kestro_source_identity{};
    const kestro_source *source = source_of(document, index);
    if (source == nullptr || out_identity == nullptr) return KESTRO_STATUS_INVALID_ARGUMENT;
    if (!source->has_identity) return KESTRO_STATUS_NOT_FOUND;
    *out_identity = source->identity;
    return KESTRO_STATUS_OK;
}

// The source's buffers are freed before the slots after it move up, so indexes above `index` drop
// by one. The capacity is unchanged.
kestro_status kestro_document_remove_source(kestro_document *document, size_t index) {
    kestro_source *source = source_of(document, index);
    if (source == nullptr) return KESTRO_STATUS_INVALID_ARGUMENT;
    free_source(source);
    const size_t later = document->source_count - index - 1;
    std::memmove(source, source + 1, later * sizeof(kestro_source));
    --document->source_count;
    return KESTRO_STATUS_OK;
}

// Both places must be valid indexes. The struct is copied whole, pointers included, and the slots
// between shift over it, so each buffer still has exactly one owner. Moving 1 to 3 shifts sources
// 2 and 3 into places 1 and 2 and puts the moved one at 3. from == to moves nothing.
kestro_status kestro_document_move_source(kestro_document *document, size_t from, size_t to) {
    if (source_of(document, from) == nullptr || source_of(document, to) == nullptr)
        return KESTRO_STATUS_INVALID_ARGUMENT;
    const kestro_source moved = document->sources[from];
    if (from < to)
        std::memmove(&document->sources[from], &document->sources[from + 1],
                     (to - from) * sizeof(kestro_source));
    else
        std::memmove(&document->sources[to + 1], &document->sources[to], (from - to) * sizeof(kestro_source));
    document->sources[to] = moved;
    return KESTRO_STATUS_OK;
}

// The row prints and the cut profile pass to the caller, and the source's pointers are cleared so
// it will not free them. Path, size, crop, shown rows, split hints and black-outs stay with the
// source.
kestro_status kestro_document_detach_extras(kestro_document *document, size_t index,
                                            kestro_source_extras *out_extras) {
    if (out_extras != nullptr) *out_extras = kestro_source_extras{};
    kestro_source *source = source_of(document, index);
    if (source == nullptr || out_extras == nullptr) return KESTRO_STATUS_INVALID_ARGUMENT;
    *out_extras = {source->identity,         source->has_identity,       source->row_prints,
                   source->row_print_count,  source->row_print_capacity, source->cut_profile,
                   source->cut_profile_rows, source->dark_background};
    source->dark_background = false;
    source->identity = kestro_source_identity{};
    source->has_identity = false;
    source->row_prints = nullptr;
    source->row_print_count = 0;
    source->row_print_capacity = 0;
    source->cut_profile = nullptr;
    source->cut_profile_rows = 0;
    return KESTRO_STATUS_OK;
}

// The source's own row prints and profile are freed before it takes the extras' buffers. *extras
// is then cleared, so a later kestro_source_extras_destroy on it frees nothing.
kestro_status kestro_document_attach_extras(kestro_document *document, size_t index,
                                            kestro_source_extras *extras) {
    kestro_source *source = source_of(document, index);
    if (source == nullptr || extras == nullptr) return KESTRO_STATUS_INVALID_ARGUMENT;
    std::free(source->row_prints);
    std::free(source->cut_profile);
    source->identity = extras->identity;
    source->has_identity = extras->has_identity;
    source->row_prints = extras->row_prints;
    source->row_print_count = extras->row_print_count;
    source->row_print_capacity = extras->row_print_capacity;
    source->cut_profile = extras->cut_profile;
    source->cut_profile_rows = extras->cut_profile_rows;
    source->dark_background = extras->dark_background;
    *extras = kestro_source_extras{};
    return KESTRO_STATUS_OK;
}

// Frees the buffers the extras still own and clears them, so destroying twice is harmless.
void kestro_source_extras_destroy(kestro_source_extras *extras) {
    if (extras == nullptr) return;
    std::free(extras->row_prints);
    std::free(extras->cut_profile);
    *extras = kestro_source_extras{};
}

// The check comes before anything is freed, so a refused profile leaves both the source and the
// caller's buffer as they were.
kestro_status kestro_document_set_cut_profile(kestro_document *document, size_t index, uint8_t *profile,
                                              size_t rows) {
    kestro_source *source = source_of(document, index);
    if (source == nullptr || profile == nullptr || rows != source->height)
        return KESTRO_STATUS_INVALID_ARGUMENT;
    std::free(source->cut_profile);
    source->cut_profile = profile;
    source->cut_profile_rows = rows;
    return KESTRO_STATUS_OK;
}

// top < bottom keeps at least one row. The first source has no screen before it, so its
// joins_previous is always stored false.
kestro_status kestro_document_set_shown_rows(kestro_document *document, size_t index, uint32_t top,
                                             uint32_t bottom, bool joins_previous) {
    kestro_source *source = source_of(document, index);
    if (source == nullptr || top >= bottom || bottom > source->height) return KESTRO_STATUS_INVALID_ARGUMENT;
    source->shown_top = top;
    source->shown_bottom = bottom;
    source->joins_previous = joins_previous && index > 0;
    return KESTRO_STATUS_OK;
}

// Refused when the crop would leave no row or no column; the old crop then stays.
kestro_status kestro_document_set_crop(kestro_document *document, size_t index, kestro_crop crop) {
    kestro_source *source = source_of(document, index);
    if (source == nullptr || !crop_fits(source->width, source->height, crop))
        return KESTRO_STATUS_INVALID_ARGUMENT;
    source->crop = crop;
    return KESTRO_STATUS_OK;
}

// The crop is cleared first, so a failure gives a zero crop.
kestro_status kestro_document_crop(const kestro_document *document, size_t index, kestro_crop *out_crop) {
    if (out_crop != nullptr) *out_crop = kestro_crop{};
    const kestro_source *source = source_of(document, index);
    if (source == nullptr || out_crop == nullptr) return KESTRO_STATUS_INVALID_ARGUMENT;
    *out_crop = source->crop;
    return KESTRO_STATUS_OK;
}

// The crop is checked once against the size, so every source of that size accepts it and a refusal
// changes none of them. Sources of other sizes keep their crops.
kestro_status kestro_document_apply_crop_to_size(kestro_document *document, uint32_t width, uint32_t height,
                                                 kestro_crop crop) {
    if (document == nullptr || !crop_fits(width, height, crop)) return KESTRO_STATUS_INVALID_ARGUMENT;
    bool found = false;
    for (size_t i = 0; i < document->source_count; ++i) {
        kestro_source &source = document->sources[i];
        if (source.width != width || source.height != height) continue;
        source.crop = crop;
        found = true;
    }
    return found ? KESTRO_STATUS_OK : KESTRO_STATUS_NOT_FOUND;
}

// A crop that does not fit is taken as none, as kestro_source_crop_fits does, giving the full
// width. Width 100 with left 10 and right 5 gives 85. A null source gives 0.
uint32_t kestro_source_crop_width(const kestro_source *source) {
    if (source == nullptr || !crop_fits(source->width, source->height, source->crop))
        return source == nullptr ? 0 : source->width;
    return source->width - source->crop.left - source->crop.right;
}

uint32_t kestro_source_crop_height(const kestro_source *source) {
    if (source == nullptr || !crop_fits(source->width, source->height, source->crop))
        return source == nullptr ? 0 : source->height;
    return source->height - source->crop.top - source->crop.bottom;
}

// The area is stored clipped to the image, after the existing ones, so indexes follow the order of
// adding.
kestro_status kestro_document_add_black_out(kestro_document *document, size_t index, kestro_black_out area) {
    kestro_source *source = source_of(document, index);
    if (source == nullptr || !clip_area(source->width, source->height, &area))
        return KESTRO_STATUS_INVALID_ARGUMENT;
    const kestro_status status =
        grow_array(&source->black_outs, source->black_out_count + 1, &source->black_out_capacity);
    if (status != KESTRO_STATUS_OK) return status;
    source->black_outs[source->black_out_count++] = area;
    return KESTRO_STATUS_OK;
}

// Later areas move one place up in order, the same as removing a split hint.
kestro_status kestro_document_remove_black_out(kestro_document *document, size_t index, size_t area_index) {
    kestro_source *source = source_of(document, index);
    if (source == nullptr || area_index >= source->black_out_count) return KESTRO_STATUS_INVALID_ARGUMENT;
    const size_t later = source->black_out_count - area_index - 1;
    std::memmove(&source->black_outs[area_index], &source->black_outs[area_index + 1],
                 later * sizeof(kestro_black_out));
    --source->black_out_count;
    return KESTRO_STATUS_OK;
}

size_t kestro_document_black_out_count(const kestro_document *document, size_t index) {
    const kestro_source *source = source_of(document, index);
    return source == nullptr ? 0 : source->black_out_count;
}

// The area is cleared first, so every failure leaves it zeroed.
kestro_status kestro_document_black_out_at(const kestro_document *document, size_t index, size_t area_index,
                                           kestro_black_out *out_area) {
    if (out_area != nullptr) *out_area = kestro_black_out{};
    const kestro_source *source = source_of(document, index);
    if (source == nullptr || out_area == nullptr || area_index >= source->black_out_count)
        return KESTRO_STATUS_INVALID_ARGUMENT;
    *out_area = source->black_outs[area_index];
    return KESTRO_STATUS_OK;
}

// An invalid index reads as false, the same as a light background.
bool kestro_document_dark_background(const kestro_document *document, size_t index) {
    const kestro_source *source = source_of(document, index);
    return source != nullptr && source->dark_background;
}
