// Seam hints for one source: the window's import and the command-line tool
// both suggest page breaks through here, so both cut the same pages.
#include "seam_hints.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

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

// The searches of one image: the radius in rows and how far the page height
// reaches; nothing to search when `layout_height` does not pass one page.
struct search_plan {
    uint64_t layout_height;
    uint64_t page_height;
    uint32_t radius;
};

bool plan_searches(const kestro_layout_options &options, uint32_t width, uint32_t height, search_plan *plan) {
    if (height < 2 || width == 0) return false;
    plan->layout_height = ceil_div(uint64_t{height} * kLayoutPageWidth, width);
    plan->page_height = options.page_height;
    if (plan->page_height == 0 || plan->layout_height <= plan->page_height) return false;
    const uint64_t radius_rows = ceil_div(uint64_t{options.search_radius} * height, plan->layout_height);
    plan->radius = radius_rows > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(radius_rows);
    return true;
}

// The target row of search k (from 1), or 0 when the page height has run past the image.
uint32_t target_of(const search_plan &plan, uint32_t k, uint32_t height) {
    const uint64_t t = uint64_t{k} * plan.page_height;
    return t < plan.layout_height ? seam_target_row(t, height, plan.layout_height) : 0;
}

bool hint_worth_keeping(const kestro_seam &seam) {
    return static_cast<double>(seam.score) >= kSeamHintThreshold;
}

// The rows a search reads: its window and the row above it.
struct window_rows {
    uint32_t top;
    uint32_t bottom;  // inclusive
};

window_rows rows_read(uint32_t target, uint32_t radius, uint32_t height) {
    const uint32_t first = target > radius ? target - radius : 1;
    const uint64_t reach = uint64_t{target} + radius;
    const uint32_t last = reach < height ? static_cast<uint32_t>(reach) : height - 1;
    return window_rows{first - 1, last};
}

}  // namespace

void kestro_seam_add_hints(kestro_document *document, size_t source, const kestro_layout_options *options,
                           const uint8_t *pixels, uint32_t width, uint32_t height, size_t stride) {
    search_plan plan{};
    if (document == nullptr || options == nullptr || pixels == nullptr || stride == 0 ||
        !plan_searches(*options, width, height, &plan))
        return;
    for (uint32_t k = 1; k <= kMaxSeamSearches; ++k) {
        const uint32_t target = target_of(plan, k, height);
        if (target == 0) break;
        kestro_seam seam{};
        if (kestro_seam_find_rgba8(pixels, width, height, stride, target, plan.radius, &seam) !=
            KESTRO_STATUS_OK)
            continue;
        if (!hint_worth_keeping(seam)) continue;
        kestro_document_add_split_hint(document, source, seam.row, KESTRO_SPLIT_HINT_SEAM, seam.score);
    }
}

// --- Band by band --------------------------------------------------------------

namespace {

size_t packed_row_bytes(const kestro_seam_hint_scan &scan) {
    return size_t{4} * scan.width;
}

// The search of one target over its rows gathered into one block: the finder
// sees the same rows, the same target distance and the same window edges as
// on the whole image, shifted up by the block's first row.
void search_block(kestro_seam_hint_scan *scan, uint32_t target, const window_rows &rows, const uint8_t *block,
                  size_t stride) {
    kestro_seam seam{};
    const uint32_t block_height = rows.bottom - rows.top + 1;
    if (kestro_seam_find_rgba8(block, scan->width, block_height, stride, target - rows.top, scan->radius,
                               &seam) != KESTRO_STATUS_OK)
        return;
    if (!hint_worth_keeping(seam)) return;
    scan->hints[scan->hint_count++] = kestro_seam_hint{seam.row + rows.top, seam.score};
}

// Searches whose window ends inside the band [first_row, end_row).
void search_ready_targets(kestro_seam_hint_scan *scan, const uint8_t *band, uint32_t first_row,
                          uint32_t end_row, size_t stride) {
    const size_t row_bytes = packed_row_bytes(*scan);
    for (; scan->next_target < scan->target_count; ++scan->next_target) {
        const uint32_t target = scan->targets[scan->next_target];
        const window_rows rows = rows_read(target, scan->radius, scan->height);
        if (rows.bottom >= end_row) return;
        if (rows.top >= first_row) {
            search_block(scan, target, rows, band + size_t{rows.top - first_row} * stride, stride);
            continue;
        }
        // Rows above the band come from those kept from earlier bands.
        const uint32_t kept_from = first_row - scan->recent_rows;
        uint8_t *out = scan->window;
        for (uint32_t y = rows.top; y <= rows.bottom; ++y, out += row_bytes) {
            const uint8_t *row = y < first_row ? scan->recent + size_t{y - kept_from} * row_bytes
                                               : band + size_t{y - first_row} * stride;
            std::memcpy(out, row, row_bytes);
        }
        search_block(scan, target, rows, scan->window, row_bytes);
    }
}

// Keeps the rows from the top of the next search's window to the end of the
// band: searches run top to bottom, so no later window reaches above that.
// Copying every band's last rows instead took a tenth of a screenshot's decode.
void keep_recent_rows(kestro_seam_hint_scan *scan, const uint8_t *band, uint32_t first_row,
                      uint32_t row_count, size_t stride) {
    const size_t row_bytes = packed_row_bytes(*scan);
    const uint32_t end_row = first_row + row_count;
    const uint32_t kept_from = first_row - scan->recent_rows;
    const uint32_t needed_from = rows_read(scan->targets[scan->next_target], scan->radius, scan->height).top;
    // The next window ends past this band, so what it needs never outgrows the buffer.
    const uint32_t keep_from =
        std::max({needed_from, kept_from, end_row - std::min(end_row, scan->recent_capacity)});
    if (keep_from >= end_row) {
        scan->recent_rows = 0;
        return;
    }
    uint32_t kept = 0;
    if (keep_from < first_row) {
        kept = first_row - keep_from;
        std::memmove(scan->recent, scan->recent + size_t{keep_from - kept_from} * row_bytes,
                     kept * row_bytes);
    }
    for (uint32_t y = std::max(keep_from, first_row); y < end_row; ++y, ++kept)
        std::memcpy(scan->recent + size_t{kept} * row_bytes, band + size_t{y - first_row} * stride,
                    row_bytes);
    scan->recent_rows = kept;
}

}  // namespace

kestro_status kestro_seam_hint_scan_begin(kestro_seam_hint_scan *scan, const kestro_layout_options *options,
                                          uint32_t width, uint32_t height) {
    if (scan == nullptr) return KESTRO_STATUS_INVALID_ARGUMENT;
    *scan = kestro_seam_hint_scan{};
    if (options == nullptr || width == 0 || height == 0) return KESTRO_STATUS_INVALID_ARGUMENT;
    scan->width = width;
    scan->height = height;
    search_plan plan{};
    if (!plan_searches(*options, width, height, &plan)) return KESTRO_STATUS_OK;
    scan->radius = plan.radius;
    uint32_t count = 0;
    while (count < kMaxSeamSearches && target_of(plan, count + 1, height) != 0)
        ++count;
    // A window reads at most 2 × radius + 2 rows, and never more than the image has.
    const uint64_t window_rows = std::min<uint64_t>(uint64_t{plan.radius} * 2 + 2, height);
    const size_t row_bytes = packed_row_bytes(*scan);
    scan->targets = static_cast<uint32_t *>(std::malloc(size_t{count} * sizeof(uint32_t) + 1));
    scan->hints = static_cast<kestro_seam_hint *>(std::malloc(size_t{count} * sizeof(kestro_seam_hint) + 1));
    scan->recent = static_cast<uint8_t *>(std::malloc(window_rows * row_bytes));
    scan->window = static_cast<uint8_t *>(std::malloc(window_rows * row_bytes));
    if (scan->targets == nullptr || scan->hints == nullptr || scan->recent == nullptr ||
        scan->window == nullptr) {
        kestro_seam_hint_scan_end(scan);
        return KESTRO_STATUS_OUT_OF_MEMORY;
    }
    for (uint32_t k = 0; k < count; ++k)
        scan->targets[k] = target_of(plan, k + 1, height);
    scan->target_count = count;
    scan->recent_capacity = static_cast<uint32_t>(window_rows);
    return KESTRO_STATUS_OK;
}

kestro_status kestro_seam_hint_scan_feed(kestro_seam_hint_scan *scan, const uint8_t *rows, uint32_t first_row,
                                         uint32_t row_count, size_t stride) {
    if (scan == nullptr || rows == nullptr || first_row != scan->rows_seen ||
        row_count > scan->height - first_row || stride < packed_row_bytes(*scan))
        return KESTRO_STATUS_INVALID_ARGUMENT;
    scan->rows_seen = first_row + row_count;
    if (scan->next_target >= scan->target_count) return KESTRO_STATUS_OK;
    search_ready_targets(scan, rows, first_row, first_row + row_count, stride);
    if (scan->next_target < scan->target_count) keep_recent_rows(scan, rows, first_row, row_count, stride);
    return KESTRO_STATUS_OK;
}

void kestro_seam_hint_scan_commit(const kestro_seam_hint_scan *scan, kestro_document *document,
                                  size_t source) {
    if (scan == nullptr || document == nullptr) return;
    for (size_t i = 0; i < scan->hint_count; ++i)
        kestro_document_add_split_hint(document, source, scan->hints[i].row, KESTRO_SPLIT_HINT_SEAM,
                                       scan->hints[i].score);
}

void kestro_seam_hint_scan_end(kestro_seam_hint_scan *scan) {
    if (scan == nullptr) return;
    std::free(scan->targets);
    std::free(scan->hints);
    std::free(scan->recent);
    std::free(scan->window);
    *scan = kestro_seam_hint_scan{};
}
