// Finding the quietest row near a wanted page break.
#pragma once

#include "status.h"

// The finder's distance penalty: a row `radius` rows from the wanted one
// loses this much of its score, a row nearer in proportion.
inline constexpr double KESTRO_SEAM_DISTANCE_PENALTY = 0.16;
// A row that scores at least this is clean enough to cut a page at.
inline constexpr double KESTRO_SEAM_THRESHOLD = 0.52;

struct kestro_seam {
    uint32_t row;  // the cut falls between rows row - 1 and row
    float score;   // 0 worst, 1 a blank row exactly at the target
};

kestro_status kestro_seam_find_rgba8(const uint8_t *pixels, uint32_t width, uint32_t height, size_t stride,
                                     uint32_t target_row, uint32_t radius, kestro_seam *out_seam);

// The same search written pixel by pixel, straight from the definition; the
// fast finder must agree with it on every input.
kestro_status kestro_seam_find_rgba8_reference(const uint8_t *pixels, uint32_t width, uint32_t height,
                                               size_t stride, uint32_t target_row, uint32_t radius,
                                               kestro_seam *out_seam);
