// A still WebP is fed to libwebp's incremental decoder a piece at a time, so
// that a cancel takes effect between pieces and data that ends early is told
// apart from damaged data. An animation goes to the demuxing decoder, which
// composes the first frame onto the canvas as a viewer would show it.
#include "webp_decode.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <memory>

#include "decoded_surface.h"
#include "source_file.h"

namespace {

// Small enough that even a well-compressed lossless capture decodes one piece in a few milliseconds.
constexpr size_t kFeedPiece = size_t{64} << 10;
// A RIFF chunk header: a 4-byte tag followed by a 4-byte little-endian length.
constexpr size_t kRiffHeaderSize = 8;

struct surface_deleter {
    void operator()(SDL_Surface *surface) const { SDL_DestroySurface(surface); }
};
using surface_ptr = std::unique_ptr<SDL_Surface, surface_deleter>;

struct incremental_deleter {
    void operator()(WebPIDecoder *decoder) const { WebPIDelete(decoder); }
};
struct animation_deleter {
    void operator()(WebPAnimDecoder *decoder) const { WebPAnimDecoderDelete(decoder); }
};

// Little-endian, as RIFF stores every length.
uint32_t le32_at(const uint8_t *p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The RIFF header and every chunk state their length; data shorter than any
// of them was cut off.
bool chunks_complete(const uint8_t *data, size_t size) {
    // The RIFF length at offset 4 must fit in the data. Chunks start at 12, after the 8-byte
    // header and the 4-byte form type. With size 30, a chunk at 12 of length 9 moves `at` to 12 +
    // 8 + 9 + 1 = 30 and the check passes; a length of 11 fails because 11 > 30 - 12 - 8.
    if (size < kRiffHeaderSize || le32_at(data + 4) > size - kRiffHeaderSize) return false;
    for (size_t at = kRiffHeaderSize + 4; at < size;) {
        if (size - at < kRiffHeaderSize) return false;
        const uint64_t length = le32_at(data + at + 4);
        if (length > size - at - kRiffHeaderSize) return false;
        // Chunks are padded to an even length; the last one's pad byte may be missing.
        at += kRiffHeaderSize + static_cast<size_t>(length) + (length & 1);
    }
    return true;
}

// A non-positive pitch is refused as well, since the still decoder derives its buffer's size from
// the pitch.
kestro_status create_surface(const kestro_image_info &info, surface_ptr *out) {
    out->reset(app_create_decoded_surface(info.width, info.height));
    if (*out == nullptr || (*out)->pitch <= 0) return KESTRO_STATUS_OUT_OF_MEMORY;
    return KESTRO_STATUS_OK;
}

// libwebp writes straight into the surface's pixels as external memory, so no second copy is made.
// WebPIUpdate is given the growing prefix of the data each time, not just the new piece; 150 KiB
// is fed as 64, 128 and 150 KiB. Cancel is checked before each piece. A decoder still suspended
// after all the data means the image was cut short.
kestro_status decode_still(const uint8_t *data, size_t size, const kestro_image_info &info,
                           const SDL_AtomicInt *cancel, surface_ptr *out) {
    surface_ptr surface;
    if (kestro_status status = create_surface(info, &surface); status != KESTRO_STATUS_OK) return status;
    WebPDecBuffer buffer;
    if (!WebPInitDecBuffer(&buffer)) return KESTRO_STATUS_CORRUPT_IMAGE;
    buffer.colorspace = MODE_RGBA;
    buffer.is_external_memory = 1;
    buffer.u.RGBA.rgba = static_cast<uint8_t *>(surface->pixels);
    buffer.u.RGBA.stride = surface->pitch;
    buffer.u.RGBA.size = static_cast<size_t>(surface->pitch) * static_cast<size_t>(surface->h);
    const std::unique_ptr<WebPIDecoder, incremental_deleter> decoder(WebPINewDecoder(&buffer));
    if (decoder == nullptr) return KESTRO_STATUS_OUT_OF_MEMORY;
    size_t fed = 0;
    VP8StatusCode status = VP8_STATUS_SUSPENDED;
    while (status == VP8_STATUS_SUSPENDED && fed < size) {
        if (app_cancel_requested(cancel)) return KESTRO_STATUS_CANCELED;
        fed += SDL_min(kFeedPiece, size - fed);
        status = WebPIUpdate(decoder.get(), data, fed);
    }
    if (status == VP8_STATUS_SUSPENDED || status == VP8_STATUS_NOT_ENOUGH_DATA)
        return KESTRO_STATUS_TRUNCATED;
    if (status == VP8_STATUS_OUT_OF_MEMORY) return KESTRO_STATUS_OUT_OF_MEMORY;
    if (status != VP8_STATUS_OK) return KESTRO_STATUS_CORRUPT_IMAGE;
    *out = std::move(surface);
    return KESTRO_STATUS_OK;
}

// The demuxing decoder takes the whole data at once, so no cancel is checked here. The canvas it
// returns is packed at width * 4 bytes a row and belongs to the decoder, so each row is copied to
// the surface at the surface's own pitch. The canvas must match the probed size, or the copy would
// read the wrong rows.
kestro_status decode_first_frame(const uint8_t *data, size_t size, const kestro_image_info &info,
                                 surface_ptr *out) {
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) return KESTRO_STATUS_CORRUPT_IMAGE;
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    const WebPData whole{data, size};
    const std::unique_ptr<WebPAnimDecoder, animation_deleter> decoder(WebPAnimDecoderNew(&whole, &options));
    if (decoder == nullptr) return KESTRO_STATUS_CORRUPT_IMAGE;
    WebPAnimInfo animation{};
    if (!WebPAnimDecoderGetInfo(decoder.get(), &animation) || animation.canvas_width != info.width ||
        animation.canvas_height != info.height)
        return KESTRO_STATUS_CORRUPT_IMAGE;
    uint8_t *canvas = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp) || canvas == nullptr)
        return KESTRO_STATUS_CORRUPT_IMAGE;
    surface_ptr surface;
    if (kestro_status status = create_surface(info, &surface); status != KESTRO_STATUS_OK) return status;
    const size_t row_bytes = size_t{info.width} * 4;
    for (uint32_t y = 0; y < info.height; ++y)
        SDL_memcpy(static_cast<uint8_t *>(surface->pixels) + size_t{y} * static_cast<size_t>(surface->pitch),
                   canvas + size_t{y} * row_bytes, row_bytes);
    *out = std::move(surface);
    return KESTRO_STATUS_OK;
}

}  // namespace

// The chunk lengths are checked before WebPGetFeatures, so data that was cut off is reported as
// truncated rather than corrupt. The bitstream's size must equal the probe's. has_animation
// chooses between the first-frame path and the incremental still path, and the surface is released
// to the caller only on success.
kestro_status app_decode_webp(const uint8_t *data, size_t size, const kestro_image_info *info,
                              const SDL_AtomicInt *cancel, SDL_Surface **out_surface) {
    if (out_surface != nullptr) *out_surface = nullptr;
    if (data == nullptr || info == nullptr || out_surface == nullptr || info->width == 0 || info->height == 0)
        return KESTRO_STATUS_INVALID_ARGUMENT;
    if (!chunks_complete(data, size)) return KESTRO_STATUS_TRUNCATED;
    WebPBitstreamFeatures features;
    const VP8StatusCode probed = WebPGetFeatures(data, size, &features);
    if (probed == VP8_STATUS_NOT_ENOUGH_DATA) return KESTRO_STATUS_TRUNCATED;
    if (probed != VP8_STATUS_OK || features.width <= 0 || features.height <= 0 ||
        static_cast<uint32_t>(features.width) != info->width ||
        static_cast<uint32_t>(features.height) != info->height)
        return KESTRO_STATUS_CORRUPT_IMAGE;
    surface_ptr surface;
    const kestro_status status = features.has_animation ? decode_first_frame(data, size, *info, &surface)
                                                        : decode_still(data, size, *info, cancel, &surface);
    if (status != KESTRO_STATUS_OK) return status;
    *out_surface = surface.release();
    return KESTRO_STATUS_OK;
}
