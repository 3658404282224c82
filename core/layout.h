// Cutting the stacked document into pages and slices, in layout units
// (1/1000 of the page width), and the page geometry of output sheets.
#pragma once

#include "document.h"

struct kestro_layout_options {
    uint32_t page_width;
    uint32_t page_height;
    uint32_t min_page_height;
    uint32_t max_page_height;
    uint32_t search_radius;
    uint32_t source_gap;
};

struct kestro_page {
    uint64_t start;
    uint32_t height;
    size_t first_slice;
    size_t slice_count;
};

struct kestro_slice {
    size_t source;
    uint32_t source_y;
    uint32_t source_rows;
    uint32_t y;
    uint32_t height;
    // Set on every slice of a page but its first: a page fills one slot, its
    // slices stacked as the page has them, the gap between two sources kept
    // and joined screens without one.
    bool continues_unit = false;
};

struct kestro_layout {
    kestro_page *pages;
    size_t page_count;
    kestro_slice *slices;
    size_t slice_count;
    uint64_t total_height;
};

struct kestro_source_placement {
    uint64_t top;
    uint32_t height;
};

void kestro_layout_options_a4(kestro_layout_options *out_options, uint32_t page_width);
kestro_status kestro_layout_build(const kestro_document *document, const kestro_layout_options *options,
                                  kestro_layout *out_layout);
kestro_status kestro_build_slices(const kestro_document *document, const kestro_source_placement *placements,
                                  kestro_layout *layout);
void kestro_layout_destroy(kestro_layout *layout);

// The row of `source` (placed at `placement`) at which to pin a break dragged
// to layout row `wanted`: among the rows whose pinned break, placed as the
// layout places a manual hint, falls in [from, to], the one whose cut leaves
// the cleanest row below it by its cut profile, the nearest to `wanted` among
// equally clean ones and the upper on a tie, as the layout chooses its own
// breaks. 0 when the source has no profile or no such row, less the seam
// finder's distance penalty over `radius` layout rows, is quiet enough for a seam.
uint32_t kestro_layout_snap_break(const kestro_source *source, const kestro_source_placement *placement,
                                  uint64_t wanted, uint64_t from, uint64_t to, uint32_t radius);

uint64_t kestro_a4_width_px(uint32_t dpi);
uint64_t kestro_a4_height_px(uint32_t dpi);
uint32_t kestro_slice_effective_dpi(uint32_t source_width, uint32_t source_rows, uint32_t max_dpi,
                                    float dest_width, float dest_height);
uint32_t kestro_pdf_page_dpi(int mode, const uint32_t *slice_dpis, size_t count);
bool kestro_pixel_span_quantize(uint32_t limit, uint32_t *out_start, uint32_t *out_length, float start,
                                float length);
