// How cleanly a page may be cut above each row of an image: the part of the
// seam finder's score that does not depend on where the break is wanted,
// taken once at import for every row, so that the layout can look for a quiet
// row near any page start without the pixels.
#pragma once

#include "document.h"

// One byte a row: round(255 × q) with q = 0.82 × (1 − ink / N) + 0.18 × (1 −
// edge / N), the seam finder's lightness and edge terms for the row (N = 255 ×
// width). 255 is a blank row that continues the row above it; solid ink with
// a full edge against the row above is 0. Row 0 has no row above; it counts
// no edge.
inline constexpr uint8_t KESTRO_CUT_PROFILE_CLEAN = 255;

// The profile of a whole image into `out_profile` (`height` bytes).
kestro_status kestro_cut_profile_compute(const uint8_t *rgba, uint32_t width, uint32_t height, size_t stride,
                                         uint8_t *out_profile);
// The same profile written pixel by pixel, straight from the definition; the
// fast one must agree with it on every input.
kestro_status kestro_cut_profile_compute_reference(const uint8_t *rgba, uint32_t width, uint32_t height,
                                                   size_t stride, uint8_t *out_profile);

// The profile taken band by band while an image is still being decoded: bands
// of rows come top to bottom, and the luminance of the last row seen is kept
// for the first row of the next band. The profile equals the whole image's.
struct kestro_cut_profile_scan {
    uint32_t width;
    uint32_t height;
    uint32_t rows_seen;
    uint8_t *luma_above;  // the luminance of row rows_seen - 1
    uint8_t *luma;        // the row being read
    uint8_t *profile;     // height bytes, filled up to rows_seen
};

// KESTRO_STATUS_OUT_OF_MEMORY when memory runs out, KESTRO_STATUS_INVALID_ARGUMENT
// for a missing scan or an empty image.
kestro_status kestro_cut_profile_scan_begin(kestro_cut_profile_scan *scan, uint32_t width, uint32_t height);
// Takes the next `row_count` rows of 8-bit RGBA (`stride` bytes a row), which
// start at row `first_row`: the row after the last band. KESTRO_STATUS_INVALID_ARGUMENT for a band
// out of order or past the image.
kestro_status kestro_cut_profile_scan_feed(kestro_cut_profile_scan *scan, const uint8_t *rows,
                                           uint32_t first_row, uint32_t row_count, size_t stride);
// Hands the finished profile to source `index`, whose height must be the
// scan's; KESTRO_STATUS_INVALID_ARGUMENT, with the scan unchanged, before the last row is fed.
kestro_status kestro_cut_profile_scan_commit(kestro_cut_profile_scan *scan, kestro_document *document,
                                             size_t index);
// Releases the scan; a zeroed or ended scan is accepted.
void kestro_cut_profile_scan_end(kestro_cut_profile_scan *scan);

// Takes the profile of a whole image and gives it to source `index`; the
// image must be the source's size.
kestro_status kestro_cut_profile_attach(kestro_document *document, size_t index, const uint8_t *rgba,
                                        size_t stride);
