// A preview built by hand: sources in the document, tile sets of real
// textures painted in known colours, and a layout built from them, so that
// tests can read back exactly where each image lands.
#pragma once

#include <span>

#include "app_fixture.h"

// Rows of one colour, from the top of an image down.
struct Band {
    uint32_t rows;
    Rgba colour;
};

// Appends an image `width` pixels wide made of the bands, uploaded as strips
// of at most `tile_rows` rows. Leaves the layout alone.
void add_banded_image(App *app, uint32_t width, std::span<const Band> bands, uint32_t tile_rows);
// Builds the layout from the document and shows the preview.
void show_preview(App *app);
// Frees what add_banded_image made; safe to call on a record without images.
void release_banded_images(App *app);
