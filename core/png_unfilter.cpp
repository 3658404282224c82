// The portable PNG unfilter, the reference every faster kernel must match,
// and the choice of kernel for this processor.
#include "png_unfilter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "png_unfilter_kernels.h"

namespace {

constexpr uint32_t kMaxBytesPerPixel = 8;

uint8_t paeth_predictor(int left, int above, int upper_left) {
    const int estimate = left + above - upper_left;
    const int to_left = std::abs(estimate - left);
    const int to_above = std::abs(estimate - above);
    const int to_upper_left = std::abs(estimate - upper_left);
    if (to_left <= to_above && to_left <= to_upper_left) return static_cast<uint8_t>(left);
    if (to_above <= to_upper_left) return static_cast<uint8_t>(above);
    return static_cast<uint8_t>(upper_left);
}

png_unfilter_kernel fastest_kernel() {
#if defined(__x86_64__)
    return png_unfilter_sse2;
#else
    return png_unfilter_portable;
#endif
}

}  // namespace

// Byte by byte, straight from the filter definitions; memmove keeps an
// in-place None correct.
void png_unfilter_portable(uint8_t filter, const uint8_t *filtered, const uint8_t *previous, uint8_t *row,
                           size_t length, uint32_t bpp) {
    // An empty row may come with no buffers at all.
    if (length == 0) return;
    const size_t lead = std::min<size_t>(bpp, length);
    switch (filter) {
        case KESTRO_PNG_FILTER_NONE:
            std::memmove(row, filtered, length);
            break;
        case KESTRO_PNG_FILTER_SUB:
            std::memmove(row, filtered, lead);
            for (size_t i = lead; i < length; ++i)
                row[i] = static_cast<uint8_t>(filtered[i] + row[i - bpp]);
            break;
        case KESTRO_PNG_FILTER_UP:
            for (size_t i = 0; i < length; ++i)
                row[i] = static_cast<uint8_t>(filtered[i] + previous[i]);
            break;
        case KESTRO_PNG_FILTER_AVERAGE:
            for (size_t i = 0; i < lead; ++i)
                row[i] = static_cast<uint8_t>(filtered[i] + (previous[i] >> 1));
            for (size_t i = lead; i < length; ++i)
                row[i] = static_cast<uint8_t>(filtered[i] + ((row[i - bpp] + previous[i]) >> 1));
            break;
        case KESTRO_PNG_FILTER_PAETH:
            for (size_t i = 0; i < lead; ++i)
                row[i] = static_cast<uint8_t>(filtered[i] + previous[i]);
            for (size_t i = lead; i < length; ++i)
                row[i] = static_cast<uint8_t>(filtered[i] +
                                              paeth_predictor(row[i - bpp], previous[i], previous[i - bpp]));
            break;
        default:
            break;
    }
}

size_t png_available_unfilters(png_named_unfilter *out, size_t capacity) {
    png_named_unfilter found[2];
    size_t count = 0;
    found[count++] = png_named_unfilter{"portable", png_unfilter_portable};
#if defined(__x86_64__)
    found[count++] = png_named_unfilter{"sse2", png_unfilter_sse2};
#endif
    if (out != nullptr) std::copy_n(found, std::min(count, capacity), out);
    return count;
}

kestro_status kestro_png_unfilter_row(uint8_t filter, const uint8_t *filtered, const uint8_t *previous,
                                      uint8_t *row, size_t length, uint32_t bytes_per_pixel) {
    if (filtered == nullptr || previous == nullptr || row == nullptr || bytes_per_pixel == 0 ||
        bytes_per_pixel > kMaxBytesPerPixel)
        return KESTRO_STATUS_INVALID_ARGUMENT;
    if (filter > KESTRO_PNG_FILTER_PAETH) return KESTRO_STATUS_CORRUPT_IMAGE;
    fastest_kernel()(filter, filtered, previous, row, length, bytes_per_pixel);
    return KESTRO_STATUS_OK;
}

// Four bytes at a time, the fourth (the next pixel's red) overwritten by
// opaque alpha; the last pixel, with nothing after it, byte by byte.
void kestro_png_expand_rgb_to_rgba(const uint8_t *__restrict rgb, uint8_t *__restrict rgba, size_t count) {
    if (count == 0) return;
    for (size_t i = 0; i + 1 < count; ++i) {
        uint32_t pixel = 0;
        std::memcpy(&pixel, rgb + 3 * i, 4);
        pixel = (pixel & 0x00FFFFFFu) | 0xFF000000u;
        std::memcpy(rgba + 4 * i, &pixel, 4);
    }
    const size_t last = count - 1;
    rgba[4 * last] = rgb[3 * last];
    rgba[4 * last + 1] = rgb[3 * last + 1];
    rgba[4 * last + 2] = rgb[3 * last + 2];
    rgba[4 * last + 3] = 0xFF;
}
