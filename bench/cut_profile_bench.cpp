// What an import takes of every row of a 1170 x 40000 screenshot on its
// decode thread, in the 512-row bands a decoder hands over: the cut profile,
// the row prints, and both as the import takes them; the profile also by its
// pixel-by-pixel reference. The profile should cost a small part of the band's
// decode (decode_1170x40000_png_worker of import_bench).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "decode.h"
#include "support/screenshot.h"

namespace {

constexpr int kWidth = 1170;
constexpr int kHeight = 40000;
constexpr uint32_t kBandRows = 512;

SDL_Surface *screenshot() {
    static SDL_Surface *const surface = make_screenshot(kWidth, kHeight);
    return surface;
}

const uint8_t *pixels() {
    return static_cast<const uint8_t *>(screenshot()->pixels);
}

size_t pitch() {
    return static_cast<size_t>(screenshot()->pitch);
}

void count_bytes(benchmark::State &state) {
    state.SetBytesProcessed(state.iterations() * int64_t{kHeight} * kWidth * 4);
}

void BM_CutProfileReference(benchmark::State &state) {
    std::vector<uint8_t> profile(kHeight);
    for (auto _ : state) {
        kestro_cut_profile_compute_reference(pixels(), kWidth, kHeight, pitch(), profile.data());
        benchmark::DoNotOptimize(profile.data());
    }
    count_bytes(state);
}

// The bands of one image through `take`, as finish_band takes them.
template <typename Take>
void in_bands(Take take) {
    for (uint32_t y = 0; y < kHeight; y += kBandRows)
        take(pixels() + size_t{y} * pitch(), y, std::min<uint32_t>(kBandRows, kHeight - y));
}

void BM_CutProfileInBands(benchmark::State &state) {
    for (auto _ : state) {
        kestro_cut_profile_scan scan{};
        kestro_cut_profile_scan_begin(&scan, kWidth, kHeight);
        in_bands([&](const uint8_t *band, uint32_t first, uint32_t rows) {
            kestro_cut_profile_scan_feed(&scan, band, first, rows, pitch());
        });
        benchmark::DoNotOptimize(scan.profile);
        kestro_cut_profile_scan_end(&scan);
    }
    count_bytes(state);
}

void BM_RowPrintsInBands(benchmark::State &state) {
    std::vector<kestro_row_print> prints(kHeight);
    for (auto _ : state) {
        in_bands([&](const uint8_t *band, uint32_t first, uint32_t rows) {
            kestro_row_prints_compute(band, kWidth, rows, pitch(), prints.data() + first);
        });
        benchmark::DoNotOptimize(prints.data());
    }
    count_bytes(state);
}

void BM_PrintsAndProfileInBands(benchmark::State &state) {
    std::vector<kestro_row_print> prints(kHeight);
    for (auto _ : state) {
        kestro_cut_profile_scan scan{};
        kestro_cut_profile_scan_begin(&scan, kWidth, kHeight);
        in_bands([&](const uint8_t *band, uint32_t first, uint32_t rows) {
            kestro_row_prints_compute(band, kWidth, rows, pitch(), prints.data() + first);
            kestro_cut_profile_scan_feed(&scan, band, first, rows, pitch());
        });
        benchmark::DoNotOptimize(scan.profile);
        kestro_cut_profile_scan_end(&scan);
    }
    count_bytes(state);
}

// The same, a few rows of the band at a time, so that the profile reads rows
// the prints have just brought into the cache.
void BM_PrintsAndProfileInSteps(benchmark::State &state) {
    const auto step = static_cast<uint32_t>(state.range(0));
    std::vector<kestro_row_print> prints(kHeight);
    for (auto _ : state) {
        kestro_cut_profile_scan scan{};
        kestro_cut_profile_scan_begin(&scan, kWidth, kHeight);
        in_bands([&](const uint8_t *band, uint32_t first, uint32_t rows) {
            for (uint32_t r = 0; r < rows; r += step) {
                const uint32_t count = std::min(step, rows - r);
                kestro_row_prints_compute(band + r * pitch(), kWidth, count, pitch(),
                                          prints.data() + first + r);
                kestro_cut_profile_scan_feed(&scan, band + r * pitch(), first + r, count, pitch());
            }
        });
        benchmark::DoNotOptimize(scan.profile);
        kestro_cut_profile_scan_end(&scan);
    }
    count_bytes(state);
}

BENCHMARK(BM_CutProfileReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CutProfileInBands)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowPrintsInBands)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintsAndProfileInBands)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintsAndProfileInSteps)->Arg(1)->Arg(8)->Arg(32)->Arg(128)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (screenshot() == nullptr) {
        std::fprintf(stderr, "cut_profile_bench: no memory for the screenshot\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    SDL_DestroySurface(screenshot());
    return 0;
}
