// The portable PNG unfilter, the reference every faster kernel must match,
// and the choice of kernel for this processor.
#include "png_unfilter.h"

#include <algorithm>
#include <bit>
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

namespace {

// Two pixels of three bytes each, in the low bytes of `first` and `second`,
// as eight bytes of RGBA with opaque alpha.
uint64_t opaque_pair(uint64_t first, uint64_t second) {
    constexpr uint64_t kThreeBytes = 0xFFFFFF;
    constexpr uint64_t kAlphas = 0xFF000000FF000000ull;
    return (first & kThreeBytes) | ((second & kThreeBytes) << 32) | kAlphas;
}

void store_pair(uint8_t *to, uint64_t pair) {
    std::memcpy(to, &pair, sizeof(pair));
}

}  // namespace

// Eight pixels (24 bytes, three words) a turn, so that no load reaches past
// the row; the few pixels left byte by byte. A loop of one pixel a turn took
// twice as long in some builds as in others, as the linker happened to place it.
void kestro_png_expand_rgb_to_rgba(const uint8_t *__restrict rgb, uint8_t *__restrict rgba, size_t count) {
    static_assert(std::endian::native == std::endian::little, "the words are read little-endian");
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t a = 0, b = 0, c = 0;  // R0 G0 B0 R1 G1 B1 R2 G2 | B2 R3 .. R5 | G5 B5 .. B7
        std::memcpy(&a, rgb + 3 * i, 8);
        std::memcpy(&b, rgb + 3 * i + 8, 8);
        std::memcpy(&c, rgb + 3 * i + 16, 8);
        store_pair(rgba + 4 * i, opaque_pair(a, a >> 24));
        store_pair(rgba + 4 * i + 8, opaque_pair((a >> 48) | (b << 16), b >> 8));
        store_pair(rgba + 4 * i + 16, opaque_pair(b >> 32, (b >> 56) | (c << 8)));
        store_pair(rgba + 4 * i + 24, opaque_pair(c >> 16, c >> 40));
    }
    for (; i < count; ++i) {
        rgba[4 * i] = rgb[3 * i];
        rgba[4 * i + 1] = rgb[3 * i + 1];
        rgba[4 * i + 2] = rgb[3 * i + 2];
        rgba[4 * i + 3] = 0xFF;
    }
}
