// Paper: A3, A4, A5, US Letter and US Legal, upright or on their side; in
// points, in pixels at a resolution, as the shape of a layout page, as the
// interface names it, and the default a locale's paper size implies.
#pragma once

#include "layout.h"
#include "status.h"
#include "texts.h"

// One value carries the size (the low byte) and the orientation (a flag), so
// that everything taking a paper keeps one argument. The sizes' numbers are
// those of the settings file and stay as they are.
enum kestro_paper : uint32_t {
    KESTRO_PAPER_A4 = 0,      // 210 × 297 mm, 595 × 842 points
    KESTRO_PAPER_LETTER = 1,  // 8.5 × 11 inches, 612 × 792 points
    KESTRO_PAPER_A3 = 2,      // 297 × 420 mm, 842 × 1191 points
    KESTRO_PAPER_A5 = 3,      // 148 × 210 mm, 420 × 595 points
    KESTRO_PAPER_LEGAL = 4,   // 8.5 × 14 inches, 612 × 1008 points
    // Set beside a size: the sheet on its side, its width and height swapped.
    KESTRO_PAPER_LANDSCAPE = 0x100,
};
inline constexpr uint32_t KESTRO_PAPER_SIZE_MASK = 0xFF;
inline constexpr size_t KESTRO_PAPER_SIZE_COUNT = 5;
// The sizes as a user looks them up: by family, smallest to largest.
inline constexpr uint32_t KESTRO_PAPER_SIZES[KESTRO_PAPER_SIZE_COUNT] = {
    KESTRO_PAPER_A3, KESTRO_PAPER_A4, KESTRO_PAPER_A5, KESTRO_PAPER_LETTER, KESTRO_PAPER_LEGAL};

// An unknown size is A4; bits other than the size and the landscape flag go.
uint32_t kestro_paper_normalize(uint32_t paper);
// The size alone (a portrait kestro_paper), and whether the sheet lies on its side.
uint32_t kestro_paper_size(uint32_t paper);
bool kestro_paper_landscape(uint32_t paper);
// The same size, upright or on its side.
uint32_t kestro_paper_oriented(uint32_t paper, bool landscape);
// "a3", "a4", "a5", "letter" or "legal" in any case, upright; false, with
// *out_paper left alone, for anything else.
bool kestro_paper_parse(const char *name, uint32_t *out_paper);
// The size's name as kestro_paper_parse reads it.
const char *kestro_paper_name(uint32_t paper);
// The size as the interface names it ("A4", "US Letter").
kestro_text_id kestro_paper_size_text(uint32_t paper);
// The paper as the interface names it: "A4", "US Letter", "A4 landscape".
// Cut to `size` bytes on a character boundary; `buffer` empty on bad arguments.
void kestro_paper_label(kestro_locale locale, uint32_t paper, char *buffer, size_t size);
// The page in PDF points (1/72 inch).
void kestro_paper_points(uint32_t paper, uint32_t *out_width, uint32_t *out_height);
// The page in pixels at `dpi`: 2480 × 3508 for A4 and 2550 × 3300 for Letter at 300.
uint64_t kestro_paper_width_px(uint32_t paper, uint32_t dpi);
uint64_t kestro_paper_height_px(uint32_t paper, uint32_t dpi);
// Height over width: 297 / 210 for A4, 8.5 / 11 for Letter on its side.
float kestro_paper_aspect(uint32_t paper);
// kestro_layout_options_a4 for any paper: pages `page_width` units wide and
// as tall as the paper's shape makes them.
void kestro_layout_options_paper(kestro_layout_options *out_options, uint32_t page_width, uint32_t paper);
// The upright paper a locale's LC_PAPER size in millimetres stands for (glibc
// gives US Letter as 216 × 279 and US Legal as 216 × 356); A4 for any size
// that is none of the five.
uint32_t kestro_paper_from_size_mm(uint32_t width_mm, uint32_t height_mm);
