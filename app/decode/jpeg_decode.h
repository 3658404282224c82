// Decoding a JPEG held in memory with libjpeg-turbo.
#pragma once

#include <SDL3/SDL.h>

#include "kestro.h"

// Decodes the JPEG in `data` into an RGBA surface (APP_DECODED_FORMAT),
// provided it is exactly the size the probe found in `info`. CMYK and YCCK
// files are converted with the Adobe rule: inverted ink when the file carries
// Adobe's marker, plain ink otherwise. KESTRO_STATUS_TRUNCATED when the data
// ends before the image does, KESTRO_STATUS_CORRUPT_IMAGE when it is damaged
// or of another size, KESTRO_STATUS_OUT_OF_MEMORY when memory runs out,
// KESTRO_STATUS_CANCELED when `cancel` (may be null) becomes non-zero,
// KESTRO_STATUS_INVALID_ARGUMENT for missing arguments.
kestro_status app_decode_jpeg(const uint8_t *data, size_t size, const kestro_image_info *info,
                              const SDL_AtomicInt *cancel, SDL_Surface **out_surface);
