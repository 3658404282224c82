// The seam finder: the row near a wanted break where a cut crosses the least
// ink and the least change from the row above.
#include "seam.h"

#include <algorithm>
#include <cfloat>
#include <cstdlib>

#include "seam_kernels.h"

namespace {

// The two weights sum to 1, so before the distance penalty a row with no ink and no change from
// the row above scores 1.
constexpr double kLightnessWeight = 0.82;
constexpr double kEdgeWeight = 0.18;

// Luminance and row sums are carried through these fixed buffers: rows wider
// than a chunk are taken a chunk of columns at a time over a block of rows.
constexpr size_t kChunkPixels = 4096;
// sums holds one entry per row of a block, and each chunk of columns adds into the same entries.
constexpr uint32_t kBlockRows = 32;

// Up to this many quotients of at most 255 add up within 32 bits.
constexpr size_t kRunPixels = size_t{1} << 16;

// The weights sum to 256, so a pixel whose first three bytes are all 255 gives 255 × 256 >> 8 =
// 255.
uint32_t luminance(const uint8_t *pixel) {
    return (54u * pixel[0] + 183u * pixel[1] + 19u * pixel[2]) >> 8;
}

// Exact for every product of two bytes (x <= 255 * 255).
uint32_t divide_by_255(uint32_t x) {
    // Check at the top of the range: 65025 × 32897 >> 23 = 255, and the product still fits in 32
    // bits.
    return (x * 32897u) >> 23;
}

bool arguments_valid(const uint8_t *pixels, uint32_t width, uint32_t height, size_t stride,
                     uint32_t target_row, const kestro_seam *out_seam) {
    if (pixels == nullptr || out_seam == nullptr || width == 0 || height < 2 || target_row >= height)
        return false;
    // Each pixel takes 4 bytes; the last test keeps the last row's offset, (height − 1) × stride,
    // within size_t.
    if (stride < size_t{4} * width) return false;
    return stride <= SIZE_MAX / (height - 1);
}

// Rows first..last are examined; row 0 has no row above and never is.
struct row_window {
    uint32_t first, last;
};

row_window window_of(uint32_t height, uint32_t target_row, uint32_t radius) {
    row_window window;
    // The window is clamped to rows 1..height − 1; for example, height 100, target 5 and radius 10
    // give rows 1 to 15.
    window.first = target_row > radius ? target_row - radius : 1;
    // The sum is taken in 64 bits, so a large radius cannot wrap it.
    const uint64_t reach = uint64_t{target_row} + radius;
    window.last = reach < height ? static_cast<uint32_t>(reach) : height - 1;
    return window;
}

struct best_row {
    uint32_t row;
    double score;
};

best_row best_before_search(uint32_t target_row) {
    // Row 0 cannot be cut at, so target 0 falls back to row 1; -DBL_MAX lets the first examined
    // row replace this.
    return best_row{target_row == 0 ? 1 : target_row, -DBL_MAX};
}

double row_score(seam_sums sums, uint32_t width, uint32_t y, uint32_t target_row, uint32_t radius) {
    const uint32_t distance = y > target_row ? y - target_row : target_row - y;
    // The penalty grows linearly with distance: with radius 20, a row 10 away loses 0.16 × 10 / 20
    // = 0.08.
    const double penalty = radius == 0 ? 0.0 : KESTRO_SEAM_DISTANCE_PENALTY * distance / radius;
    return seam_row_quality(sums, width) - penalty;
}

// Ties keep the earlier, upper row: rows are offered top to bottom.
void consider_row(best_row &best, uint32_t y, double score) {
    if (score > best.score) best = best_row{y, score};
}

kestro_seam result_of(const best_row &best, bool examined) {
    // An unexamined window returns the fallback row with score 0.
    if (!examined) return kestro_seam{best.row, 0.0f};
    // The penalty can push a score below 0, so the reported score is clamped to 0..1.
    return kestro_seam{best.row, static_cast<float>(std::clamp(best.score, 0.0, 1.0))};
}

void luminance_row(const uint8_t *row, uint8_t *luma, size_t count) {
    for (size_t x = 0; x < count; ++x)
        luma[x] = static_cast<uint8_t>(luminance(row + 4 * x));
}

bool cpu_has_avx2() {
#if defined(KESTRO_SEAM_AVX2)
    // The check is made at run time, so a build that includes AVX2 code still runs on processors
    // without it.
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

}  // namespace

double seam_row_quality(seam_sums sums, uint32_t width) {
    // full is the largest either sum can reach: 255 for every pixel of the row.
    const double full = 255.0 * width;
    return kLightnessWeight * (1.0 - sums.ink / full) + kEdgeWeight * (1.0 - sums.edge / full);
}

// Plain C++ for processors without a kernel of their own; restricted pointers
// and 32-bit sums leave the compiler free to vectorise it.
void seam_row_portable(const uint8_t *__restrict row, const uint8_t *__restrict luma_above,
                       uint8_t *__restrict luma, size_t count, seam_sums *sums) {
    for (size_t start = 0; start < count; start += kRunPixels) {
        const size_t end = std::min(count, start + kRunPixels);
        uint32_t ink = 0;
        uint32_t edge = 0;
        for (size_t x = start; x < end; ++x) {
            const uint32_t l = luminance(row + 4 * x);
            const uint32_t alpha = row[4 * x + 3];
            const uint32_t above = luma_above[x];
            luma[x] = static_cast<uint8_t>(l);
            // Alpha weights each pixel: a transparent pixel adds nothing, and an opaque black one
            // adds 255.
            ink += divide_by_255(alpha * (255 - l));
            edge += divide_by_255(alpha * (l > above ? l - above : above - l));
        }
        sums->ink += ink;
        sums->edge += edge;
    }
}

size_t seam_available_kernels(seam_named_kernel *out, size_t capacity) {
    seam_named_kernel found[3];
    size_t count = 0;
    // Kernels are listed from slowest to fastest, with the portable one always first.
    found[count++] = seam_named_kernel{"portable", seam_row_portable};
#if defined(__x86_64__)
    found[count++] = seam_named_kernel{"sse2", seam_row_sse2};
#endif
#if defined(KESTRO_SEAM_AVX2)
    if (cpu_has_avx2()) found[count++] = seam_named_kernel{"avx2", seam_row_avx2};
#endif
    // The full count is returned even when capacity is smaller; only the first min(count,
    // capacity) entries are copied.
    if (out != nullptr) std::copy_n(found, std::min(count, capacity), out);
    return count;
}

seam_row_kernel seam_fastest_kernel() {
    seam_named_kernel kernels[3];
    const size_t count = seam_available_kernels(kernels, 3);
    // count is at least 1 because the portable kernel is always listed, and the last entry is the
    // fastest.
    return kernels[count - 1].kernel;
}

kestro_status seam_find_with_kernel(seam_row_kernel kernel, const uint8_t *pixels, uint32_t width,
                                    uint32_t height, size_t stride, uint32_t target_row, uint32_t radius,
                                    kestro_seam *out_seam) {
    if (kernel == nullptr || !arguments_valid(pixels, width, height, stride, target_row, out_seam))
        return KESTRO_STATUS_INVALID_ARGUMENT;
    const row_window window = window_of(height, target_row, radius);
    best_row best = best_before_search(target_row);
    // Only target 0 with radius 0 leaves the window empty, which gives row 1 with score 0.
    if (window.first > window.last) {
        *out_seam = result_of(best, false);
        return KESTRO_STATUS_OK;
    }

    // The two luminance rows alternate: after each row, `above` flips, so the row just written
    // serves as the row above for the next.
    uint8_t luma[2][kChunkPixels];
    seam_sums sums[kBlockRows];
    // Several chunks per row means luma holds just one chunk's columns, so each chunk must
    // recompute its own row above.
    const bool one_chunk = width <= kChunkPixels;
    bool above_carried = false;  // with one chunk, the last row's luminance serves the next block
    int above = 0;
    for (uint64_t block = window.first; block <= window.last; block += kBlockRows) {
        const uint32_t rows = static_cast<uint32_t>(std::min<uint64_t>(kBlockRows, window.last - block + 1));
        // Sums are reset once per block, and every chunk then adds its columns into them.
        std::fill_n(sums, rows, seam_sums{0, 0});
        for (size_t x0 = 0; x0 < width; x0 += kChunkPixels) {
            const size_t count = std::min<size_t>(kChunkPixels, width - x0);
            const uint8_t *column = pixels + 4 * x0;
            // block − 1 is at least 0 because the window starts at row 1 or later.
            if (!above_carried) luminance_row(column + (block - 1) * stride, luma[above], count);
            for (uint32_t r = 0; r < rows; ++r) {
                kernel(column + (block + r) * stride, luma[above], luma[1 - above], count, &sums[r]);
                above = 1 - above;
            }
            // Reset inside the chunk loop so that every chunk after the first recomputes its row
            // above.
            above_carried = false;
        }
        // With a single chunk, the block's last luminance row is still in luma[above] and serves
        // the next block.
        above_carried = one_chunk;
        // Rows are scored top to bottom after the whole block has been summed.
        for (uint32_t r = 0; r < rows; ++r) {
            const uint32_t y = static_cast<uint32_t>(block + r);
            consider_row(best, y, row_score(sums[r], width, y, target_row, radius));
        }
    }
    *out_seam = result_of(best, true);
    return KESTRO_STATUS_OK;
}

kestro_status kestro_seam_find_rgba8(const uint8_t *pixels, uint32_t width, uint32_t height, size_t stride,
                                     uint32_t target_row, uint32_t radius, kestro_seam *out_seam) {
    // The kernel list is rebuilt on each call, and the last (fastest) entry is used.
    return seam_find_with_kernel(seam_fastest_kernel(), pixels, width, height, stride, target_row, radius,
                                 out_seam);
}

kestro_status kestro_seam_find_rgba8_reference(const uint8_t *pixels, uint32_t width, uint32_t height,
                                               size_t stride, uint32_t target_row, uint32_t radius,
                                               kestro_seam *out_seam) {
    if (!arguments_valid(pixels, width, height, stride, target_row, out_seam))
        return KESTRO_STATUS_INVALID_ARGUMENT;
    const row_window window = window_of(height, target_row, radius);
    best_row best = best_before_search(target_row);
    // Each row's luminance and that of the row above are computed afresh per pixel, using plain
    // integer division by 255 and 64-bit sums.
    for (uint64_t y = window.first; y <= window.last; ++y) {
        const uint8_t *row = pixels + y * stride;
        const uint8_t *row_above = row - stride;
        seam_sums sums{0, 0};
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t *pixel = row + 4 * size_t{x};
            const int l = static_cast<int>(luminance(pixel));
            const int l_above = static_cast<int>(luminance(row_above + 4 * size_t{x}));
            const int alpha = pixel[3];
            sums.ink += static_cast<uint64_t>(alpha * (255 - l) / 255);
            sums.edge += static_cast<uint64_t>(alpha * std::abs(l - l_above) / 255);
        }
        consider_row(best, static_cast<uint32_t>(y),
                     row_score(sums, width, static_cast<uint32_t>(y), target_row, radius));
    }
    *out_seam = result_of(best, window.first <= window.last);
    return KESTRO_STATUS_OK;
}
