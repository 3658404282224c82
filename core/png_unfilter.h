// Undoing the per-row filters of PNG image data: each row of the inflated
// stream starts with a filter byte, and its samples are stored as differences
// from the bytes to the left, above, or both.
#pragma once

#include "status.h"

// The filter types a PNG row may name; any other byte marks the data damaged.
enum kestro_png_filter : uint8_t {
    KESTRO_PNG_FILTER_NONE = 0,
    KESTRO_PNG_FILTER_SUB = 1,
    KESTRO_PNG_FILTER_UP = 2,
    KESTRO_PNG_FILTER_AVERAGE = 3,
    KESTRO_PNG_FILTER_PAETH = 4,
};

// Reconstructs one row of `length` bytes from its `filtered` bytes (the filter
// byte itself excluded) into `row`, given the reconstructed row above in
// `previous` (all zeros above the first row). `bytes_per_pixel` is the
// distance to the byte on the left, 1 to 8. `row` may be `filtered` itself,
// but never `previous`. KESTRO_STATUS_CORRUPT_IMAGE for an unknown filter,
// KESTRO_STATUS_INVALID_ARGUMENT for missing arguments.
kestro_status kestro_png_unfilter_row(uint8_t filter, const uint8_t *filtered, const uint8_t *previous,
                                      uint8_t *row, size_t length, uint32_t bytes_per_pixel);

// Widens `count` pixels of 8-bit R, G, B to R, G, B, A with opaque alpha.
void kestro_png_expand_rgb_to_rgba(const uint8_t *rgb, uint8_t *rgba, size_t count);
