// The decode room: image files into RGBA surfaces. A file is read once,
// never in a way that can block; its header is probed and held to the size
// limits, the memory budget and what the file can hold before a decoder
// starts. PNG and GIF go to our own readers, JPEG and WebP to their
// libraries, BMP to the image library. It also hands a decoded image, with
// its row prints and cut profile, to a document. It uses the platform room and the core; it knows no window.
#pragma once

#include <SDL3/SDL.h>

#include "decoded_surface.h"
#include "platform.h"
#include "png_decode.h"
#include "source_file.h"

// Decoding (decode.cpp).
kestro_status app_decode_image(const char *path, kestro_image_info *out_info, SDL_Surface **out_surface);
// For KESTRO_STATUS_OVER_MEMORY_BUDGET: the memory an image of this size
// needs to decode and what the budget allows now, in MB (rounded up, down).
void app_image_memory_figures(const kestro_image_info *info, uint64_t *out_needed_mb,
                              uint64_t *out_available_mb);
// The same, reading the file once: stops with KESTRO_STATUS_CANCELED soon
// after `cancel` (may be null) becomes non-zero, and fills `out_identity` (may
// be null) with what the file was as it was read. Over the memory budget
// (KESTRO_STATUS_OVER_MEMORY_BUDGET), `out_info` still gives the size the
// header claims.
kestro_status app_decode_source(const char *path, const SDL_AtomicInt *cancel, kestro_image_info *out_info,
                                SDL_Surface **out_surface, kestro_source_identity *out_identity);
// The probe, the size limits, the memory budget and the extent check that
// app_decode_source applies to a file's bytes before any decoder starts;
// `out_info` is zeroed unless the image passes.
kestro_status app_check_image_bytes(const app_source_bytes *bytes, kestro_image_info *out_info);
// Decodes bytes that app_check_image_bytes passed as `checked`, as
// app_decode_source would; stops with KESTRO_STATUS_CANCELED soon after
// `cancel` (may be null) becomes non-zero.
kestro_status app_decode_checked_bytes(const app_source_bytes *bytes, const kestro_image_info *checked,
                                       const SDL_AtomicInt *cancel, SDL_Surface **out_surface);

// Memory (large_pages.cpp): SDL's allocations of 2 MiB and more go on the
// system's transparent large pages where it has them. False when SDL refused.
bool app_use_large_pages(void);

// Adding a decoded image to a document (decoded_image.cpp): the one way the
// window's import and the command-line tool turn a decode into a source.
// What a decode found besides the pixels.
struct app_decoded_image {
    const char *path;
    uint32_t width;
    uint32_t height;
    kestro_source_identity identity;  // what the file was as it was read
    // The cut profile taken band by band while it decoded, which the document
    // takes over; null: it is taken from `surface`. An image without one is
    // cut as if it had none.
    kestro_cut_profile_scan *profile;
    // The rows' fingerprints, one a row, which the document takes over (the
    // record is emptied); null: they are taken from `surface`, or, without
    // one, the image stays apart from its neighbours.
    kestro_row_print *prints;
    // The whole image, or null when it came in bands and is never whole.
    const SDL_Surface *surface;
};
// Takes the fingerprints (into `prints`, indexed by row; may be null) and
// the cut profile (`profile`, skipped while it has no storage) of `rows`
// rows from `first_row` on, whose pixels start at `pixels`. A few rows at a
// time, so that the profile reads the rows the prints have just brought into
// the cache: reading a band twice from further away made the two passes up
// to a quarter slower on a busy machine (cut_profile_bench).
void app_scan_decoded_rows(const uint8_t *pixels, uint32_t width, uint32_t first_row, uint32_t rows,
                           size_t pitch, kestro_row_print *prints, kestro_cut_profile_scan *profile);
// The cut profile of a whole image as light paper prints it, its lightness
// inverted (the pixels are left as they are), into `profile`, which is begun
// afresh. The profile's lightness term counts dark pixels as ink, so a dark
// capture's blank rows score below its text: cuts for the light print must be
// looked for on the print. KESTRO_STATUS_CANCELED once `cancel` (may be null) is raised.
kestro_status app_scan_inverted_profile(const uint8_t *pixels, uint32_t width, uint32_t height, size_t pitch,
                                        const SDL_AtomicInt *cancel, kestro_cut_profile_scan *profile);
// Appends the image as the document's last source, with its row prints and
// cut profile; with prints handed over, the file's identity goes with them.
// `out_index` (may be null) receives its index.
kestro_status app_document_add_decoded(kestro_document *document, app_decoded_image *image,
                                       size_t *out_index);
