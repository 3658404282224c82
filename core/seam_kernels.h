// Row kernels of the seam finder, private to the core and its tests. Every
// kernel adds exactly the same ink and edge sums as the pixel-by-pixel
// definition; they differ only in how many pixels they take at a time.
#pragma once

#include "seam.h"

struct seam_sums {
    uint64_t ink;
    uint64_t edge;
};

// Reads `count` RGBA pixels of one row, writes their luminance to `luma` and
// adds the row's ink and its edge against `luma_above` (the luminance of the
// same pixels one row up) to `sums`.
using seam_row_kernel = void (*)(const uint8_t *row, const uint8_t *luma_above, uint8_t *luma, size_t count,
                                 seam_sums *sums);

void seam_row_portable(const uint8_t *row, const uint8_t *luma_above, uint8_t *luma, size_t count,
                       seam_sums *sums);
#if defined(__x86_64__)
void seam_row_sse2(const uint8_t *row, const uint8_t *luma_above, uint8_t *luma, size_t count,
                   seam_sums *sums);
#endif
#if defined(KESTRO_SEAM_AVX2)
void seam_row_avx2(const uint8_t *row, const uint8_t *luma_above, uint8_t *luma, size_t count,
                   seam_sums *sums);
#endif

// The part of a row's score that does not depend on the wanted row: its
// lightness and its continuity with the row above, 0 to 1, in double precision.
double seam_row_quality(seam_sums sums, uint32_t width);

struct seam_named_kernel {
    const char *name;
    seam_row_kernel kernel;
};

// The kernels this build and this processor can run, plainest first; the
// last one is what kestro_seam_find_rgba8 uses. Returns how many there are.
size_t seam_available_kernels(seam_named_kernel *out, size_t capacity);
// The last of them: the fastest this processor runs.
seam_row_kernel seam_fastest_kernel();

// kestro_seam_find_rgba8 with a chosen row kernel.
kestro_status seam_find_with_kernel(seam_row_kernel kernel, const uint8_t *pixels, uint32_t width,
                                    uint32_t height, size_t stride, uint32_t target_row, uint32_t radius,
                                    kestro_seam *out_seam);
