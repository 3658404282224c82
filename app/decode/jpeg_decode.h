// Decoding a JPEG held in memory with libjpeg-turbo.
#pragma once

#include <SDL3/SDL.h>

#include "kestro.h"

// Decodes the JPEG in `data` into an RGBA surface (SDL_PIXELFORMAT_ABGR8888),
// provided it is exactly the size the probe found in `info`. CMYK and YCCK
// files are converted with the Adobe rule: inverted ink when the file carries
// Adobe's marker, plain ink otherwise. Status 9 when the data ends before the
// image does, 5 when it is damaged or of another size, 2 when memory runs
// out, 12 when `cancel` (may be null) becomes non-zero, 1 for missing
// arguments.
kestro_status app_decode_jpeg(const uint8_t *data, size_t size, const kestro_image_info *info,
                              const SDL_AtomicInt *cancel, SDL_Surface **out_surface);
