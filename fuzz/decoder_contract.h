// The contract every decoder keeps, checked after each fuzzed run: success
// hands out an RGBA surface of exactly the probed size, failure hands out
// nothing. Traps on a breach so the fuzzer keeps the input; frees the surface.
#pragma once

#include <SDL3/SDL.h>

#include "kestro.h"

inline void check_decoded_surface(kestro_status status, SDL_Surface *surface, const kestro_image_info &info) {
    if (status != KESTRO_STATUS_OK) {
        if (surface != nullptr) __builtin_trap();
        return;
    }
    if (surface == nullptr || surface->format != SDL_PIXELFORMAT_ABGR8888) __builtin_trap();
    if (static_cast<uint32_t>(surface->w) != info.width || static_cast<uint32_t>(surface->h) != info.height)
        __builtin_trap();
    SDL_DestroySurface(surface);
}
