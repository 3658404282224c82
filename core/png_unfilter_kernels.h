// Row kernels of the PNG unfilter, private to the core and its tests. Every
// kernel reconstructs exactly the bytes the filter definitions give; they
// differ only in how many bytes they take at a time.
#pragma once

#include "png_unfilter.h"

// Reconstructs one row; `filter` is already known to be one of the five.
using png_unfilter_kernel = void (*)(uint8_t filter, const uint8_t *filtered, const uint8_t *previous,
                                     uint8_t *row, size_t length, uint32_t bytes_per_pixel);

void png_unfilter_portable(uint8_t filter, const uint8_t *filtered, const uint8_t *previous, uint8_t *row,
                           size_t length, uint32_t bytes_per_pixel);
#if defined(__x86_64__)
// Three- and four-byte pixels (8-bit RGB and RGBA) four lanes at a time;
// other pixel sizes go to the portable kernel.
void png_unfilter_sse2(uint8_t filter, const uint8_t *filtered, const uint8_t *previous, uint8_t *row,
                       size_t length, uint32_t bytes_per_pixel);
#endif

struct png_named_unfilter {
    const char *name;
    png_unfilter_kernel kernel;
};

// The kernels this build can run, plainest first; the last one is what
// kestro_png_unfilter_row uses. Returns how many there are.
size_t png_available_unfilters(png_named_unfilter *out, size_t capacity);
