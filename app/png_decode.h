// Decoding a PNG file straight into RGBA with libpng.
#pragma once

#include <SDL3/SDL.h>

#include "kestro.h"

// Decodes the PNG read from `stream` into an RGBA surface
// (SDL_PIXELFORMAT_ABGR8888) in one pass: palettes, grey levels, 16-bit
// samples and transparency chunks are expanded row by row as libpng reads
// them, so no second, converted copy of a long capture is ever made. Status 5
// when the file is not a PNG of exactly the size the probe found in `info`, or
// its data is damaged; 2 when the surface cannot be allocated; 1 for missing
// arguments.
kestro_status app_decode_png(SDL_IOStream *stream, const kestro_image_info *info, SDL_Surface **out_surface);
