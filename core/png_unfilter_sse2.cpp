// PNG unfilter kernel for SSE2, present on every x86-64 processor. Up runs
// sixteen bytes a step; Sub, Average and Paeth depend on the pixel to the
// left, so they take one pixel a step with its three or four samples side
// by side in the lanes.
#include "png_unfilter_kernels.h"

#if defined(__x86_64__)
#include <emmintrin.h>

#include <cstring>

namespace {

// Loads and stores of one pixel, never touching a byte past it.
__m128i load_pixel(const uint8_t *p, uint32_t bpp) {
    uint32_t value = 0;
    std::memcpy(&value, p, bpp);
    return _mm_cvtsi32_si128(static_cast<int>(value));
}

void store_pixel(uint8_t *p, __m128i pixel, uint32_t bpp) {
    const auto value = static_cast<uint32_t>(_mm_cvtsi128_si32(pixel));
    std::memcpy(p, &value, bpp);
}

void unfilter_up(const uint8_t *filtered, const uint8_t *previous, uint8_t *row, size_t length) {
    size_t i = 0;
    for (; i + 16 <= length; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(filtered + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(previous + i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(row + i), _mm_add_epi8(x, b));
    }
    for (; i < length; ++i)
        row[i] = static_cast<uint8_t>(filtered[i] + previous[i]);
}

void unfilter_sub(const uint8_t *filtered, uint8_t *row, size_t length, uint32_t bpp) {
    __m128i left = _mm_setzero_si128();
    for (size_t i = 0; i < length; i += bpp) {
        left = _mm_add_epi8(load_pixel(filtered + i, bpp), left);
        store_pixel(row + i, left, bpp);
    }
}

// _mm_avg_epu8 rounds up; the filter's average rounds down.
__m128i average_down(__m128i a, __m128i b) {
    const __m128i odd = _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1));
    return _mm_sub_epi8(_mm_avg_epu8(a, b), odd);
}

void unfilter_average(const uint8_t *filtered, const uint8_t *previous, uint8_t *row, size_t length,
                      uint32_t bpp) {
    __m128i left = _mm_setzero_si128();
    for (size_t i = 0; i < length; i += bpp) {
        const __m128i above = load_pixel(previous + i, bpp);
        left = _mm_add_epi8(load_pixel(filtered + i, bpp), average_down(left, above));
        store_pixel(row + i, left, bpp);
    }
}

__m128i absolute16(__m128i x) {
    return _mm_max_epi16(x, _mm_sub_epi16(_mm_setzero_si128(), x));
}

__m128i select(__m128i mask, __m128i if_set, __m128i if_clear) {
    return _mm_or_si128(_mm_and_si128(mask, if_set), _mm_andnot_si128(mask, if_clear));
}

// The predictor on 16-bit lanes: the distances of the estimate left + above -
// upper_left to each neighbour are |above - upper_left|, |left - upper_left|
// and the absolute sum of the two; ties prefer left, then above.
__m128i paeth16(__m128i left, __m128i above, __m128i upper_left) {
    const __m128i above_step = _mm_sub_epi16(above, upper_left);
    const __m128i left_step = _mm_sub_epi16(left, upper_left);
    const __m128i to_left = absolute16(above_step);
    const __m128i to_above = absolute16(left_step);
    const __m128i to_upper_left = absolute16(_mm_add_epi16(above_step, left_step));
    const __m128i smallest = _mm_min_epi16(to_upper_left, _mm_min_epi16(to_left, to_above));
    const __m128i nearest = select(_mm_cmpeq_epi16(smallest, to_above), above, upper_left);
    return select(_mm_cmpeq_epi16(smallest, to_left), left, nearest);
}

void unfilter_paeth(const uint8_t *filtered, const uint8_t *previous, uint8_t *row, size_t length,
                    uint32_t bpp) {
    const __m128i zero = _mm_setzero_si128();
    __m128i left = zero;
    __m128i upper_left = zero;
    for (size_t i = 0; i < length; i += bpp) {
        const __m128i above = _mm_unpacklo_epi8(load_pixel(previous + i, bpp), zero);
        const __m128i x = _mm_unpacklo_epi8(load_pixel(filtered + i, bpp), zero);
        // Wrapping the 16-bit sum to a byte is the filter's modulo 256.
        left = _mm_and_si128(_mm_add_epi16(x, paeth16(left, above, upper_left)), _mm_set1_epi16(0xFF));
        upper_left = above;
        store_pixel(row + i, _mm_packus_epi16(left, zero), bpp);
    }
}

}  // namespace

void png_unfilter_sse2(uint8_t filter, const uint8_t *filtered, const uint8_t *previous, uint8_t *row,
                       size_t length, uint32_t bpp) {
    const bool whole_pixels = (bpp == 3 || bpp == 4) && length % bpp == 0;
    if (filter == KESTRO_PNG_FILTER_UP) {
        unfilter_up(filtered, previous, row, length);
    } else if (whole_pixels && filter == KESTRO_PNG_FILTER_SUB) {
        unfilter_sub(filtered, row, length, bpp);
    } else if (whole_pixels && filter == KESTRO_PNG_FILTER_AVERAGE) {
        unfilter_average(filtered, previous, row, length, bpp);
    } else if (whole_pixels && filter == KESTRO_PNG_FILTER_PAETH) {
        unfilter_paeth(filtered, previous, row, length, bpp);
    } else {
        png_unfilter_portable(filter, filtered, previous, row, length, bpp);
    }
}

#endif
