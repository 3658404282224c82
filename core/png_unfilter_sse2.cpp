// PNG unfilter kernel for SSE2, present on every x86-64 processor. Up runs
// sixteen bytes a step; Sub, Average and Paeth depend on the pixel to the
// left, so they take one pixel a step with its three or four samples side
// by side in the lanes.
#include "png_unfilter_kernels.h"

#if defined(__x86_64__)
#include <emmintrin.h>

#include <cstring>

namespace {

__m128i load4(const uint8_t *p) {
    int32_t value = 0;
    std::memcpy(&value, p, 4);
    return _mm_cvtsi32_si128(value);
}

void store4(uint8_t *p, __m128i pixel) {
    const int32_t value = _mm_cvtsi128_si32(pixel);
    std::memcpy(p, &value, 4);
}

// Loads and stores of exactly one pixel, for the last pixel of a row (and
// for stores in place). The size is a template argument so that each copy is
// a fixed-size move rather than a call.
template <uint32_t Bpp>
__m128i load_pixel(const uint8_t *p) {
    uint32_t value = 0;
    std::memcpy(&value, p, Bpp);
    return _mm_cvtsi32_si128(static_cast<int>(value));
}

template <uint32_t Bpp>
void store_pixel(uint8_t *p, __m128i pixel) {
    const auto value = static_cast<uint32_t>(_mm_cvtsi128_si32(pixel));
    std::memcpy(p, &value, Bpp);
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

// Each step reconstructs one pixel from its filtered bytes and the pixel
// above, carrying what the next pixel needs.
struct sub_step {
    static constexpr bool kReadsAbove = false;
    __m128i left = _mm_setzero_si128();
    __m128i operator()(__m128i x, __m128i) {
        left = _mm_add_epi8(x, left);
        return left;
    }
};

struct average_step {
    static constexpr bool kReadsAbove = true;
    __m128i left = _mm_setzero_si128();
    const __m128i low_bit = _mm_set1_epi8(1);
    // _mm_avg_epu8 rounds up; the filter's average rounds down.
    __m128i operator()(__m128i x, __m128i above) {
        const __m128i odd = _mm_and_si128(_mm_xor_si128(left, above), low_bit);
        left = _mm_add_epi8(x, _mm_sub_epi8(_mm_avg_epu8(left, above), odd));
        return left;
    }
};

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

struct paeth_step {
    static constexpr bool kReadsAbove = true;
    const __m128i zero = _mm_setzero_si128();
    const __m128i low_byte = _mm_set1_epi16(0xFF);
    __m128i left = _mm_setzero_si128();
    __m128i upper_left = _mm_setzero_si128();
    __m128i operator()(__m128i x, __m128i above_bytes) {
        const __m128i above = _mm_unpacklo_epi8(above_bytes, zero);
        // Keeping the low byte of the 16-bit sum is the filter's modulo 256.
        left = _mm_and_si128(_mm_add_epi16(_mm_unpacklo_epi8(x, zero), paeth16(left, above, upper_left)),
                             low_byte);
        upper_left = above;
        return _mm_packus_epi16(left, zero);
    }
};

// Every pixel but the last is read four bytes at a time: a three-byte pixel's
// fourth lane holds the next pixel's first byte, which only ever mixes with
// itself, and the next pixel is reconstructed after this one. Stores are four
// bytes wide too unless the row is reconstructed in place, where that byte is
// still to be read.
template <uint32_t Bpp, bool WideStores, typename Step>
void unfilter_pixels(Step step, const uint8_t *filtered, const uint8_t *previous, uint8_t *row,
                     size_t length) {
    const __m128i zero = _mm_setzero_si128();
    size_t i = 0;
    for (; i + Bpp < length; i += Bpp) {
        const __m128i out = step(load4(filtered + i), Step::kReadsAbove ? load4(previous + i) : zero);
        if constexpr (WideStores)
            store4(row + i, out);
        else
            store_pixel<Bpp>(row + i, out);
    }
    for (; i < length; i += Bpp)
        store_pixel<Bpp>(row + i, step(load_pixel<Bpp>(filtered + i),
                                       Step::kReadsAbove ? load_pixel<Bpp>(previous + i) : zero));
}

template <uint32_t Bpp, bool WideStores>
void unfilter_with_left(uint8_t filter, const uint8_t *filtered, const uint8_t *previous, uint8_t *row,
                        size_t length) {
    if (filter == KESTRO_PNG_FILTER_SUB)
        unfilter_pixels<Bpp, WideStores>(sub_step{}, filtered, previous, row, length);
    else if (filter == KESTRO_PNG_FILTER_AVERAGE)
        unfilter_pixels<Bpp, WideStores>(average_step{}, filtered, previous, row, length);
    else
        unfilter_pixels<Bpp, WideStores>(paeth_step{}, filtered, previous, row, length);
}

template <uint32_t Bpp>
void unfilter_pixel_size(uint8_t filter, const uint8_t *filtered, const uint8_t *previous, uint8_t *row,
                         size_t length) {
    if (row == filtered)
        unfilter_with_left<Bpp, false>(filter, filtered, previous, row, length);
    else
        unfilter_with_left<Bpp, true>(filter, filtered, previous, row, length);
}

}  // namespace

void png_unfilter_sse2(uint8_t filter, const uint8_t *filtered, const uint8_t *previous, uint8_t *row,
                       size_t length, uint32_t bpp) {
    const bool whole_pixels = (bpp == 3 || bpp == 4) && length % bpp == 0;
    if (length == 0) return;
    if (filter == KESTRO_PNG_FILTER_UP) {
        unfilter_up(filtered, previous, row, length);
    } else if (filter == KESTRO_PNG_FILTER_NONE || !whole_pixels) {
        png_unfilter_portable(filter, filtered, previous, row, length, bpp);
    } else if (bpp == 3) {
        unfilter_pixel_size<3>(filter, filtered, previous, row, length);
    } else {
        unfilter_pixel_size<4>(filter, filtered, previous, row, length);
    }
}

#endif
