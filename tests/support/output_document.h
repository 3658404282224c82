// Documents made of real image files, imported the way the import pipeline
// commits them, so that output can decode every source again from its path.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app_fixture.h"

using PixelPainter = std::function<Rgba(uint32_t x, uint32_t y)>;

// Writes a width × height PNG (with alpha) painted pixel by pixel.
void write_png(const std::string &path, uint32_t width, uint32_t height, const PixelPainter &paint);
// Writes a PNG of one colour.
void write_solid_png(const std::string &path, uint32_t width, uint32_t height, Rgba colour);
// Decodes the file and appends it to the document with its tile set.
void import_file(App *app, const std::string &path);
// Builds the layout from the document and shows the preview.
void build_layout(App *app);

// The window's document and layout as an export request over its sources,
// with the sheet composer's context on top. The record must outlive any use of
// `request` and `context`, so it stays where it was made.
struct OutputJob {
    OutputJob(App *app, uint64_t columns, float margin = 0.08f, int32_t page_numbers = 0,
              int32_t for_print = 0, kestro_pdf_encoding encoding = KESTRO_PDF_ENCODING_RUN_LENGTH);
    OutputJob(const OutputJob &) = delete;
    OutputJob &operator=(const OutputJob &) = delete;

    std::vector<app_export_source> sources;
    app_export_request request{};
    app_pdf_context context{};
    app_pdf_stats &stats = context.stats;
};
