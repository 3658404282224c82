// Paper sizes and what follows from them. A4 keeps the exact arithmetic the
// layout has always used, so an A4 document lays out as before.
#include "paper.h"

#include <strings.h>

namespace {

constexpr uint32_t kLetterWidthMm = 216;
constexpr uint32_t kLetterHeightMm = 279;

uint32_t saturate_u32(uint64_t value) {
    return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
}

}  // namespace

uint32_t kestro_paper_normalize(uint32_t paper) {
    return paper == KESTRO_PAPER_LETTER ? KESTRO_PAPER_LETTER : KESTRO_PAPER_A4;
}

uint32_t kestro_paper_next(uint32_t paper) {
    return kestro_paper_normalize(paper) == KESTRO_PAPER_A4 ? KESTRO_PAPER_LETTER : KESTRO_PAPER_A4;
}

bool kestro_paper_parse(const char *name, uint32_t *out_paper) {
    if (name == nullptr || out_paper == nullptr) return false;
    if (strcasecmp(name, "a4") == 0) {
        *out_paper = KESTRO_PAPER_A4;
        return true;
    }
    if (strcasecmp(name, "letter") == 0) {
        *out_paper = KESTRO_PAPER_LETTER;
        return true;
    }
    return false;
}

const char *kestro_paper_name(uint32_t paper) {
    return kestro_paper_normalize(paper) == KESTRO_PAPER_LETTER ? "letter" : "a4";
}

void kestro_paper_points(uint32_t paper, uint32_t *out_width, uint32_t *out_height) {
    const bool letter = kestro_paper_normalize(paper) == KESTRO_PAPER_LETTER;
    if (out_width != nullptr) *out_width = letter ? 612 : 595;
    if (out_height != nullptr) *out_height = letter ? 792 : 842;
}

uint64_t kestro_paper_width_px(uint32_t paper, uint32_t dpi) {
    if (kestro_paper_normalize(paper) == KESTRO_PAPER_A4) return kestro_a4_width_px(dpi);
    return (uint64_t{dpi} * 17 + 1) / 2;
}

uint64_t kestro_paper_height_px(uint32_t paper, uint32_t dpi) {
    if (kestro_paper_normalize(paper) == KESTRO_PAPER_A4) return kestro_a4_height_px(dpi);
    return uint64_t{dpi} * 11;
}

float kestro_paper_aspect(uint32_t paper) {
    return kestro_paper_normalize(paper) == KESTRO_PAPER_LETTER ? 11.0f / 8.5f : 297.0f / 210.0f;
}

void kestro_layout_options_paper(kestro_layout_options *out_options, uint32_t page_width, uint32_t paper) {
    kestro_layout_options_a4(out_options, page_width);
    if (out_options == nullptr || kestro_paper_normalize(paper) == KESTRO_PAPER_A4) return;
    // The same shares of the page as A4's: 80 % to 120 % of a page, 15 % search radius.
    const uint64_t page_height = saturate_u32((uint64_t{page_width} * 22 + 8) / 17);
    out_options->page_height = static_cast<uint32_t>(page_height);
    out_options->min_page_height = static_cast<uint32_t>(page_height * 80 / 100);
    out_options->max_page_height = saturate_u32(page_height * 120 / 100);
    out_options->search_radius = static_cast<uint32_t>(page_height * 15 / 100);
}

uint32_t kestro_paper_from_size_mm(uint32_t width_mm, uint32_t height_mm) {
    return width_mm == kLetterWidthMm && height_mm == kLetterHeightMm ? KESTRO_PAPER_LETTER : KESTRO_PAPER_A4;
}
