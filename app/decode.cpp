// Decoding an image file into an RGBA surface: the header is probed first and
// its size held to fixed limits and to the memory budget, so that no decoder
// ever starts on an image this machine cannot hold. WebP goes to libwebp,
// GIF and PNG to our own readers, the rest to the image library.
#include <SDL3_image/SDL_image.h>
#include <webp/decode.h>

#include <memory>

#include "app.h"
#include "gif_decode.h"
#include "png_decode.h"

namespace {

// On the little-endian targets this is RGBA32: bytes R, G, B, A in memory,
// the order libwebp's RGBA output writes.
constexpr SDL_PixelFormat kDecodedFormat = SDL_PIXELFORMAT_ABGR8888;

constexpr uint64_t kWidthLimit = uint64_t{1} << 29;
constexpr uint64_t kHeightLimit = uint64_t{1} << 31;
constexpr uint64_t kReservedBytesPerPixel = 12;
constexpr uint64_t kBytesPerMebibyte = 1048576;

struct surface_deleter {
    void operator()(SDL_Surface *surface) const { SDL_DestroySurface(surface); }
};
using surface_ptr = std::unique_ptr<SDL_Surface, surface_deleter>;

struct sdl_deleter {
    void operator()(void *memory) const { SDL_free(memory); }
};
using sdl_bytes = std::unique_ptr<uint8_t, sdl_deleter>;

uint64_t pixel_count(const kestro_image_info &info) {
    return uint64_t{info.width} * info.height;
}

bool within_size_limits(const kestro_image_info &info) {
    uint64_t reserved_bytes = 0;
    return info.width < kWidthLimit && info.height < kHeightLimit &&
           !__builtin_mul_overflow(pixel_count(info), kReservedBytesPerPixel, &reserved_bytes);
}

uint64_t total_ram_bytes() {
    const int mebibytes = SDL_GetSystemRAM();
    return mebibytes > 0 ? static_cast<uint64_t>(mebibytes) * kBytesPerMebibyte : 0;
}

kestro_status check_memory_budget(const kestro_image_info &info) {
    const uint64_t pixels = pixel_count(info);
    const uint64_t budget = kestro_image_pixel_budget(total_ram_bytes(), kestro_available_memory_bytes());
    if (pixels <= budget) return KESTRO_STATUS_OK;
    SDL_Log("Image memory budget exceeded: %llu pixels, budget %llu", static_cast<unsigned long long>(pixels),
            static_cast<unsigned long long>(budget));
    return KESTRO_STATUS_OUT_OF_MEMORY;
}

bool webp_size_matches(const sdl_bytes &data, size_t size, const kestro_image_info &info) {
    int width = 0;
    int height = 0;
    return WebPGetInfo(data.get(), size, &width, &height) != 0 && width > 0 && height > 0 &&
           static_cast<uint32_t>(width) == info.width && static_cast<uint32_t>(height) == info.height;
}

kestro_status decode_webp(const char *path, const kestro_image_info &info, surface_ptr *out_surface) {
    size_t size = 0;
    const sdl_bytes data(static_cast<uint8_t *>(SDL_LoadFile(path, &size)));
    if (data == nullptr) return KESTRO_STATUS_IO_ERROR;
    if (!webp_size_matches(data, size, info)) return KESTRO_STATUS_CORRUPT_IMAGE;
    surface_ptr surface(
        SDL_CreateSurface(static_cast<int>(info.width), static_cast<int>(info.height), kDecodedFormat));
    if (surface == nullptr) return KESTRO_STATUS_OUT_OF_MEMORY;
    if (surface->pitch <= 0 || surface->h <= 0) return KESTRO_STATUS_TOO_LARGE;
    const size_t buffer_size = static_cast<size_t>(surface->pitch) * static_cast<size_t>(surface->h);
    if (WebPDecodeRGBAInto(data.get(), size, static_cast<uint8_t *>(surface->pixels), buffer_size,
                           surface->pitch) == nullptr) {
        return KESTRO_STATUS_CORRUPT_IMAGE;
    }
    *out_surface = std::move(surface);
    return KESTRO_STATUS_OK;
}

using image_loader = SDL_Surface *(SDLCALL *)(SDL_IOStream *);

// The loader of the format the header showed. A generic load would pick its
// decoder by its own sniffing and could hand the file to another one (a
// "JPEG" with "<svg" in its first bytes is rasterised as SVG at whatever size
// it declares), which the size limits and budget above never saw.
image_loader loader_for(uint32_t format) {
    switch (format) {
        case KESTRO_IMAGE_FORMAT_JPEG:
            return IMG_LoadJPG_IO;
        case KESTRO_IMAGE_FORMAT_BMP:
            return IMG_LoadBMP_IO;
        default:
            return nullptr;
    }
}

struct stream_closer {
    void operator()(SDL_IOStream *stream) const { SDL_CloseIO(stream); }
};
using stream_ptr = std::unique_ptr<SDL_IOStream, stream_closer>;

// Our own readers, which check the frame against the probed size themselves.
using own_reader = kestro_status (*)(SDL_IOStream *, const kestro_image_info *, SDL_Surface **);

kestro_status decode_with_own_reader(own_reader read, SDL_IOStream *stream, const kestro_image_info &info,
                                     surface_ptr *out_surface) {
    SDL_Surface *surface = nullptr;
    const kestro_status status = read(stream, &info, &surface);
    out_surface->reset(surface);
    return status;
}

kestro_status decode_with_image_library(SDL_IOStream *stream, uint32_t format, surface_ptr *out_surface) {
    const image_loader load = loader_for(format);
    surface_ptr surface(load != nullptr ? load(stream) : nullptr);
    if (surface == nullptr) return KESTRO_STATUS_CORRUPT_IMAGE;
    if (surface->format != kDecodedFormat) {
        surface_ptr converted(SDL_ConvertSurface(surface.get(), kDecodedFormat));
        if (converted == nullptr) return KESTRO_STATUS_OUT_OF_MEMORY;
        surface = std::move(converted);
    }
    *out_surface = std::move(surface);
    return KESTRO_STATUS_OK;
}

kestro_status decode_from_file(const char *path, const kestro_image_info &info, surface_ptr *out_surface) {
    const stream_ptr stream(SDL_IOFromFile(path, "rb"));
    if (stream == nullptr) return KESTRO_STATUS_CORRUPT_IMAGE;
    if (info.format == KESTRO_IMAGE_FORMAT_GIF)
        return decode_with_own_reader(app_decode_gif_frame, stream.get(), info, out_surface);
    if (info.format == KESTRO_IMAGE_FORMAT_PNG)
        return decode_with_own_reader(app_decode_png, stream.get(), info, out_surface);
    return decode_with_image_library(stream.get(), info.format, out_surface);
}

bool has_probed_size(const SDL_Surface &surface, const kestro_image_info &info) {
    return surface.w > 0 && surface.h > 0 && static_cast<uint32_t>(surface.w) == info.width &&
           static_cast<uint32_t>(surface.h) == info.height;
}

}  // namespace

kestro_status app_decode_image(const char *path, kestro_image_info *out_info, SDL_Surface **out_surface) {
    if (out_surface != nullptr) *out_surface = nullptr;
    if (out_info != nullptr) *out_info = kestro_image_info{};
    if (path == nullptr || out_info == nullptr || out_surface == nullptr)
        return KESTRO_STATUS_INVALID_ARGUMENT;

    kestro_image_info info{};
    if (kestro_status status = app_check_image(path, &info); status != KESTRO_STATUS_OK) return status;

    surface_ptr surface;
    const kestro_status status = info.format == KESTRO_IMAGE_FORMAT_WEBP
                                     ? decode_webp(path, info, &surface)
                                     : decode_from_file(path, info, &surface);
    if (status != KESTRO_STATUS_OK) return status;
    if (!has_probed_size(*surface, info)) return KESTRO_STATUS_CORRUPT_IMAGE;

    *out_info = info;
    *out_surface = surface.release();
    return KESTRO_STATUS_OK;
}

kestro_status app_check_image(const char *path, kestro_image_info *out_info) {
    if (out_info != nullptr) *out_info = kestro_image_info{};
    if (path == nullptr || out_info == nullptr) return KESTRO_STATUS_INVALID_ARGUMENT;
    kestro_image_info info{};
    if (kestro_status status = kestro_image_probe_file(path, &info); status != KESTRO_STATUS_OK)
        return status;
    if (!within_size_limits(info)) return KESTRO_STATUS_TOO_LARGE;
    if (kestro_status status = check_memory_budget(info); status != KESTRO_STATUS_OK) return status;
    *out_info = info;
    return KESTRO_STATUS_OK;
}
