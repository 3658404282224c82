// The two run-length passes of the PDF writer on one A4 sheet at 300 dpi
// (2480 x 3508 pixels) that looks like a screenshot: white background, rows
// of text-like marks and a photo-like region, against a memcpy of the same
// bytes. Each pass should stay within five times the memcpy time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "pdf_writer_internal.h"

namespace {

constexpr uint32_t kWidth = 2480;
constexpr uint32_t kHeight = 3508;

void put(std::vector<uint8_t> &rgb, uint32_t x, uint32_t y, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t *px = &rgb[(size_t{y} * kWidth + x) * 3];
    px[0] = r;
    px[1] = g;
    px[2] = b;
}

std::vector<uint8_t> screenshot_sheet() {
    std::vector<uint8_t> rgb(size_t{kWidth} * kHeight * 3, 0xFF);
    std::mt19937 rng(7);
    // Text: 40-pixel lines of word-like clusters of dark, anti-aliased strokes.
    for (uint32_t line_top = 150; line_top + 30 < 1700; line_top += 48) {
        uint32_t x = 180;
        while (x < kWidth - 400) {
            const uint32_t word = 40 + rng() % 160;
            for (uint32_t y = line_top; y < line_top + 28; ++y)
                for (uint32_t wx = x; wx < x + word; ++wx) {
                    const uint32_t stroke = (wx * 13 + y * 7 + (wx / 9) * 5) % 17;
                    if (stroke < 3) {
                        const uint8_t ink = static_cast<uint8_t>(stroke == 1 ? 20 : 120 + rng() % 90);
                        put(rgb, wx, y, ink, ink, static_cast<uint8_t>(ink + 10));
                    }
                }
            x += word + 24;
        }
    }
    // A photo: smooth colour gradients with sensor-like noise.
    for (uint32_t y = 1800; y < 3300; ++y)
        for (uint32_t x = 200; x < 2280; ++x) {
            const double s = std::sin(x * 0.004) * std::cos(y * 0.003);
            const int noise = static_cast<int>(rng() % 9) - 4;
            auto channel = [&](double base) {
                return static_cast<uint8_t>(std::clamp(static_cast<int>(base) + noise, 0, 255));
            };
            put(rgb, x, y, channel(128 + 100 * s), channel(90 + 60 * s + (y - 1800) * 0.05),
                channel(60 + (x - 200) * 0.08));
        }
    return rgb;
}

const std::vector<uint8_t> &sheet() {
    static const std::vector<uint8_t> rgb = screenshot_sheet();
    return rgb;
}

void BM_Memcpy(benchmark::State &state) {
    const std::vector<uint8_t> &rgb = sheet();
    std::vector<uint8_t> copy(rgb.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), rgb.data(), rgb.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * rgb.size()));
}

void BM_LengthPass(benchmark::State &state) {
    const std::vector<uint8_t> &rgb = sheet();
    uint64_t length = 0;
    for (auto _ : state) {
        if (!pdf_run_length_size(rgb, &length)) state.SkipWithError("length overflow");
        benchmark::DoNotOptimize(length);
    }
    state.counters["encoded_MB"] = static_cast<double>(length) / 1e6;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * rgb.size()));
}

void BM_WritePass(benchmark::State &state) {
    const std::vector<uint8_t> &rgb = sheet();
    const std::string path = "/tmp/pdf_writer_bench." + std::to_string(::getpid()) + ".rle";
    const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        state.SkipWithError("cannot create the output file");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) state.SkipWithError("cannot rewind");
        state.ResumeTiming();
        pdf_stream stream;
        const bool opened = pdf_stream_open(&stream, fd);
        const bool encoded = opened && pdf_write_run_length(&stream, rgb.data(), rgb.size());
        if (!pdf_stream_close(&stream) || !encoded) state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * rgb.size()));
    ::close(fd);
    ::unlink(path.c_str());
}

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LengthPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritePass)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
