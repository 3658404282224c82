/*
 * Helpers that write real image files, import them through the application's decode-and-commit
 * path, build the layout, and package the workspace as an export request. `write_png` and
 * `write_solid_png` make the inputs, and `import_file` adds each one to the document with its tile
 * set. `build_layout` must run after the imports, because `OutputJob` copies the tile sets and
 * points its request at the current layout slices.
 */
#include "output_document.h"

#include <SDL3_image/SDL_image.h>

void write_png(const std::string &path, uint32_t width, uint32_t height, const PixelPainter &paint) {
    SDL_Surface *surface = SDL_CreateSurface(int(width), int(height), SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(surface, nullptr) << SDL_GetError();
    for (uint32_t y = 0; y < height; ++y) {
        // Rows are stepped by pitch, which can exceed four bytes times the width.
        auto *row = static_cast<uint8_t *>(surface->pixels) + size_t(y) * size_t(surface->pitch);
        for (uint32_t x = 0; x < width; ++x) {
            const Rgba colour = paint(x, y);
            uint8_t *pixel = row + 4 * size_t(x);
            // RGBA32 stores bytes as r, g, b, a in memory on every platform, so they are written
            // straight through.
            pixel[0] = colour.r;
            pixel[1] = colour.g;
            pixel[2] = colour.b;
            pixel[3] = colour.a;
        }
    }
    EXPECT_TRUE(IMG_SavePNG(surface, path.c_str())) << SDL_GetError();
    SDL_DestroySurface(surface);
}

void write_solid_png(const std::string &path, uint32_t width, uint32_t height, Rgba colour) {
    write_png(path, width, height, [colour](uint32_t, uint32_t) { return colour; });
}

void import_file(App *app, const std::string &path) {
    kestro_image_info info{};
    SDL_Surface *surface = nullptr;
    ASSERT_EQ(app_decode_image(path.c_str(), &info, &surface), KESTRO_STATUS_OK) << path;
    const kestro_status status = app_commit_decoded_image(app, path.c_str(), &info, surface);
    // The decoded surface is freed whether or not the commit succeeded.
    SDL_DestroySurface(surface);
    ASSERT_EQ(status, KESTRO_STATUS_OK) << path;
}

void build_layout(App *app) {
    // The old layout is freed before a new one is built into the same place.
    kestro_layout_destroy(&app->workspace.layout);
    ASSERT_EQ(
        kestro_layout_build(app->workspace.document, &app->workspace.layout_options, &app->workspace.layout),
        KESTRO_STATUS_OK);
    app->workspace.layout_ready = true;
}

OutputJob::OutputJob(App *app, uint64_t columns, float margin, int32_t page_numbers, int32_t for_print,
                     kestro_pdf_encoding encoding) {
    // One source per tile set, in tile-set order, copying path, width and height.
    for (uint64_t i = 0; i < app->workspace.tile_set_count; ++i)
        sources.push_back({app->workspace.tile_sets[i].path, app->workspace.tile_sets[i].width,
                           app->workspace.tile_sets[i].height});
    // The request points into `sources` and into the workspace layout, which is why the job cannot
    // be copied and the layout must not be rebuilt while the job is in use.
    request = app_export_request{.slices = app->workspace.layout.slices,
                                 .slice_count = app->workspace.layout.slice_count,
                                 .sources = sources.data(),
                                 .source_count = sources.size(),
                                 .columns = columns,
                                 .margin = margin,
                                 .page_number_mode = page_numbers,
                                 .for_print = for_print,
                                 .encoding = encoding,
                                 .font = app->view.ui_font,
                                 .progress = nullptr,
                                 .progress_user = nullptr,
                                 .decoded = nullptr,
                                 .keep_existing = 0,
                                 .identities = nullptr};
    // The context holds the address of `request`, so it would dangle if the job were moved.
    context = app_pdf_context{&request, {}};
}
