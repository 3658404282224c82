// Suggesting page breaks for one source image: the quietest row near every
// place the page height falls inside it becomes a seam hint of that source.
#pragma once

#include "document.h"
#include "layout.h"

// Searches 8-bit RGBA pixels (`stride` bytes a row) near every multiple of the
// page height, in layout units, and records the clean rows as seam hints of
// `source`. A hint the document refuses only loses a suggestion; the layout
// still cuts at the ideal height, so nothing here fails.
void kestro_seam_add_hints(kestro_document *document, size_t source, const kestro_layout_options *options,
                           const uint8_t *pixels, uint32_t width, uint32_t height, size_t stride);

// The same hints found band by band while an image is still being decoded:
// bands of rows are fed top to bottom, each search runs as soon as the band
// holding the last row of its window arrives, and the rows a later window may
// still need are kept (at most twice the search radius). The hints found are
// exactly those kestro_seam_add_hints finds on the whole image.
struct kestro_seam_hint {
    uint32_t row;
    float score;
};

struct kestro_seam_hint_scan {
    uint32_t width;
    uint32_t height;
    uint32_t radius;
    uint32_t *targets;  // target rows, top to bottom
    size_t target_count;
    size_t next_target;
    uint32_t rows_seen;
    uint8_t *recent;  // the last rows seen, packed; `recent_rows` of them end at `rows_seen`
    uint32_t recent_rows;
    uint32_t recent_capacity;
    uint8_t *window;  // one search window, packed
    kestro_seam_hint *hints;
    size_t hint_count;
};

// Plans the searches for an image of `width` × `height`; a picture too short
// for a page break plans none and every feed is then free. Status 2 when
// memory runs out, 1 for missing arguments.
kestro_status kestro_seam_hint_scan_begin(kestro_seam_hint_scan *scan, const kestro_layout_options *options,
                                          uint32_t width, uint32_t height);
// Takes the next `row_count` rows of 8-bit RGBA (`stride` bytes a row), which
// start at row `first_row`: the row after the last band. Status 1 for a band
// out of order or past the image.
kestro_status kestro_seam_hint_scan_feed(kestro_seam_hint_scan *scan, const uint8_t *rows, uint32_t first_row,
                                         uint32_t row_count, size_t stride);
// Records the hints found as seam hints of `source`, in the order the
// whole-image search records them.
void kestro_seam_hint_scan_commit(const kestro_seam_hint_scan *scan, kestro_document *document,
                                  size_t source);
// Releases the scan; a zeroed or ended scan is accepted.
void kestro_seam_hint_scan_end(kestro_seam_hint_scan *scan);
