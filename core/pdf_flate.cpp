// Flate encoding of page images: one zlib stream per page, made by libdeflate
// at one of its fast levels, with PNG predictors on the rows where they pay.
//
// Where they pay was measured on screenshot sheets (text, interface, inline
// photographs) at 185 and 300 dpi. Text and flat colour compress about best
// as they are: deflate finds the repeated glyphs and the runs in the raw
// bytes, and the predictors tried (Sub, Up, Paeth, and the usual per-row
// choice by the smallest sum of absolute values) made such sheets up to 40 %
// larger and at best 2 % smaller. The rows of a photograph or a gradient are
// the opposite: Paeth takes a third to a half off them. A row counts as photographic when more than one byte
// in eight differs from the same channel of the pixel to its left by 1 to 8, the gentle slopes that text and
// flat colour hardly ever have. A sheet without such a row is stored without predictors at all.
#include <libdeflate.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pdf_writer_internal.h"

// The compressor and the buffers it works in, kept from page to page so that
// a sheet costs no allocation once the first one of its size has been made.
struct kestro_pdf_flate_encoder {
    libdeflate_compressor *compressor;
    uint8_t *filters;  // per row: its PNG filter type
    size_t filters_capacity;
    uint8_t *rows;  // the predicted rows, each behind its filter type byte
    size_t rows_capacity;
    uint8_t *zlib;  // the finished stream
    size_t zlib_capacity;
};

namespace {

// Level 2: on sheets of text its greedy match finder skips through long
// matches (white margins, repeated rows) at about twice the speed of level
// 1's, and its output is some 5 % smaller; on photographs it is some 15 %
// slower. Higher levels cost more time than they save bytes.
constexpr int kCompressionLevel = 2;
constexpr size_t kBytesPerPixel = 3;
constexpr uint8_t kFilterNone = 0;
constexpr uint8_t kFilterPaeth = 4;
constexpr unsigned kGentleSlope = 8;
constexpr size_t kPhotographicShare = 8;  // one byte in eight
// Keeps the compressor's worst-case output size, a little above its input,
// within the address space.
constexpr size_t kMaxInput = SIZE_MAX / 2;

// A buffer of at least `needed` bytes; the old contents are not kept.
bool reserve(uint8_t **buffer, size_t *capacity, size_t needed) {
    if (*capacity >= needed) return true;
    std::free(*buffer);
    *buffer = static_cast<uint8_t *>(std::malloc(needed));
    *capacity = *buffer != nullptr ? needed : 0;
    return *buffer != nullptr;
}

// Byte by byte; compiled everywhere, so that the tests compare the SSE2 kernels
// with it on every platform.
struct portable_rows {
    static bool is_gentle_slope(uint8_t a, uint8_t b) {
        const unsigned difference = a > b ? a - b : b - a;
        return difference - 1 < kGentleSlope;  // 1 to 8; 0 wraps around
    }

    static size_t gentle_slopes(const uint8_t *row, size_t row_bytes, size_t from = kBytesPerPixel) {
        size_t gentle = 0;
        for (size_t i = std::max(from, kBytesPerPixel); i < row_bytes; ++i)
            gentle += is_gentle_slope(row[i], row[i - kBytesPerPixel]) ? 1 : 0;
        return gentle;
    }

    static uint8_t paeth_predictor(int left, int above, int upper_left) {
        const int estimate = left + above - upper_left;
        const int to_left = std::abs(estimate - left);
        const int to_above = std::abs(estimate - above);
        const int to_upper_left = std::abs(estimate - upper_left);
        if (to_left <= to_above && to_left <= to_upper_left) return static_cast<uint8_t>(left);
        return static_cast<uint8_t>(to_above <= to_upper_left ? above : upper_left);
    }

    static void paeth(const uint8_t *row, const uint8_t *above, size_t row_bytes, uint8_t *out,
                      size_t from = 0) {
        for (size_t i = from; i < row_bytes; ++i) {
            const int left = i >= kBytesPerPixel ? row[i - kBytesPerPixel] : 0;
            const int up = above != nullptr ? above[i] : 0;
            const int upper_left = above != nullptr && i >= kBytesPerPixel ? above[i - kBytesPerPixel] : 0;
            out[i] = static_cast<uint8_t>(row[i] - paeth_predictor(left, up, upper_left));
        }
    }
};

#if defined(__SSE2__)
// Sixteen bytes at a time; the bytes left over go through the portable loops.
struct sse2_rows {
    static __m128i load(const uint8_t *bytes) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes));
    }

    // 0xFF where the bytes of `a` and `b` differ by 1 to 8.
    static __m128i gentle_mask(__m128i a, __m128i b) {
        const __m128i difference = _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a));
        const __m128i less_one = _mm_sub_epi8(difference, _mm_set1_epi8(1));  // 0 wraps to 255
        const __m128i most = _mm_set1_epi8(static_cast<char>(kGentleSlope - 1));
        return _mm_cmpeq_epi8(_mm_min_epu8(less_one, most), less_one);
    }

    static size_t gentle_slopes(const uint8_t *row, size_t row_bytes) {
        // Each byte of `counts` counts up to 255 hits before it is added up.
        constexpr size_t kRounds = 255;
        size_t gentle = 0, i = kBytesPerPixel;
        while (i + 16 <= row_bytes) {
            __m128i counts = _mm_setzero_si128();
            for (size_t round = 0; round < kRounds && i + 16 <= row_bytes; ++round, i += 16)
                counts = _mm_sub_epi8(counts, gentle_mask(load(row + i), load(row + i - kBytesPerPixel)));
            const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
            gentle += static_cast<size_t>(_mm_cvtsi128_si32(sums)) +
                      static_cast<size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
        }
        return gentle + portable_rows::gentle_slopes(row, row_bytes, i);
    }

    static __m128i absolute(__m128i words) {
        return _mm_max_epi16(words, _mm_sub_epi16(_mm_setzero_si128(), words));
    }
    // Per 16-bit lane: `when` where the mask is set, `otherwise` elsewhere.
    static __m128i select(__m128i mask, __m128i when, __m128i otherwise) {
        return _mm_or_si128(_mm_and_si128(mask, when), _mm_andnot_si128(mask, otherwise));
    }

    // The Paeth predictor on eight 16-bit lanes, with the same ties as the byte loop.
    static __m128i paeth_predictor(__m128i left, __m128i above, __m128i upper_left) {
        const __m128i from_above = _mm_sub_epi16(above, upper_left);
        const __m128i from_left = _mm_sub_epi16(left, upper_left);
        const __m128i to_left = absolute(from_above);
        const __m128i to_above = absolute(from_left);
        const __m128i to_upper_left = absolute(_mm_add_epi16(from_above, from_left));
        const __m128i not_left =
            _mm_or_si128(_mm_cmpgt_epi16(to_left, to_above), _mm_cmpgt_epi16(to_left, to_upper_left));
        const __m128i above_or_corner = select(_mm_cmpgt_epi16(to_above, to_upper_left), upper_left, above);
        return select(not_left, above_or_corner, left);
    }

    static void paeth(const uint8_t *row, const uint8_t *above, size_t row_bytes, uint8_t *out) {
        // The first row and the first pixel have zeros for neighbours; the byte loop handles them.
        if (above == nullptr || row_bytes < kBytesPerPixel + 16) {
            portable_rows::paeth(row, above, row_bytes, out);
            return;
        }
        portable_rows::paeth(row, above, kBytesPerPixel, out);
        const __m128i zero = _mm_setzero_si128();
        size_t i = kBytesPerPixel;
        for (; i + 16 <= row_bytes; i += 16) {
            const __m128i left = load(row + i - kBytesPerPixel), up = load(above + i);
            const __m128i upper_left = load(above + i - kBytesPerPixel);
            const __m128i low = paeth_predictor(_mm_unpacklo_epi8(left, zero), _mm_unpacklo_epi8(up, zero),
                                                _mm_unpacklo_epi8(upper_left, zero));
            const __m128i high = paeth_predictor(_mm_unpackhi_epi8(left, zero), _mm_unpackhi_epi8(up, zero),
                                                 _mm_unpackhi_epi8(upper_left, zero));
            const __m128i predicted = _mm_packus_epi16(low, high);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_sub_epi8(load(row + i), predicted));
        }
        portable_rows::paeth(row, above, row_bytes, out, i);
    }
};
using native_rows = sse2_rows;
#else
using native_rows = portable_rows;
#endif

bool row_is_photographic(const uint8_t *row, size_t row_bytes) {
    return native_rows::gentle_slopes(row, row_bytes) * kPhotographicShare > row_bytes;
}

// Chooses every row's filter; true when any row is photographic.
bool choose_filters(const uint8_t *rgb, size_t row_bytes, uint32_t height, uint8_t *filters) {
    bool any_predicted = false;
    for (uint32_t y = 0; y < height; ++y) {
        const bool photographic = row_is_photographic(rgb + size_t{y} * row_bytes, row_bytes);
        filters[y] = photographic ? kFilterPaeth : kFilterNone;
        any_predicted |= photographic;
    }
    return any_predicted;
}

void predict_rows(const uint8_t *rgb, size_t row_bytes, uint32_t height, const uint8_t *filters,
                  uint8_t *rows) {
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t *row = rgb + size_t{y} * row_bytes;
        uint8_t *out = rows + size_t{y} * (row_bytes + 1);
        out[0] = filters[y];
        if (filters[y] == kFilterPaeth)
            native_rows::paeth(row, y > 0 ? row - row_bytes : nullptr, row_bytes, out + 1);
        else
            std::memcpy(out + 1, row, row_bytes);
    }
}

// The bytes the compressor reads: the pixels themselves, or the predicted
// rows built in the encoder's buffer.
kestro_status prepare_input(kestro_pdf_flate_encoder *encoder, const kestro_pdf_page *page, size_t byte_count,
                            std::span<const uint8_t> *input, bool *predicted) {
    const size_t row_bytes = size_t{page->width} * kBytesPerPixel;
    if (!reserve(&encoder->filters, &encoder->filters_capacity, page->height))
        return KESTRO_STATUS_OUT_OF_MEMORY;
    *predicted = choose_filters(page->rgb, row_bytes, page->height, encoder->filters);
    if (!*predicted) {
        *input = {page->rgb, byte_count};
        return KESTRO_STATUS_OK;
    }
    const size_t predicted_count = byte_count + page->height;
    if (!reserve(&encoder->rows, &encoder->rows_capacity, predicted_count))
        return KESTRO_STATUS_OUT_OF_MEMORY;
    predict_rows(page->rgb, row_bytes, page->height, encoder->filters, encoder->rows);
    *input = {encoder->rows, predicted_count};
    return KESTRO_STATUS_OK;
}

}  // namespace

size_t pdf_gentle_slopes(const uint8_t *row, size_t row_bytes) {
    return native_rows::gentle_slopes(row, row_bytes);
}

size_t pdf_gentle_slopes_portable(const uint8_t *row, size_t row_bytes) {
    return portable_rows::gentle_slopes(row, row_bytes);
}

void pdf_paeth_row(const uint8_t *row, const uint8_t *above, size_t row_bytes, uint8_t *out) {
    native_rows::paeth(row, above, row_bytes, out);
}

void pdf_paeth_row_portable(const uint8_t *row, const uint8_t *above, size_t row_bytes, uint8_t *out) {
    portable_rows::paeth(row, above, row_bytes, out);
}

kestro_status kestro_pdf_flate_encoder_create(kestro_pdf_flate_encoder **out) {
    if (out == nullptr) return KESTRO_STATUS_INVALID_ARGUMENT;
    *out = nullptr;
    auto *encoder = static_cast<kestro_pdf_flate_encoder *>(std::calloc(1, sizeof(kestro_pdf_flate_encoder)));
    if (encoder == nullptr) return KESTRO_STATUS_OUT_OF_MEMORY;
    encoder->compressor = libdeflate_alloc_compressor(kCompressionLevel);
    if (encoder->compressor == nullptr) {
        std::free(encoder);
        return KESTRO_STATUS_OUT_OF_MEMORY;
    }
    *out = encoder;
    return KESTRO_STATUS_OK;
}

void kestro_pdf_flate_encoder_destroy(kestro_pdf_flate_encoder *encoder) {
    if (encoder == nullptr) return;
    libdeflate_free_compressor(encoder->compressor);
    std::free(encoder->filters);
    std::free(encoder->rows);
    std::free(encoder->zlib);
    std::free(encoder);
}

kestro_status pdf_flate_compress(kestro_pdf_flate_encoder *encoder, const kestro_pdf_page *page,
                                 pdf_flate_image *image) {
    if (image == nullptr) return KESTRO_STATUS_INVALID_ARGUMENT;
    *image = pdf_flate_image{{}, false};
    if (encoder == nullptr || page == nullptr || page->width == 0 || page->height == 0 ||
        page->rgb == nullptr)
        return KESTRO_STATUS_INVALID_ARGUMENT;
    size_t byte_count = 0;
    if (!pdf_rgb_byte_count(page, &byte_count)) return KESTRO_STATUS_INVALID_ARGUMENT;
    // Room for the filter type bytes too, checked before any pixel is read.
    if (byte_count > kMaxInput - page->height) return KESTRO_STATUS_TOO_LARGE;

    std::span<const uint8_t> input;
    bool predicted = false;
    if (const kestro_status status = prepare_input(encoder, page, byte_count, &input, &predicted);
        status != KESTRO_STATUS_OK)
        return status;
    const size_t bound = libdeflate_zlib_compress_bound(encoder->compressor, input.size());
    if (!reserve(&encoder->zlib, &encoder->zlib_capacity, bound)) return KESTRO_STATUS_OUT_OF_MEMORY;
    const size_t size = libdeflate_zlib_compress(encoder->compressor, input.data(), input.size(),
                                                 encoder->zlib, encoder->zlib_capacity);
    // The buffer holds the compressor's own worst case, so this cannot happen.
    if (size == 0) return KESTRO_STATUS_TOO_LARGE;
    *image = pdf_flate_image{{encoder->zlib, size}, predicted};
    return KESTRO_STATUS_OK;
}

kestro_status kestro_pdf_flate_encode(kestro_pdf_flate_encoder *encoder, const kestro_pdf_page *page,
                                      kestro_pdf_image_stream *out) {
    if (out == nullptr) return KESTRO_STATUS_INVALID_ARGUMENT;
    out->size = 0;
    out->encoding = KESTRO_PDF_ENCODING_FLATE;
    out->predicted = false;
    pdf_flate_image image;
    if (const kestro_status status = pdf_flate_compress(encoder, page, &image); status != KESTRO_STATUS_OK)
        return status;
    size_t capacity = static_cast<size_t>(out->capacity);
    if (!reserve(&out->bytes, &capacity, image.bytes.size())) {
        out->capacity = 0;
        return KESTRO_STATUS_OUT_OF_MEMORY;
    }
    std::memcpy(out->bytes, image.bytes.data(), image.bytes.size());
    out->capacity = capacity;
    out->size = image.bytes.size();
    out->predicted = image.predicted;
    return KESTRO_STATUS_OK;
}

void kestro_pdf_image_stream_destroy(kestro_pdf_image_stream *stream) {
    if (stream == nullptr) return;
    std::free(stream->bytes);
    *stream = kestro_pdf_image_stream{};
}
