// Screen-by-screen captures: row fingerprints taken once at import, and the
// overlap of two consecutive screens found on those fingerprints alone, so the
// stack can show each row of the scrolled content once.
#pragma once

#include "document.h"

// Where two consecutive screens meet. Rows [0, top_band) and the last
// bottom_band rows are fixed bars found at the same place in both; the first
// screen's content rows [top_band + shift, first_bottom) are the second's
// rows [top_band, second_top).
struct kestro_overlap {
    bool found;
    uint32_t top_band;
    uint32_t bottom_band;
    uint32_t shift;
    uint32_t first_bottom;  // the first screen shows rows above this one
    uint32_t second_top;    // the second screen shows rows from this one on
};

// Fingerprints the next `rows` rows of RGBA pixels of source `source_index`
// and appends them to the source's; called once per decoded band, top to bottom.
kestro_status kestro_row_prints_append(kestro_document *document, size_t source_index, const uint8_t *rgba,
                                       uint32_t rows, size_t pitch);

// The prints of `rows` rows of one image, written to `out_prints` (rows entries).
void kestro_row_prints_compute(const uint8_t *rgba, uint32_t width, uint32_t rows, size_t pitch,
                               kestro_row_print *out_prints);

// The overlap of screen a over screen b; found is false when they do not share
// enough inked content rows, or when their content repeats so that more than
// one overlap fits about as well. Its work is bounded by the screens' height.
kestro_status kestro_overlap_find(const kestro_row_print *a, uint32_t a_rows, const kestro_row_print *b,
                                  uint32_t b_rows, kestro_overlap *out_overlap);
// The same answer by trying every shift in turn, with no bound on its work:
// the reference the fast search must match wherever its bound is not reached.
kestro_status kestro_overlap_find_reference(const kestro_row_print *a, uint32_t a_rows,
                                            const kestro_row_print *b, uint32_t b_rows,
                                            kestro_overlap *out_overlap);

// Sets the shown rows of every source from scratch: with `merge` on, each pair
// of consecutive screens of one width that overlap is joined; otherwise every
// source shows all its rows. Needs no pixels, only the stored prints, so it
// runs again after any change to the order of sources. `out_joins` (may be
// null) receives the number of joins made.
kestro_status kestro_overlap_merge_document(kestro_document *document, bool merge, size_t *out_joins);
