// Surfaces that decoders fill. Their pixels are not cleared first: a decoder
// writes every one, and clearing the surface of a long capture (close to a
// gigabyte) would take a second that no cancel could cut short.
#pragma once

#include <SDL3/SDL.h>

// The pixel format of every decoded surface. On the little-endian targets
// this is RGBA32: bytes R, G, B, A in memory, the order libwebp's RGBA output
// writes.
inline constexpr SDL_PixelFormat APP_DECODED_FORMAT = SDL_PIXELFORMAT_ABGR8888;

// The system's large page, on which big blocks of pixels are laid where it has them.
inline constexpr size_t APP_LARGE_PAGE_SIZE = size_t{2} << 20;

// An RGBA surface (APP_DECODED_FORMAT) of packed rows whose pixels hold
// whatever the system handed over. Null when memory runs out or the size is
// zero or too large; destroy it with SDL_DestroySurface.
SDL_Surface *app_create_decoded_surface(uint32_t width, uint32_t height);

// Writes over `size` bytes at `data` a few megabytes at a time, so that the
// system's work of providing fresh memory is done here, where `cancel` (may
// be null) is looked at, and not inside one long call that cannot stop.
// False when canceled.
bool app_prepare_memory(uint8_t *data, size_t size, const SDL_AtomicInt *cancel);
