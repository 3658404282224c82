// Seam hints for one source: the window's import and the command-line tool
// both suggest page breaks through here, so both cut the same pages.
#include "seam_hints.h"

#include "seam.h"

namespace {

// Seam hints are looked for in layout units, where every source is this wide.
constexpr uint64_t kLayoutPageWidth = 1000;
constexpr uint32_t kMaxSeamSearches = 4096;
constexpr double kSeamHintThreshold = 0.52;

uint64_t ceil_div(uint64_t numerator, uint64_t denominator) {
    return numerator / denominator + (numerator % denominator != 0 ? 1 : 0);
}

// The source row that lands at layout offset t, rounded to nearest and kept off the image's first and last
// row edges. t × height can exceed 64 bits for extreme aspect ratios, hence the wide product.
uint32_t seam_target_row(uint64_t t, uint32_t height, uint64_t layout_height) {
    const unsigned __int128 scaled = static_cast<unsigned __int128>(t) * height + layout_height / 2;
    const uint64_t row = static_cast<uint64_t>(scaled / layout_height);
    if (row == 0) return 1;
    if (row >= height) return height - 1;
    return static_cast<uint32_t>(row);
}

}  // namespace

void kestro_seam_add_hints(kestro_document *document, size_t source, const kestro_layout_options *options,
                           const uint8_t *pixels, uint32_t width, uint32_t height, size_t stride) {
    if (document == nullptr || options == nullptr || pixels == nullptr || height < 2 || width == 0 ||
        stride == 0)
        return;
    const uint64_t layout_height = ceil_div(uint64_t{height} * kLayoutPageWidth, width);
    const uint64_t page_height = options->page_height;
    if (page_height == 0 || layout_height <= page_height) return;
    const uint64_t radius_rows = ceil_div(uint64_t{options->search_radius} * height, layout_height);
    const uint32_t radius = radius_rows > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(radius_rows);
    for (uint32_t k = 1; k <= kMaxSeamSearches; ++k) {
        const uint64_t t = uint64_t{k} * page_height;
        if (t >= layout_height) break;
        kestro_seam seam{};
        const uint32_t target = seam_target_row(t, height, layout_height);
        if (kestro_seam_find_rgba8(pixels, width, height, stride, target, radius, &seam) != KESTRO_STATUS_OK)
            continue;
        if (static_cast<double>(seam.score) < kSeamHintThreshold) continue;
        kestro_document_add_split_hint(document, source, seam.row, KESTRO_SPLIT_HINT_SEAM, seam.score);
    }
}
