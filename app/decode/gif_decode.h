// Decoding the first frame of a GIF without the image library's decoder.
#pragma once

#include <SDL3/SDL.h>

#include "kestro.h"

// Decodes the first frame of the GIF read from `stream` into an RGBA surface
// (APP_DECODED_FORMAT), provided that frame is exactly the size the
// probe found in `info`. KESTRO_STATUS_CORRUPT_IMAGE for a file without such
// a frame, KESTRO_STATUS_OUT_OF_MEMORY when the surface cannot be allocated,
// KESTRO_STATUS_TRUNCATED when the file ends inside the frame's data,
// KESTRO_STATUS_INVALID_ARGUMENT for missing arguments. A frame whose codes end early in a complete file is
// returned with the rest in its first colour.
kestro_status app_decode_gif_frame(SDL_IOStream *stream, const kestro_image_info *info,
                                   SDL_Surface **out_surface);
