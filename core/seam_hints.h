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
