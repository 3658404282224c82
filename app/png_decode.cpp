// PNG decoding with libpng's own transformations into the application's RGBA
// layout. The image library's loader hands back RGB for the typical browser
// capture, and converting that takes as long as decoding it and needs both
// copies at once; asking libpng for RGBA rows avoids both.
#include "png_decode.h"

#include <png.h>

#include <csetjmp>

namespace {

constexpr SDL_PixelFormat kDecodedFormat = SDL_PIXELFORMAT_ABGR8888;

void SDLCALL read_from_stream(png_structp png, png_bytep data, size_t length) {
    auto *stream = static_cast<SDL_IOStream *>(png_get_io_ptr(png));
    if (SDL_ReadIO(stream, data, length) != length) png_error(png, "truncated");
}

// libpng reports through longjmp; nothing is printed.
void SDLCALL ignore_message(png_structp, png_const_charp) {}

[[noreturn]] void SDLCALL stop_decoding(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

// Everything the decode allocates, released in one place whichever way it ends.
struct png_decode_state {
    png_structp png = nullptr;
    png_infop info = nullptr;
    SDL_Surface *surface = nullptr;
    png_bytep *rows = nullptr;
    kestro_status failure = KESTRO_STATUS_CORRUPT_IMAGE;
};

void release(png_decode_state *state) {
    png_destroy_read_struct(&state->png, &state->info, nullptr);
    SDL_free(state->rows);
    state->rows = nullptr;
    SDL_DestroySurface(state->surface);
    state->surface = nullptr;
}

// Expands every colour type and depth to 8-bit R, G, B, A.
void request_rgba_rows(png_structp png, png_infop info) {
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
}

// Runs between setjmp and the last possible longjmp; it touches only `state`,
// which lives outside this frame.
bool decode_rows(png_decode_state *state, const kestro_image_info &expected) {
    png_structp png = state->png;
    png_infop info = state->info;
    png_read_info(png, info);
    if (png_get_image_width(png, info) != expected.width ||
        png_get_image_height(png, info) != expected.height)
        return false;
    request_rgba_rows(png, info);
    if (png_get_rowbytes(png, info) != size_t{expected.width} * 4) return false;
    state->surface = SDL_CreateSurface(static_cast<int>(expected.width), static_cast<int>(expected.height),
                                       kDecodedFormat);
    state->rows = static_cast<png_bytep *>(SDL_malloc(size_t{expected.height} * sizeof(png_bytep)));
    if (state->surface == nullptr || state->rows == nullptr || state->surface->pitch <= 0) {
        state->failure = KESTRO_STATUS_OUT_OF_MEMORY;
        return false;
    }
    auto *pixels = static_cast<png_bytep>(state->surface->pixels);
    for (uint32_t y = 0; y < expected.height; ++y)
        state->rows[y] = pixels + size_t{y} * static_cast<size_t>(state->surface->pitch);
    png_read_image(png, state->rows);
    return true;
}

}  // namespace

kestro_status app_decode_png(SDL_IOStream *stream, const kestro_image_info *info, SDL_Surface **out_surface) {
    if (out_surface != nullptr) *out_surface = nullptr;
    if (stream == nullptr || info == nullptr || out_surface == nullptr || info->width == 0 ||
        info->height == 0)
        return KESTRO_STATUS_INVALID_ARGUMENT;
    png_decode_state state;
    state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, stop_decoding, ignore_message);
    if (state.png != nullptr) state.info = png_create_info_struct(state.png);
    if (state.png == nullptr || state.info == nullptr) {
        release(&state);
        return KESTRO_STATUS_OUT_OF_MEMORY;
    }
    // The probe has measured the image already; libpng's own limits stay in place for everything else.
    png_set_read_fn(state.png, stream, read_from_stream);
    bool decoded = false;
    if (setjmp(png_jmpbuf(state.png)) == 0) decoded = decode_rows(&state, *info);
    if (!decoded) {
        const kestro_status failure = state.failure;
        release(&state);
        return failure;
    }
    *out_surface = state.surface;
    state.surface = nullptr;
    release(&state);
    return KESTRO_STATUS_OK;
}
