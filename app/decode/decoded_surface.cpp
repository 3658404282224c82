#include "decoded_surface.h"

#include "source_file.h"

namespace {

constexpr size_t kBytesPerPixel = 4;
// About ten milliseconds of page faults on this kind of machine.
constexpr size_t kPreparePiece = size_t{8} << 20;
constexpr const char *kPixelsProperty = "tolvane.decoded.pixels";

void SDLCALL free_pixels(void * /*user*/, void *pixels) {
    SDL_free(pixels);
}

}  // namespace

SDL_Surface *app_create_decoded_surface(uint32_t width, uint32_t height) {
    size_t pitch = 0, size = 0;
    if (width == 0 || height == 0 || width > SDL_MAX_SINT32 / kBytesPerPixel || height > SDL_MAX_SINT32 ||
        __builtin_mul_overflow(size_t{width}, kBytesPerPixel, &pitch) ||
        __builtin_mul_overflow(pitch, size_t{height}, &size))
        return nullptr;
    // Large blocks come straight from the system, which provides each page only when it is first written.
    void *pixels = SDL_malloc(size);
    if (pixels == nullptr) return nullptr;
    SDL_Surface *surface = SDL_CreateSurfaceFrom(static_cast<int>(width), static_cast<int>(height),
                                                 APP_DECODED_FORMAT, pixels, static_cast<int>(pitch));
    if (surface == nullptr) {
        SDL_free(pixels);
        return nullptr;
    }
    // The surface frees its pixels when it is destroyed, like one SDL allocated;
    // should the property not take, SDL has freed them already.
    if (!SDL_SetPointerPropertyWithCleanup(SDL_GetSurfaceProperties(surface), kPixelsProperty, pixels,
                                           free_pixels, nullptr)) {
        SDL_DestroySurface(surface);
        return nullptr;
    }
    return surface;
}

bool app_prepare_memory(uint8_t *data, size_t size, const SDL_AtomicInt *cancel) {
    for (size_t done = 0; done < size; done += kPreparePiece) {
        if (app_cancel_requested(cancel)) return false;
        SDL_memset(data + done, 0, SDL_min(kPreparePiece, size - done));
    }
    return !app_cancel_requested(cancel);
}
