// Paper sizes and what follows from them. A4 and US Letter keep the exact
// arithmetic the layout and the sheets have always used, so documents on
// them lay out and print as before.
#include "paper.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

namespace {

// One upright size. Its pixels at d DPI are (d × num + den / 2) / den across
// and down; its layout page is page_width × shape_height / shape_width units
// tall, rounded as A4's always was.
struct paper_size {
    // Matched without regard to case by kestro_paper_parse and returned as is by
    // kestro_paper_name.
    const char *name;
    kestro_text_id text;
    // Upright size in points; kestro_paper_points swaps the two for landscape.
    uint32_t width_pt, height_pt;
    // Letter at 300 DPI: (300 × 17 + 1) / 2 = 2550 pixels across; A4 at 300 DPI: (300 × 2100 +
    // 127) / 254 = 2480.
    uint32_t width_num, height_num, den;
    // Only their ratio counts: kestro_paper_aspect and the layout page height use it.
    uint32_t shape_width, shape_height;
    uint32_t width_mm, height_mm;  // as LC_PAPER gives it
};

// Indexed by the size's kestro_paper value.
constexpr paper_size kSizes[KESTRO_PAPER_SIZE_COUNT] = {
    {"a4", KESTRO_TEXT_PAPER_NAME_A4, 595, 842, 2100, 2970, 254, 210, 297, 210, 297},
    {"letter", KESTRO_TEXT_PAPER_NAME_LETTER, 612, 792, 17, 22, 2, 17, 22, 216, 279},
    {"a3", KESTRO_TEXT_PAPER_NAME_A3, 842, 1191, 2970, 4200, 254, 297, 420, 297, 420},
    {"a5", KESTRO_TEXT_PAPER_NAME_A5, 420, 595, 1480, 2100, 254, 148, 210, 148, 210},
    {"legal", KESTRO_TEXT_PAPER_NAME_LEGAL, 612, 1008, 17, 28, 2, 17, 28, 216, 356},
};

// Clamps instead of wrapping when a 64-bit product exceeds 32 bits.
uint32_t saturate_u32(uint64_t value) {
    return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
}

// The size is normalized first, so an out-of-range size reads A4's entry and never indexes past
// kSizes.
const paper_size &size_of(uint32_t paper) {
    return kSizes[kestro_paper_size(paper)];
}

// Rounds to the nearest pixel, halves up, by adding den / 2 before the division.
uint64_t pixels(uint32_t num, uint32_t den, uint32_t dpi) {
    return (uint64_t{dpi} * num + den / 2) / den;
}

}  // namespace

// Any bits beyond size and landscape are dropped; an unknown size becomes A4 while its orientation
// is kept.
uint32_t kestro_paper_normalize(uint32_t paper) {
    const uint32_t size = paper & KESTRO_PAPER_SIZE_MASK;
    return (size < KESTRO_PAPER_SIZE_COUNT ? size : KESTRO_PAPER_A4) | (paper & KESTRO_PAPER_LANDSCAPE);
}

uint32_t kestro_paper_size(uint32_t paper) {
    return kestro_paper_normalize(paper) & KESTRO_PAPER_SIZE_MASK;
}

bool kestro_paper_landscape(uint32_t paper) {
    return (paper & KESTRO_PAPER_LANDSCAPE) != 0;
}

// Replaces the orientation outright, whatever `paper` had, on a normalized size.
uint32_t kestro_paper_oriented(uint32_t paper, bool landscape) {
    return kestro_paper_size(paper) | (landscape ? KESTRO_PAPER_LANDSCAPE : 0u);
}

// Yields only portrait sizes; `out_paper` is left untouched when no name matches.
bool kestro_paper_parse(const char *name, uint32_t *out_paper) {
    if (name == nullptr || out_paper == nullptr) return false;
    for (uint32_t size = 0; size < KESTRO_PAPER_SIZE_COUNT; ++size) {
        if (strcasecmp(name, kSizes[size].name) == 0) {
            *out_paper = size;
            return true;
        }
    }
    return false;
}

const char *kestro_paper_name(uint32_t paper) {
    return size_of(paper).name;
}

kestro_text_id kestro_paper_size_text(uint32_t paper) {
    return size_of(paper).text;
}

// The buffer holds an empty string before anything else, so it is terminated even if a later step
// writes little.
void kestro_paper_label(kestro_locale locale, uint32_t paper, char *buffer, size_t size) {
    if (buffer == nullptr || size == 0) return;
    buffer[0] = '\0';
    char label[64];
    const char *name = kestro_text(locale, kestro_paper_size_text(paper));
    // The landscape text is a format string taking the size name as its argument; either way the
    // label is cut to 63 bytes.
    if (kestro_paper_landscape(paper))
        std::snprintf(label, sizeof label, kestro_text(locale, KESTRO_TEXT_PAPER_LANDSCAPE_LABEL), name);
    else
        std::snprintf(label, sizeof label, "%s", name);
    // At most size - 1 bytes are copied, leaving room for the terminator.
    const size_t length = kestro_utf8_prefix_length(label, size - 1);
    std::memcpy(buffer, label, length);
    buffer[length] = '\0';
}

void kestro_paper_points(uint32_t paper, uint32_t *out_width, uint32_t *out_height) {
    const paper_size &s = size_of(paper);
    const bool turned = kestro_paper_landscape(paper);
    if (out_width != nullptr) *out_width = turned ? s.height_pt : s.width_pt;
    if (out_height != nullptr) *out_height = turned ? s.width_pt : s.height_pt;
}

uint64_t kestro_paper_width_px(uint32_t paper, uint32_t dpi) {
    const paper_size &s = size_of(paper);
    return pixels(kestro_paper_landscape(paper) ? s.height_num : s.width_num, s.den, dpi);
}

uint64_t kestro_paper_height_px(uint32_t paper, uint32_t dpi) {
    const paper_size &s = size_of(paper);
    return pixels(kestro_paper_landscape(paper) ? s.width_num : s.height_num, s.den, dpi);
}

// Height over width of the sheet as turned: about 1.414 for A4 upright, its inverse for landscape.
float kestro_paper_aspect(uint32_t paper) {
    const paper_size &s = size_of(paper);
    const float width = static_cast<float>(s.shape_width);
    const float height = static_cast<float>(s.shape_height);
    return kestro_paper_landscape(paper) ? width / height : height / width;
}

// A4 keeps the options kestro_layout_options_a4 gives; other papers replace only the four height
// fields, so page_width and source_gap stay A4's.
void kestro_layout_options_paper(kestro_layout_options *out_options, uint32_t page_width, uint32_t paper) {
    kestro_layout_options_a4(out_options, page_width);
    if (out_options == nullptr || kestro_paper_normalize(paper) == KESTRO_PAPER_A4) return;
    const paper_size &s = size_of(paper);
    const bool turned = kestro_paper_landscape(paper);
    const uint64_t across = turned ? s.shape_height : s.shape_width;
    const uint64_t down = turned ? s.shape_width : s.shape_height;
    // The same shares of the page as A4's: 80 % to 120 % of a page, 15 % search radius.
    const uint64_t page_height = saturate_u32((uint64_t{page_width} * down + (across - 1) / 2) / across);
    out_options->page_height = static_cast<uint32_t>(page_height);
    out_options->min_page_height = static_cast<uint32_t>(page_height * 80 / 100);
    out_options->max_page_height = saturate_u32(page_height * 120 / 100);
    out_options->search_radius = static_cast<uint32_t>(page_height * 15 / 100);
}

// Only an exact millimetre match counts; anything else falls back to A4, and the result is always
// upright.
uint32_t kestro_paper_from_size_mm(uint32_t width_mm, uint32_t height_mm) {
    for (uint32_t size = 0; size < KESTRO_PAPER_SIZE_COUNT; ++size)
        if (kSizes[size].width_mm == width_mm && kSizes[size].height_mm == height_mm) return size;
    return KESTRO_PAPER_A4;
}
