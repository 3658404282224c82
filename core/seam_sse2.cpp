// Seam row kernel for SSE2, present on every x86-64 processor: 16 pixels a step.
#include "seam_kernels.h"

#if defined(__x86_64__)
#include <emmintrin.h>

namespace {

struct sse2_constants {
    __m128i low_bytes = _mm_set1_epi16(0x00FF);
    __m128i red_blue_weights = _mm_set1_epi32(54 | (19 << 16));
    __m128i green_weight = _mm_set1_epi32(183);
    // (x * 32897) >> 23 == x / 255 for every x up to 255 * 255.
    __m128i reciprocal_255 = _mm_set1_epi16(static_cast<short>(32897));
    __m128i full = _mm_set1_epi16(255);
    __m128i zero = _mm_setzero_si128();
    __m128i all_ones = _mm_set1_epi8(static_cast<char>(0xFF));
};

// Luminance of four RGBA pixels, one per 32-bit lane.
__m128i luminance4(__m128i pixels, const sse2_constants &c) {
    const __m128i red_blue = _mm_and_si128(pixels, c.low_bytes);
    const __m128i green_alpha = _mm_srli_epi16(pixels, 8);
    const __m128i weighted = _mm_add_epi32(_mm_madd_epi16(red_blue, c.red_blue_weights),
                                           _mm_madd_epi16(green_alpha, c.green_weight));
    return _mm_srli_epi32(weighted, 8);
}

// Whether all 16 pixels are fully opaque. Screenshots nearly always are, and
// then each pixel's darkness and change weigh in whole (A × v / 255 = v), so
// plain sums of absolute differences of bytes give the exact sums.
bool opaque(__m128i a, __m128i b, __m128i d, __m128i e, const sse2_constants &c) {
    const __m128i all = _mm_and_si128(_mm_and_si128(a, b), _mm_and_si128(d, e));
    return (_mm_movemask_epi8(_mm_cmpeq_epi8(all, c.all_ones)) & 0x8888) == 0x8888;
}

__m128i divide_by_255(__m128i products, const sse2_constants &c) {
    return _mm_srli_epi16(_mm_mulhi_epu16(products, c.reciprocal_255), 7);
}

// Adds sixteen quotients (each at most 255) held in two vectors of 16-bit lanes.
__m128i accumulate(__m128i total, __m128i low, __m128i high, const sse2_constants &c) {
    return _mm_add_epi64(total, _mm_sad_epu8(_mm_packus_epi16(low, high), c.zero));
}

uint64_t horizontal_sum(__m128i total) {
    return static_cast<uint64_t>(_mm_cvtsi128_si64(total)) +
           static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(total, total)));
}

}  // namespace

void seam_row_sse2(const uint8_t *row, const uint8_t *luma_above, uint8_t *luma, size_t count,
                   seam_sums *sums) {
    const sse2_constants c;
    __m128i ink = c.zero;
    __m128i edge = c.zero;
    size_t x = 0;
    for (; x + 16 <= count; x += 16) {
        // Vectors stay in named values: arrays of them went through the stack.
        const auto *in = reinterpret_cast<const __m128i *>(row + 4 * x);
        const __m128i p0 = _mm_loadu_si128(in), p1 = _mm_loadu_si128(in + 1);
        const __m128i p2 = _mm_loadu_si128(in + 2), p3 = _mm_loadu_si128(in + 3);
        const __m128i lum_low = _mm_packs_epi32(luminance4(p0, c), luminance4(p1, c));
        const __m128i lum_high = _mm_packs_epi32(luminance4(p2, c), luminance4(p3, c));
        const __m128i lum_bytes = _mm_packus_epi16(lum_low, lum_high);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(luma + x), lum_bytes);
        const __m128i above = _mm_loadu_si128(reinterpret_cast<const __m128i *>(luma_above + x));
        if (opaque(p0, p1, p2, p3, c)) {
            ink = _mm_add_epi64(ink, _mm_sad_epu8(lum_bytes, c.all_ones));
            edge = _mm_add_epi64(edge, _mm_sad_epu8(lum_bytes, above));
            continue;
        }
        const __m128i alpha_low = _mm_packs_epi32(_mm_srli_epi32(p0, 24), _mm_srli_epi32(p1, 24));
        const __m128i alpha_high = _mm_packs_epi32(_mm_srli_epi32(p2, 24), _mm_srli_epi32(p3, 24));

        const __m128i ink_low = divide_by_255(_mm_mullo_epi16(alpha_low, _mm_sub_epi16(c.full, lum_low)), c);
        const __m128i ink_high =
            divide_by_255(_mm_mullo_epi16(alpha_high, _mm_sub_epi16(c.full, lum_high)), c);
        ink = accumulate(ink, ink_low, ink_high, c);

        const __m128i change = _mm_or_si128(_mm_subs_epu8(lum_bytes, above), _mm_subs_epu8(above, lum_bytes));
        const __m128i edge_low =
            divide_by_255(_mm_mullo_epi16(alpha_low, _mm_unpacklo_epi8(change, c.zero)), c);
        const __m128i edge_high =
            divide_by_255(_mm_mullo_epi16(alpha_high, _mm_unpackhi_epi8(change, c.zero)), c);
        edge = accumulate(edge, edge_low, edge_high, c);
    }
    sums->ink += horizontal_sum(ink);
    sums->edge += horizontal_sum(edge);
    seam_row_portable(row + 4 * x, luma_above + x, luma + x, count - x, sums);
}
#endif
