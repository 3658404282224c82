/*
 * Builds a preview document by hand: each banded image becomes a document source and a matching
 * tile set of textures, uploaded in horizontal strips. `add_banded_image` keeps source indices and
 * tile-set indices equal, and `show_preview` then builds the layout over them.
 * `release_banded_images` frees everything the tile sets own and leaves the record empty.
 */
#include "preview_document.h"

#include <string>

namespace {

// Bands stack from the top: {30 rows red, 10 rows white} gives a 40-row image, red on rows 0 to
// 29.
SDL_Surface *paint_bands(uint32_t width, std::span<const Band> bands) {
    uint32_t height = 0;
    for (const Band &band : bands)
        height += band.rows;
    SDL_Surface *surface = SDL_CreateSurface(int(width), int(height), SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr) return nullptr;
    int top = 0;
    for (const Band &band : bands) {
        const SDL_Rect rows{0, top, int(width), int(band.rows)};
        const Uint32 pixel =
            SDL_MapSurfaceRGBA(surface, band.colour.r, band.colour.g, band.colour.b, band.colour.a);
        SDL_FillSurfaceRect(surface, &rows, pixel);
        top += int(band.rows);
    }
    return surface;
}

bool grow_tile_sets(App *app) {
    // The array grows by exactly one entry per image; if growing fails, the old array stays in
    // place.
    const uint64_t capacity = app->workspace.tile_set_count + 1;
    void *grown = SDL_realloc(app->workspace.tile_sets, capacity * sizeof(app_tile_set));
    if (grown == nullptr) return false;
    app->workspace.tile_sets = static_cast<app_tile_set *>(grown);
    app->workspace.tile_set_capacity = capacity;
    return true;
}

}  // namespace

void add_banded_image(App *app, uint32_t width, std::span<const Band> bands, uint32_t tile_rows) {
    SDL_Surface *surface = paint_bands(width, bands);
    ASSERT_NE(surface, nullptr) << SDL_GetError();
    const uint32_t height = uint32_t(surface->h);
    // The path is only a name; no file is written there.
    const std::string path = "/images/" + std::to_string(app->workspace.tile_set_count) + ".png";
    const kestro_source_info info{path.c_str(), width, height};
    size_t index = 0;
    ASSERT_EQ(kestro_document_add_source(app->workspace.document, &info, &index), KESTRO_STATUS_OK);
    // Source and tile set must share an index for the layout to find each image's textures.
    ASSERT_EQ(index, app->workspace.tile_set_count);
    ASSERT_TRUE(grow_tile_sets(app));

    app_tile_set &set = app->workspace.tile_sets[app->workspace.tile_set_count];
    set = app_tile_set{SDL_strdup(path.c_str()),        nullptr, 0, width, height,
                       ++app->workspace.next_source_id, {}};
    // The tile count rounds up: 250 rows in strips of 100 makes 3 tiles of 100, 100 and 50 rows.
    const size_t count = (height + tile_rows - 1) / tile_rows;
    set.tiles = static_cast<app_tile *>(SDL_calloc(count, sizeof(app_tile)));
    ASSERT_NE(set.tiles, nullptr);
    // The set is counted before its tiles are made, so if an assert returns early,
    // `release_banded_images` still frees what was made.
    ++app->workspace.tile_set_count;
    for (uint32_t y = 0; y < height; y += tile_rows) {
        const uint32_t rows = SDL_min(tile_rows, height - y);
        // The view shares the big surface's pixels, starting at row `y`, without copying them.
        SDL_Surface *view = SDL_CreateSurfaceFrom(
            int(width), int(rows), surface->format,
            static_cast<Uint8 *>(surface->pixels) + size_t(y) * surface->pitch, surface->pitch);
        ASSERT_NE(view, nullptr) << SDL_GetError();
        SDL_Texture *texture = SDL_CreateTextureFromSurface(app->view.renderer, view);
        // The texture holds its own copy of the pixels, so the view can go at once.
        SDL_DestroySurface(view);
        ASSERT_NE(texture, nullptr) << SDL_GetError();
        SDL_SetTextureScaleMode(texture, SDL_SCALEMODE_LINEAR);
        set.tiles[set.tile_count++] = app_tile{texture, y, rows, 0, width};
    }
    SDL_DestroySurface(surface);
}

void show_preview(App *app) {
    // The same build as `build_layout`: the old layout is freed first.
    kestro_layout_destroy(&app->workspace.layout);
    ASSERT_EQ(
        kestro_layout_build(app->workspace.document, &app->workspace.layout_options, &app->workspace.layout),
        KESTRO_STATUS_OK);
    app->workspace.layout_ready = true;
}

void release_banded_images(App *app) {
    for (uint64_t i = 0; i < app->workspace.tile_set_count; ++i) {
        app_tile_set &set = app->workspace.tile_sets[i];
        for (size_t t = 0; t < set.tile_count; ++t)
            SDL_DestroyTexture(set.tiles[t].texture);
        SDL_free(set.tiles);
        SDL_free(set.path);
    }
    SDL_free(app->workspace.tile_sets);
    app->workspace.tile_sets = nullptr;
    // Counts and pointer are reset, so a second call frees nothing twice.
    app->workspace.tile_set_count = 0;
    app->workspace.tile_set_capacity = 0;
}
