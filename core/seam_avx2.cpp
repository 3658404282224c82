// Seam row kernel for AVX2, chosen at run time where the processor has it:
// 32 pixels a step. This file alone is compiled with -mavx2.
#include "seam_kernels.h"

#if defined(KESTRO_SEAM_AVX2) && defined(__AVX2__)
#include <immintrin.h>

namespace {

struct avx2_constants {
    __m256i low_bytes = _mm256_set1_epi16(0x00FF);
    __m256i red_blue_weights = _mm256_set1_epi32(54 | (19 << 16));
    __m256i green_weight = _mm256_set1_epi32(183);
    // (x * 32897) >> 23 == x / 255 for every x up to 255 * 255.
    __m256i reciprocal_255 = _mm256_set1_epi16(static_cast<short>(32897));
    __m256i full = _mm256_set1_epi16(255);
    __m256i zero = _mm256_setzero_si256();
    __m256i all_ones = _mm256_set1_epi8(static_cast<char>(0xFF));
    // Packing works within 128-bit lanes; this puts groups of four pixels back in order.
    __m256i pack_order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
};

__m256i luminance8(__m256i pixels, const avx2_constants &c) {
    const __m256i red_blue = _mm256_and_si256(pixels, c.low_bytes);
    const __m256i green_alpha = _mm256_srli_epi16(pixels, 8);
    const __m256i weighted = _mm256_add_epi32(_mm256_madd_epi16(red_blue, c.red_blue_weights),
                                              _mm256_madd_epi16(green_alpha, c.green_weight));
    return _mm256_srli_epi32(weighted, 8);
}

// Four vectors of one value per 32-bit lane (each at most 255) to 32 bytes in
// pixel order. Vectors travel as arguments, not arrays: an array sent them
// through the stack, and a 256-bit load of what was stored in halves stalls.
__m256i pack_bytes(__m256i a, __m256i b, __m256i d, __m256i e, const avx2_constants &c) {
    const __m256i words = _mm256_packus_epi16(_mm256_packs_epi32(a, b), _mm256_packs_epi32(d, e));
    return _mm256_permutevar8x32_epi32(words, c.pack_order);
}

// Whether all 32 pixels are fully opaque. Screenshots nearly always are, and
// then each pixel's darkness and change weigh in whole (A × v / 255 = v), so
// plain sums of absolute differences of bytes give the exact sums.
bool opaque(__m256i a, __m256i b, __m256i d, __m256i e, const avx2_constants &c) {
    const __m256i all = _mm256_and_si256(_mm256_and_si256(a, b), _mm256_and_si256(d, e));
    const auto full = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(all, c.all_ones)));
    return (full & 0x88888888u) == 0x88888888u;
}

__m256i divide_by_255(__m256i products, const avx2_constants &c) {
    return _mm256_srli_epi16(_mm256_mulhi_epu16(products, c.reciprocal_255), 7);
}

__m256i accumulate(__m256i total, __m256i low, __m256i high, const avx2_constants &c) {
    return _mm256_add_epi64(total, _mm256_sad_epu8(_mm256_packus_epi16(low, high), c.zero));
}

uint64_t horizontal_sum(__m256i total) {
    const __m128i pair = _mm_add_epi64(_mm256_castsi256_si128(total), _mm256_extracti128_si256(total, 1));
    return static_cast<uint64_t>(_mm_cvtsi128_si64(pair)) +
           static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(pair, pair)));
}

}  // namespace

void seam_row_avx2(const uint8_t *row, const uint8_t *luma_above, uint8_t *luma, size_t count,
                   seam_sums *sums) {
    const avx2_constants c;
    __m256i ink = c.zero;
    __m256i edge = c.zero;
    size_t x = 0;
    for (; x + 32 <= count; x += 32) {
        const auto *in = reinterpret_cast<const __m256i *>(row + 4 * x);
        const __m256i p0 = _mm256_loadu_si256(in), p1 = _mm256_loadu_si256(in + 1);
        const __m256i p2 = _mm256_loadu_si256(in + 2), p3 = _mm256_loadu_si256(in + 3);
        const __m256i lum_bytes =
            pack_bytes(luminance8(p0, c), luminance8(p1, c), luminance8(p2, c), luminance8(p3, c), c);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(luma + x), lum_bytes);
        const __m256i above = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(luma_above + x));
        if (opaque(p0, p1, p2, p3, c)) {
            ink = _mm256_add_epi64(ink, _mm256_sad_epu8(lum_bytes, c.all_ones));
            edge = _mm256_add_epi64(edge, _mm256_sad_epu8(lum_bytes, above));
            continue;
        }
        const __m256i alpha_bytes = pack_bytes(_mm256_srli_epi32(p0, 24), _mm256_srli_epi32(p1, 24),
                                               _mm256_srli_epi32(p2, 24), _mm256_srli_epi32(p3, 24), c);

        // Lanes below pair each pixel's alpha with its own luminance, in an
        // order of their own; the sums do not care about the order.
        const __m256i lum_low = _mm256_unpacklo_epi8(lum_bytes, c.zero);
        const __m256i lum_high = _mm256_unpackhi_epi8(lum_bytes, c.zero);
        const __m256i alpha_low = _mm256_unpacklo_epi8(alpha_bytes, c.zero);
        const __m256i alpha_high = _mm256_unpackhi_epi8(alpha_bytes, c.zero);

        const __m256i ink_low =
            divide_by_255(_mm256_mullo_epi16(alpha_low, _mm256_sub_epi16(c.full, lum_low)), c);
        const __m256i ink_high =
            divide_by_255(_mm256_mullo_epi16(alpha_high, _mm256_sub_epi16(c.full, lum_high)), c);
        ink = accumulate(ink, ink_low, ink_high, c);

        const __m256i change =
            _mm256_or_si256(_mm256_subs_epu8(lum_bytes, above), _mm256_subs_epu8(above, lum_bytes));
        const __m256i edge_low =
            divide_by_255(_mm256_mullo_epi16(alpha_low, _mm256_unpacklo_epi8(change, c.zero)), c);
        const __m256i edge_high =
            divide_by_255(_mm256_mullo_epi16(alpha_high, _mm256_unpackhi_epi8(change, c.zero)), c);
        edge = accumulate(edge, edge_low, edge_high, c);
    }
    sums->ink += horizontal_sum(ink);
    sums->edge += horizontal_sum(edge);
    seam_row_portable(row + 4 * x, luma_above + x, luma + x, count - x, sums);
}
#endif
