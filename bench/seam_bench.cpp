// The seam finder on a 1170 x 40000 screenshot, searched at every page
// multiple as imports once did, by the pixel-by-pixel reference, by each row
// kernel, and against a plain copy of the same rows. What an import takes of
// every row now is measured by cut_profile_bench.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string_view>
#include <vector>

#include "kestro.h"
#include "seam_kernels.h"

namespace {

// Rows are packed RGBA with no padding, so each row is 4680 bytes.
constexpr uint32_t kWidth = 1170;
constexpr uint32_t kHeight = 40000;
constexpr size_t kStride = size_t{4} * kWidth;

// Uses a fixed seed, so every run draws the same screenshot. The generator shifts 13, 7 and 17 and
// returns the upper 32 bits of its state.
struct xorshift {
    uint64_t state = 0x9E3779B97F4A7C15ull;
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<uint32_t>(state >> 32);
    }
};

// Writes one opaque pixel. y is widened through kStride, so the offset is computed in size_t.
void put(std::vector<uint8_t> &pixels, uint32_t x, uint32_t y, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t *p = &pixels[y * kStride + 4 * size_t{x}];
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = 255;
}

// White page; paragraphs of 14-row text lines with 10-row leading; now and
// then a photo of coloured noise.
std::vector<uint8_t> make_screenshot() {
    // Every byte starts at 255, which gives an opaque white page.
    std::vector<uint8_t> pixels(kStride * kHeight, 255);
    xorshift rng;
    uint32_t y = 40;
    // A margin of 700 rows fits any block: a photo is at most 699 rows, and a text block is at
    // most 14 x 24 + 30 = 366 rows.
    while (y + 700 < kHeight) {
        // About one block in five is a photo of 300 to 699 rows of random colour, with 60-pixel
        // side margins and 40 white rows after it.
        if (rng.next() % 5 == 0) {
            const uint32_t rows = 300 + rng.next() % 400;
            for (uint32_t py = y; py < y + rows; ++py)
                for (uint32_t x = 60; x < kWidth - 60; ++x) {
                    const uint32_t v = rng.next();
                    put(pixels, x, py, uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16));
                }
            y += rows + 40;
            continue;
        }
        // Draws 3 to 14 lines, each 14 rows of ink followed by 10 blank rows, which gives the step
        // of 24.
        const uint32_t lines = 3 + rng.next() % 12;
        for (uint32_t line = 0; line < lines; ++line, y += 24) {
            // The line ends at a column from 100 to 1109.
            const uint32_t end = 100 + rng.next() % (kWidth - 160);
            for (uint32_t x = 40; x < end; ++x) {
                // 40% of columns get strokes. In those, each pixel is inked with probability one
                // half, in dark 20 one time in three and otherwise grey from 120 to 239.
                if (rng.next() % 10 < 6) continue;  // gaps between strokes
                for (uint32_t py = y; py < y + 14; ++py) {
                    const uint8_t ink =
                        static_cast<uint8_t>(rng.next() % 3 == 0 ? 20 : 120 + rng.next() % 120);
                    if (rng.next() % 2 == 0) put(pixels, x, py, ink, ink, ink);
                }
            }
        }
        y += 30;
    }
    return pixels;
}

// The screenshot is built once, on first use, and shared by every benchmark. The first call
// happens before any timed loop.
const std::vector<uint8_t> &screenshot() {
    static const std::vector<uint8_t> pixels = make_screenshot();
    return pixels;
}

// first_read and rows_read cover the examined rows plus the row above them.
struct seam_call {
    uint32_t target;
    uint32_t radius;
    uint32_t first_read;  // the row above the first examined row
    uint32_t rows_read;
};

// The page multiples an import searches: targets at 1414, 2828, ... layout units.
std::vector<seam_call> import_calls() {
    kestro_layout_options options;
    kestro_layout_options_a4(&options, 1000);
    // Gives the image height in layout units at a width of 1000 units, rounded up: 40 000 000 /
    // 1170 rounds up to 34189.
    const uint64_t units = (uint64_t{kHeight} * 1000 + kWidth - 1) / kWidth;
    // Converts the search radius from layout units to pixel rows, rounding up.
    const uint64_t radius = (uint64_t{options.search_radius} * kHeight + units - 1) / units;
    std::vector<seam_call> calls;
    for (uint64_t t = options.page_height; t < units && calls.size() < 4096; t += options.page_height) {
        // Rounds to the nearest row. For example, t = 1414 gives (1414·40000 + 17094) / 34189 =
        // 1654.
        uint64_t target = (t * kHeight + units / 2) / units;
        target = std::clamp<uint64_t>(target, 1, kHeight - 1);
        // Examined rows are clamped to the range 1 to kHeight − 1. With first 100 and last 200,
        // reading starts at row 99 and covers 102 rows.
        const uint64_t first = target > radius ? target - radius : 1;
        const uint64_t last = std::min<uint64_t>(target + radius, kHeight - 1);
        calls.push_back({static_cast<uint32_t>(target), static_cast<uint32_t>(radius),
                         static_cast<uint32_t>(first - 1), static_cast<uint32_t>(last - first + 2)});
    }
    return calls;
}

int64_t bytes_read(const std::vector<seam_call> &calls) {
    int64_t total = 0;
    for (const seam_call &c : calls)
        total += int64_t{c.rows_read} * kWidth * 4;
    return total;
}

// The pixels and the call list are ready before timing starts. Each iteration replays every call
// of one import.
template <typename Finder>
void run_import(benchmark::State &state, Finder find) {
    const uint8_t *pixels = screenshot().data();
    const std::vector<seam_call> calls = import_calls();
    for (auto _ : state) {
        for (const seam_call &c : calls) {
            kestro_seam seam{};
            if (find(pixels, c.target, c.radius, &seam) != KESTRO_STATUS_OK) state.SkipWithError("refused");
            benchmark::DoNotOptimize(seam);
        }
    }
    // Bytes are the rows read rather than the whole image, so the figure compares directly with
    // the memcpy floor.
    state.SetBytesProcessed(state.iterations() * bytes_read(calls));
    state.counters["calls"] = static_cast<double>(calls.size());
}

void BM_SeamImportReference(benchmark::State &state) {
    run_import(state, [](const uint8_t *pixels, uint32_t target, uint32_t radius, kestro_seam *seam) {
        return kestro_seam_find_rgba8_reference(pixels, kWidth, kHeight, kStride, target, radius, seam);
    });
}

void BM_SeamImportFast(benchmark::State &state) {
    run_import(state, [](const uint8_t *pixels, uint32_t target, uint32_t radius, kestro_seam *seam) {
        return kestro_seam_find_rgba8(pixels, kWidth, kHeight, kStride, target, radius, seam);
    });
}

// Looks the named kernel up among those this machine offers, up to 8; if names repeat, the last
// match wins. After SkipWithError the empty loop runs no iterations.
void BM_SeamImportKernel(benchmark::State &state, std::string_view name) {
    seam_named_kernel kernels[8];
    const size_t count = seam_available_kernels(kernels, 8);
    seam_row_kernel kernel = nullptr;
    for (size_t i = 0; i < count; ++i)
        if (name == kernels[i].name) kernel = kernels[i].kernel;
    if (kernel == nullptr) {
        state.SkipWithError("kernel not available here");
        for (auto _ : state) {
        }
        return;
    }
    run_import(state, [kernel](const uint8_t *pixels, uint32_t target, uint32_t radius, kestro_seam *seam) {
        return seam_find_with_kernel(kernel, pixels, kWidth, kHeight, kStride, target, radius, seam);
    });
}

// The floor: copying the rows the search reads.
void BM_SeamImportMemcpy(benchmark::State &state) {
    // The buffer is sized for the largest call. ClobberMemory stops the copies from being
    // optimised away.
    const uint8_t *pixels = screenshot().data();
    const std::vector<seam_call> calls = import_calls();
    uint32_t most_rows = 0;
    for (const seam_call &c : calls)
        most_rows = std::max(most_rows, c.rows_read);
    std::vector<uint8_t> copy(size_t{most_rows} * kStride);
    for (auto _ : state) {
        for (const seam_call &c : calls) {
            std::memcpy(copy.data(), pixels + c.first_read * kStride, size_t{c.rows_read} * kStride);
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(state.iterations() * bytes_read(calls));
}

BENCHMARK(BM_SeamImportReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeamImportFast)->Unit(benchmark::kMillisecond);
// Each kernel is registered by name; one the machine lacks is reported as skipped.
BENCHMARK_CAPTURE(BM_SeamImportKernel, portable, "portable")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SeamImportKernel, sse2, "sse2")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SeamImportKernel, avx2, "avx2")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeamImportMemcpy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
