// Sharing one sheet's text between two recognisers: the sheets of an export
// are few and each takes long to read, so with whole sheets as the unit one
// core often waits idle while the other reads the last sheet.
#include "recognizer.h"

#include <SDL3/SDL.h>

#include <initializer_list>

namespace {

// Rows alike that a cut needs around it, so that it falls between two lines
// of text, not into the gap inside a letter such as "=".
constexpr uint32_t kQuietRunRows = 3;

// Whether row `y` of the region is the same as the row above it. Between two
// lines of text every column stays as it was (a sidebar's colour, a rule, a
// code block's background), while a line of text changes from row to row.
bool row_repeats(const kestro_pdf_page &page, const app_text_region &region, uint32_t y) {
    const size_t stride = size_t{page.width} * 3;
    const uint8_t *row = page.rgb + size_t{y} * stride + size_t{region.x} * 3;
    return SDL_memcmp(row, row - stride, size_t{region.width} * 3) == 0;
}

// The middle row of the run of alike rows nearest the region's middle, within
// its middle half; 0 when there is none.
uint32_t cut_near_middle(const kestro_pdf_page &page, const app_text_region &region) {
    const uint32_t middle = region.y + region.height / 2;
    const uint32_t reach = region.height / 4;
    for (uint32_t distance = 0; distance <= reach; ++distance) {
        for (const uint32_t centre : {middle + distance, middle - distance}) {
            if (centre < region.y + kQuietRunRows || centre + kQuietRunRows > region.y + region.height)
                continue;
            bool quiet = true;
            for (uint32_t y = centre - kQuietRunRows / 2 + 1; quiet && y <= centre + kQuietRunRows / 2; ++y)
                quiet = row_repeats(page, region, y);
            if (quiet) return centre;
        }
    }
    return 0;
}

}  // namespace

size_t app_text_regions_of_part(const kestro_pdf_page *page, const app_text_region *regions, size_t count,
                                size_t part, app_text_region *out) {
    if (page == nullptr || page->rgb == nullptr || regions == nullptr || out == nullptr || part > 1) return 0;
    if (count > 1) {
        const size_t first = part == 0 ? 0 : count / 2;
        const size_t end = part == 0 ? count / 2 : count;
        for (size_t k = first; k < end; ++k)
            out[k - first] = regions[k];
        return end - first;
    }
    if (count == 0) return 0;
    const app_text_region &whole = regions[0];
    if (whole.x + uint64_t{whole.width} > page->width || whole.y + uint64_t{whole.height} > page->height)
        return 0;
    const uint32_t cut = cut_near_middle(*page, whole);
    if (cut == 0) {
        if (part != 0) return 0;
        out[0] = whole;
        return 1;
    }
    out[0] = part == 0 ? app_text_region{whole.x, whole.y, whole.width, cut - whole.y}
                       : app_text_region{whole.x, cut, whole.width, whole.y + whole.height - cut};
    return 1;
}
