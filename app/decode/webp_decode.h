// Decoding a WebP held in memory with libwebp: a still image, or the first
// frame of an animation.
#pragma once

#include <SDL3/SDL.h>

#include "kestro.h"

// Decodes the WebP in `data` into an RGBA surface (SDL_PIXELFORMAT_ABGR8888),
// provided its canvas is exactly the size the probe found in `info`; of an
// animation, the first frame as it shows on the canvas. Status 9 when the data
// ends before the image does, 5 when it is damaged or of another size, 2 when
// memory runs out, 12 when `cancel` (may be null) becomes non-zero, 1 for
// missing arguments.
kestro_status app_decode_webp(const uint8_t *data, size_t size, const kestro_image_info *info,
                              const SDL_AtomicInt *cancel, SDL_Surface **out_surface);
