// Decoding an image file into an RGBA surface: the header is probed first and
// its size held to fixed limits and to the memory budget, so that no decoder
// ever starts on an image this machine cannot hold.
#include <SDL3_image/SDL_image.h>
#include <webp/decode.h>

#include <memory>

#include "app.h"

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
        case KESTRO_IMAGE_FORMAT_PNG:
            return IMG_LoadPNG_IO;
        case KESTRO_IMAGE_FORMAT_JPEG:
            return IMG_LoadJPG_IO;
        case KESTRO_IMAGE_FORMAT_GIF:
            return IMG_LoadGIF_IO;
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

bool read_bytes(SDL_IOStream *stream, void *buffer, size_t size) {
    return SDL_ReadIO(stream, buffer, size) == size;
}

bool skip_bytes(SDL_IOStream *stream, size_t size) {
    uint8_t scratch[256];
    for (size_t left = size; left > 0;) {
        const size_t step = left < sizeof scratch ? left : sizeof scratch;
        if (!read_bytes(stream, scratch, step)) return false;
        left -= step;
    }
    return true;
}

// One length-prefixed data sub-block; the length of it, or -1 at the end of the file.
int skip_sub_block(SDL_IOStream *stream) {
    uint8_t length = 0;
    if (!read_bytes(stream, &length, 1) || !skip_bytes(stream, length)) return -1;
    return length;
}

bool skip_extension(SDL_IOStream *stream) {
    uint8_t label = 0;
    if (!read_bytes(stream, &label, 1)) return false;
    constexpr uint8_t kGraphicControl = 0xF9;
    // The decoder takes a graphic control block whole, even an empty one, before
    // it looks for the terminator.
    if (label == kGraphicControl) skip_sub_block(stream);
    int length = 0;
    while ((length = skip_sub_block(stream)) > 0) {
    }
    return length == 0;
}

// SDL_image decodes a GIF's first frame at the frame's own size, which the
// header probe never sees: a few bytes can put a 65535 x 65535 frame on a
// 1 x 1 screen. This walks the blocks the decoder walks, up to the frame it
// will allocate, so that frame's size is known before any pixel memory is taken.
bool find_first_gif_frame(SDL_IOStream *stream, uint32_t *out_width, uint32_t *out_height) {
    constexpr uint8_t kExtension = '!', kImage = ',', kTrailer = ';';
    constexpr uint8_t kHasPalette = 0x80;
    constexpr uint8_t kLargestCodeSize = 12;
    uint8_t header[13];
    if (!read_bytes(stream, header, sizeof header)) return false;
    if ((header[10] & kHasPalette) != 0 && !skip_bytes(stream, 3u * (2u << (header[10] & 7)))) return false;
    for (;;) {
        uint8_t introducer = 0;
        if (!read_bytes(stream, &introducer, 1) || introducer == kTrailer) return false;
        if (introducer == kExtension) {
            if (!skip_extension(stream)) return false;
            continue;
        }
        if (introducer != kImage) continue;  // the decoder steps over stray bytes
        uint8_t descriptor[9];
        uint8_t code_size = 0;
        if (!read_bytes(stream, descriptor, sizeof descriptor)) return false;
        if ((descriptor[8] & kHasPalette) != 0 && !skip_bytes(stream, 3u * (2u << (descriptor[8] & 7))))
            return false;
        if (!read_bytes(stream, &code_size, 1)) return false;
        if (code_size > kLargestCodeSize) continue;  // given up before allocating; the search goes on
        *out_width = descriptor[4] | uint32_t{descriptor[5]} << 8;
        *out_height = descriptor[6] | uint32_t{descriptor[7]} << 8;
        return true;
    }
}

bool gif_frame_has_probed_size(SDL_IOStream *stream, const kestro_image_info &info) {
    uint32_t width = 0;
    uint32_t height = 0;
    const bool found = find_first_gif_frame(stream, &width, &height);
    return SDL_SeekIO(stream, 0, SDL_IO_SEEK_SET) == 0 && found && width == info.width &&
           height == info.height;
}

kestro_status decode_with_sdl_image(const char *path, const kestro_image_info &info,
                                    surface_ptr *out_surface) {
    const image_loader load = loader_for(info.format);
    const stream_ptr stream(load != nullptr ? SDL_IOFromFile(path, "rb") : nullptr);
    if (stream == nullptr) return KESTRO_STATUS_CORRUPT_IMAGE;
    if (info.format == KESTRO_IMAGE_FORMAT_GIF && !gif_frame_has_probed_size(stream.get(), info))
        return KESTRO_STATUS_CORRUPT_IMAGE;
    surface_ptr surface(load(stream.get()));
    if (surface == nullptr) return KESTRO_STATUS_CORRUPT_IMAGE;
    if (surface->format != kDecodedFormat) {
        surface_ptr converted(SDL_ConvertSurface(surface.get(), kDecodedFormat));
        if (converted == nullptr) return KESTRO_STATUS_OUT_OF_MEMORY;
        surface = std::move(converted);
    }
    *out_surface = std::move(surface);
    return KESTRO_STATUS_OK;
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
    if (kestro_status status = kestro_image_probe_file(path, &info); status != KESTRO_STATUS_OK)
        return status;
    if (!within_size_limits(info)) return KESTRO_STATUS_TOO_LARGE;
    if (kestro_status status = check_memory_budget(info); status != KESTRO_STATUS_OK) return status;

    surface_ptr surface;
    const kestro_status status = info.format == KESTRO_IMAGE_FORMAT_WEBP
                                     ? decode_webp(path, info, &surface)
                                     : decode_with_sdl_image(path, info, &surface);
    if (status != KESTRO_STATUS_OK) return status;
    if (!has_probed_size(*surface, info)) return KESTRO_STATUS_CORRUPT_IMAGE;

    *out_info = info;
    *out_surface = surface.release();
    return KESTRO_STATUS_OK;
}
