// Paper sizes: A4 and US Letter, in points, in pixels at a resolution, as
// the shape of a layout page, and the default a locale's paper size implies.
#pragma once

#include "layout.h"
#include "status.h"

enum kestro_paper : uint32_t {
    KESTRO_PAPER_A4 = 0,      // 210 × 297 mm, 595 × 842 points
    KESTRO_PAPER_LETTER = 1,  // 8.5 × 11 inches, 612 × 792 points
};

// Anything but Letter is A4.
uint32_t kestro_paper_normalize(uint32_t paper);
// A4 → Letter → A4.
uint32_t kestro_paper_next(uint32_t paper);
// "a4" or "letter" in any case; false, with *out_paper left alone, for anything else.
bool kestro_paper_parse(const char *name, uint32_t *out_paper);
// "a4" or "letter".
const char *kestro_paper_name(uint32_t paper);
// The page in PDF points (1/72 inch).
void kestro_paper_points(uint32_t paper, uint32_t *out_width, uint32_t *out_height);
// The page in pixels at `dpi`: 2480 × 3508 for A4 and 2550 × 3300 for Letter at 300.
uint64_t kestro_paper_width_px(uint32_t paper, uint32_t dpi);
uint64_t kestro_paper_height_px(uint32_t paper, uint32_t dpi);
// Height over width: 297 / 210 or 11 / 8.5.
float kestro_paper_aspect(uint32_t paper);
// kestro_layout_options_a4 for any paper: pages `page_width` units wide and
// as tall as the paper's shape makes them.
void kestro_layout_options_paper(kestro_layout_options *out_options, uint32_t page_width, uint32_t paper);
// The paper a locale's LC_PAPER size in millimetres stands for: Letter for
// 216 × 279 (glibc's US Letter), A4 for everything else.
uint32_t kestro_paper_from_size_mm(uint32_t width_mm, uint32_t height_mm);
