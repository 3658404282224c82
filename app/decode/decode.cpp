// Decoding an image file into an RGBA surface: the file is read once into
// memory, its header probed and its size held to fixed limits, to the memory
// budget and to what the file's length can hold, so that no decoder ever
// starts on an image this machine cannot hold or the file cannot fill. JPEG
// and WebP go to their libraries, GIF and PNG to our own readers, BMP to the
// image library.
#include <SDL3_image/SDL_image.h>

#include <memory>

#include "decode.h"
#include "gif_decode.h"
#include "jpeg_decode.h"
#include "webp_decode.h"

namespace {

constexpr uint64_t kWidthLimit = uint64_t{1} << 29;
constexpr uint64_t kHeightLimit = uint64_t{1} << 31;
constexpr uint64_t kReservedBytesPerPixel = 12;
constexpr uint64_t kBytesPerMebibyte = 1048576;

struct surface_deleter {
    void operator()(SDL_Surface *surface) const { SDL_DestroySurface(surface); }
};
using surface_ptr = std::unique_ptr<SDL_Surface, surface_deleter>;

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
    return pixels <= budget ? KESTRO_STATUS_OK : KESTRO_STATUS_OVER_MEMORY_BUDGET;
}

}  // namespace

void app_image_memory_figures(const kestro_image_info *info, uint64_t *out_needed_mb,
                              uint64_t *out_available_mb) {
    *out_needed_mb = 0;
    *out_available_mb = 0;
    if (info == nullptr) return;
    const uint64_t budget = kestro_image_pixel_budget(total_ram_bytes(), kestro_available_memory_bytes());
    uint64_t needed = 0;
    if (__builtin_mul_overflow(pixel_count(*info), kReservedBytesPerPixel, &needed)) needed = UINT64_MAX;
    *out_needed_mb = needed / kBytesPerMebibyte + (needed % kBytesPerMebibyte != 0 ? 1 : 0);
    *out_available_mb = budget * kReservedBytesPerPixel / kBytesPerMebibyte;
}

namespace {

using image_loader = SDL_Surface *(SDLCALL *)(SDL_IOStream *);

// The loader of the format the header showed. A generic load would pick its
// decoder by its own sniffing and could hand the file to another one (a
// "BMP" with "<svg" in its first bytes is rasterised as SVG at whatever size
// it declares), which the size limits and budget above never saw.
image_loader loader_for(uint32_t format) {
    return format == KESTRO_IMAGE_FORMAT_BMP ? IMG_LoadBMP_IO : nullptr;
}

struct stream_closer {
    void operator()(SDL_IOStream *stream) const { SDL_CloseIO(stream); }
};
using stream_ptr = std::unique_ptr<SDL_IOStream, stream_closer>;

// Our own readers, which check the frame against the probed size themselves.
kestro_status decode_with_own_reader(SDL_IOStream *stream, const kestro_image_info &info,
                                     const SDL_AtomicInt *cancel, surface_ptr *out_surface) {
    SDL_Surface *surface = nullptr;
    const kestro_status status = info.format == KESTRO_IMAGE_FORMAT_PNG
                                     ? app_decode_png(stream, &info, cancel, &surface)
                                     : app_decode_gif_frame(stream, &info, &surface);
    out_surface->reset(surface);
    return status;
}

kestro_status decode_with_image_library(SDL_IOStream *stream, uint32_t format, surface_ptr *out_surface) {
    const image_loader load = loader_for(format);
    surface_ptr surface(load != nullptr ? load(stream) : nullptr);
    if (surface == nullptr) return KESTRO_STATUS_CORRUPT_IMAGE;
    if (surface->format != APP_DECODED_FORMAT) {
        surface_ptr converted(SDL_ConvertSurface(surface.get(), APP_DECODED_FORMAT));
        if (converted == nullptr) return KESTRO_STATUS_OUT_OF_MEMORY;
        surface = std::move(converted);
    }
    *out_surface = std::move(surface);
    return KESTRO_STATUS_OK;
}

// The readers that pull their input through a stream; a reader that failed
// after asking for more than the file holds was refused a truncated file.
kestro_status decode_from_stream(const app_source_bytes &bytes, const kestro_image_info &info,
                                 const SDL_AtomicInt *cancel, surface_ptr *out_surface) {
    const stream_ptr stream(app_cancelable_memory_stream(bytes.data, bytes.size, cancel));
    if (stream == nullptr) return KESTRO_STATUS_OUT_OF_MEMORY;
    kestro_status status = KESTRO_STATUS_OK;
    if (info.format == KESTRO_IMAGE_FORMAT_GIF || info.format == KESTRO_IMAGE_FORMAT_PNG)
        status = decode_with_own_reader(stream.get(), info, cancel, out_surface);
    else
        status = decode_with_image_library(stream.get(), info.format, out_surface);
    if (status == KESTRO_STATUS_CORRUPT_IMAGE && SDL_GetIOStatus(stream.get()) == SDL_IO_STATUS_EOF)
        return KESTRO_STATUS_TRUNCATED;
    return status;
}

kestro_status decode_bytes(const app_source_bytes &bytes, const kestro_image_info &info,
                           const SDL_AtomicInt *cancel, surface_ptr *out_surface) {
    SDL_Surface *surface = nullptr;
    kestro_status status = KESTRO_STATUS_OK;
    if (info.format == KESTRO_IMAGE_FORMAT_JPEG)
        status = app_decode_jpeg(bytes.data, bytes.size, &info, cancel, &surface);
    else if (info.format == KESTRO_IMAGE_FORMAT_WEBP)
        status = app_decode_webp(bytes.data, bytes.size, &info, cancel, &surface);
    else
        return decode_from_stream(bytes, info, cancel, out_surface);
    out_surface->reset(surface);
    return status;
}

kestro_status check_bytes(const app_source_bytes &bytes, kestro_image_info *info) {
    if (kestro_status status = kestro_image_probe_memory(bytes.data, bytes.size, info);
        status != KESTRO_STATUS_OK)
        return status;
    if (!within_size_limits(*info)) return KESTRO_STATUS_TOO_LARGE;
    if (kestro_status status = check_memory_budget(*info); status != KESTRO_STATUS_OK) return status;
    // A header that claims more rows than the file can hold is refused before any pixel is made.
    return kestro_image_check_extent(bytes.data, bytes.size, info);
}

bool has_probed_size(const SDL_Surface &surface, const kestro_image_info &info) {
    return surface.w > 0 && surface.h > 0 && static_cast<uint32_t>(surface.w) == info.width &&
           static_cast<uint32_t>(surface.h) == info.height;
}

}  // namespace

kestro_status app_decode_image(const char *path, kestro_image_info *out_info, SDL_Surface **out_surface) {
    return app_decode_source(path, nullptr, out_info, out_surface, nullptr);
}

kestro_status app_decode_source(const char *path, const SDL_AtomicInt *cancel, kestro_image_info *out_info,
                                SDL_Surface **out_surface, kestro_source_identity *out_identity) {
    if (out_surface != nullptr) *out_surface = nullptr;
    if (out_info != nullptr) *out_info = kestro_image_info{};
    if (out_identity != nullptr) *out_identity = kestro_source_identity{};
    if (path == nullptr || path[0] == '\0' || out_info == nullptr || out_surface == nullptr)
        return KESTRO_STATUS_INVALID_ARGUMENT;

    // The file is opened and read once; every step after this works on the same bytes.
    app_source_bytes bytes{};
    if (kestro_status status = app_source_read(path, cancel, &bytes); status != KESTRO_STATUS_OK)
        return status;
    kestro_image_info info{};
    SDL_Surface *surface = nullptr;
    kestro_status status = check_bytes(bytes, &info);
    if (status == KESTRO_STATUS_OK) status = app_decode_checked_bytes(&bytes, &info, cancel, &surface);
    const kestro_source_identity identity = bytes.identity;
    app_source_bytes_release(&bytes);
    // The size is what a message about the budget needs.
    if (status == KESTRO_STATUS_OVER_MEMORY_BUDGET) *out_info = info;
    if (status != KESTRO_STATUS_OK) return status;

    *out_info = info;
    *out_surface = surface;
    if (out_identity != nullptr) *out_identity = identity;
    return KESTRO_STATUS_OK;
}

kestro_status app_check_image_bytes(const app_source_bytes *bytes, kestro_image_info *out_info) {
    if (out_info != nullptr) *out_info = kestro_image_info{};
    if (bytes == nullptr || out_info == nullptr) return KESTRO_STATUS_INVALID_ARGUMENT;
    kestro_image_info info{};
    if (kestro_status status = check_bytes(*bytes, &info); status != KESTRO_STATUS_OK) return status;
    *out_info = info;
    return KESTRO_STATUS_OK;
}

kestro_status app_decode_checked_bytes(const app_source_bytes *bytes, const kestro_image_info *checked,
                                       const SDL_AtomicInt *cancel, SDL_Surface **out_surface) {
    if (out_surface != nullptr) *out_surface = nullptr;
    if (bytes == nullptr || checked == nullptr || out_surface == nullptr)
        return KESTRO_STATUS_INVALID_ARGUMENT;
    surface_ptr surface;
    const kestro_status status = decode_bytes(*bytes, *checked, cancel, &surface);
    // Whatever a reader made of a canceled read, the run was canceled.
    if (app_cancel_requested(cancel)) return KESTRO_STATUS_CANCELED;
    if (status != KESTRO_STATUS_OK) return status;
    if (!has_probed_size(*surface, *checked)) return KESTRO_STATUS_CORRUPT_IMAGE;
    *out_surface = surface.release();
    return KESTRO_STATUS_OK;
}
