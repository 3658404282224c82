// Decoding a PNG file straight into RGBA with libpng.
#pragma once

#include <SDL3/SDL.h>

#include "kestro.h"

// Decodes the PNG read from `stream` into an RGBA surface
// (APP_DECODED_FORMAT) in one pass: palettes, grey levels, 16-bit
// samples and transparency chunks are expanded row by row as libpng reads
// them, so no second, converted copy of a long capture is ever made.
// KESTRO_STATUS_CORRUPT_IMAGE when the file is not a PNG of exactly the size
// the probe found in `info`, or its data is damaged;
// KESTRO_STATUS_OUT_OF_MEMORY when the surface cannot be allocated;
// KESTRO_STATUS_CANCELED soon after `cancel` (may be null) becomes non-zero;
// KESTRO_STATUS_INVALID_ARGUMENT for missing arguments.
kestro_status app_decode_png(SDL_IOStream *stream, const kestro_image_info *info, const SDL_AtomicInt *cancel,
                             SDL_Surface **out_surface);

// Where a band-by-band decode hands its rows: `deliver` takes each band, an
// RGBA surface of rows first_row .. first_row + band->h - 1, and owns it from
// then on; it answers false to stop the decode. Bands are at most `band_rows`
// high and never cross a multiple of `span_rows`.
struct app_png_bands {
    uint32_t band_rows;
    uint32_t span_rows;
    bool (*deliver)(void *context, SDL_Surface *band, uint32_t first_row);
    void *context;
    const SDL_AtomicInt
        *cancel;  // may be null: the decode stops with KESTRO_STATUS_CANCELED soon after it is raised
};

// Decodes the PNG band by band, top to bottom, so that the whole decoded
// image never exists at once; the statuses are those of app_decode_png. The
// usual long capture (8-bit RGB or RGBA, no transparency key) takes the fast
// path, every other kind libpng's transformations row by row.
// KESTRO_STATUS_UNSUPPORTED_FORMAT, with nothing delivered, for an interlaced
// PNG, whose last pass touches every row (decode it whole with
// app_decode_png); KESTRO_STATUS_IO_ERROR when `deliver` stopped the decode. A damaged image can fail after
// some bands were taken.
kestro_status app_decode_png_bands(SDL_IOStream *stream, const kestro_image_info *info,
                                   const app_png_bands *out);
