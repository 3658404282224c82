// Image-only PDF files with run-length encoded RGB pages.
#pragma once

#include "status.h"

struct kestro_pdf_page {
    uint32_t width;
    uint32_t height;
    uint32_t page_width_pt;   // 0 means 595
    uint32_t page_height_pt;  // 0 means 842
    const uint8_t *rgb;       // borrowed: width * height * 3 bytes, rows top to bottom
};

typedef kestro_status (*kestro_pdf_acquire_fn)(void *user, uint64_t page_index, kestro_pdf_page *page);
typedef void (*kestro_pdf_release_fn)(void *user, uint64_t page_index, kestro_pdf_page *page);

kestro_status kestro_pdf_write_rgb_stream(const char *path, uint64_t page_count, kestro_pdf_acquire_fn acquire,
                                          kestro_pdf_release_fn release, void *user);
kestro_status kestro_pdf_write_rgb(const char *path, const kestro_pdf_page *pages, uint64_t page_count);
