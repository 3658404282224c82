// Decoding a WebP held in memory with libwebp: a still image, or the first
// frame of an animation.
#pragma once

#include <SDL3/SDL.h>

#include "kestro.h"

// Decodes the WebP in `data` into an RGBA surface (APP_DECODED_FORMAT),
// provided its canvas is exactly the size the probe found in `info`; of an
// animation, the first frame as it shows on the canvas. KESTRO_STATUS_TRUNCATED
// when the data ends before the image does, KESTRO_STATUS_CORRUPT_IMAGE when
// it is damaged or of another size, KESTRO_STATUS_OUT_OF_MEMORY when memory
// runs out, KESTRO_STATUS_CANCELED when `cancel` (may be null) becomes
// non-zero, KESTRO_STATUS_INVALID_ARGUMENT for missing arguments.
kestro_status app_decode_webp(const uint8_t *data, size_t size, const kestro_image_info *info,
                              const SDL_AtomicInt *cancel, SDL_Surface **out_surface);
