// Image-only PDF files with run-length encoded RGB pages.
//
// Every page is one raster image covering the whole page. Pages are pulled
// from the caller one at a time (acquire, write, release), so only one page
// bitmap exists at any moment. The file is written under a temporary name
// beside the destination and renamed over it only when complete: the
// destination is either the whole new file or left as it was. A new file gets
// permission 0600 (narrowed by the umask); an existing regular file keeps its
// permission bits.
#pragma once

#include "status.h"

// One page, filled by the acquire callback.
struct kestro_pdf_page {
    uint32_t width;           // pixels, not 0
    uint32_t height;          // pixels, not 0
    uint32_t page_width_pt;   // 1/72 inch; 0 means 595 (A4)
    uint32_t page_height_pt;  // 1/72 inch; 0 means 842 (A4)
    const uint8_t *rgb;       // borrowed: width * height pixels of R, G, B, rows top to bottom, no padding
};

// Fills `page` (cleared by the writer before each call) for the 0-based page
// index and returns KESTRO_STATUS_OK, or any other status to abort the file.
typedef kestro_status (*kestro_pdf_acquire_fn)(void *user, uint64_t page_index, kestro_pdf_page *page);
// Takes back whatever acquire handed out for the page; called after every
// acquire, also when acquire or the writing of the page failed.
typedef void (*kestro_pdf_release_fn)(void *user, uint64_t page_index, kestro_pdf_page *page);

// Writes `page_count` pages to `path` (UTF-8, not empty). `acquire` is
// required, `release` may be null; `user` is passed through to both. Stops at
// the first failure and returns its status: an acquire's own status,
// KESTRO_STATUS_INVALID_ARGUMENT for missing arguments or an invalid page,
// KESTRO_STATUS_IO_ERROR for any file error (offsets of 10^10 or more
// included), KESTRO_STATUS_TOO_LARGE when a size does not fit, or
// KESTRO_STATUS_OUT_OF_MEMORY.
kestro_status kestro_pdf_write_rgb_stream(const char *path, uint64_t page_count,
                                          kestro_pdf_acquire_fn acquire, kestro_pdf_release_fn release,
                                          void *user);
// The same from an array of ready pages, which stays the caller's.
kestro_status kestro_pdf_write_rgb(const char *path, const kestro_pdf_page *pages, uint64_t page_count);
