// Decoding the first frame of a GIF without the image library's decoder.
#pragma once

#include <SDL3/SDL.h>

#include "kestro.h"

// Decodes the first frame of the GIF read from `stream` into an RGBA surface
// (SDL_PIXELFORMAT_ABGR8888), provided that frame is exactly the size the
// probe found in `info`. Status 5 for a file without such a frame, 2 when the
// surface cannot be allocated, 9 when the file ends inside the frame's data,
// 1 for missing arguments. A frame whose codes end early in a complete file is
// returned with the rest in its first colour.
kestro_status app_decode_gif_frame(SDL_IOStream *stream, const kestro_image_info *info,
                                   SDL_Surface **out_surface);
