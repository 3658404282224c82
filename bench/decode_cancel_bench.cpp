// How long a decode of a long capture goes on after it is canceled (Clear,
// quit or Ctrl+C while it decodes): the time from raising the cancel flag to
// the decoder's return (its teardown included), per format, against the whole
// decode for scale. The flag is raised a fixed time into the decode, so the
// decoder is mid-image. On a busy machine the wall time stretches; the
// decoder thread's own processor time over the same span does not.
#include <SDL3_image/SDL_image.h>
#include <benchmark/benchmark.h>
#include <webp/encode.h>

#include <pthread.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "decode.h"
#include "support/screenshot.h"

namespace {

constexpr int kWidth = 1170;
constexpr int kHeight = 40000;
// WebP holds at most 16383 rows.
constexpr int kWebpHeight = 16000;
constexpr auto kCancelAfter = std::chrono::milliseconds(150);

enum format_index { kPng, kJpeg, kWebp, kBmp, kFormatCount };
constexpr const char *kExtensions[kFormatCount] = {"png", "jpg", "webp", "bmp"};

std::string path_for(int format) {
    return (std::filesystem::temp_directory_path() /
            (std::string("tolvane-cancel-bench.") + kExtensions[format]))
        .string();
}

bool save_webp(SDL_Surface *surface, const char *path) {
    const SDL_Rect top{0, 0, surface->w, kWebpHeight};
    SDL_Surface *rgba = SDL_CreateSurface(surface->w, kWebpHeight, SDL_PIXELFORMAT_RGBA32);
    if (rgba == nullptr) return false;
    SDL_BlitSurface(surface, &top, rgba, nullptr);
    uint8_t *output = nullptr;
    const size_t size = WebPEncodeLosslessRGBA(static_cast<const uint8_t *>(rgba->pixels), rgba->w, rgba->h,
                                               rgba->pitch, &output);
    SDL_DestroySurface(rgba);
    const bool saved = size > 0 && SDL_SaveFile(path, output, size);
    WebPFree(output);
    return saved;
}

// The four files, written once per process.
bool write_files() {
    static const bool written = [] {
        SDL_Surface *screenshot = make_screenshot(kWidth, kHeight);
        if (screenshot == nullptr) return false;
        const bool ok = IMG_SavePNG(screenshot, path_for(kPng).c_str()) &&
                        IMG_SaveJPG(screenshot, path_for(kJpeg).c_str(), 90) &&
                        save_webp(screenshot, path_for(kWebp).c_str()) &&
                        SDL_SaveBMP(screenshot, path_for(kBmp).c_str());
        SDL_DestroySurface(screenshot);
        if (!ok) std::fprintf(stderr, "cannot write the test files: %s\n", SDL_GetError());
        return ok;
    }();
    return written;
}

double thread_cpu_seconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct decode_run {
    std::string path;
    SDL_AtomicInt cancel;
    kestro_status status = KESTRO_STATUS_OK;
    double returned_cpu = 0;
};

void decode_on_thread(decode_run *run) {
    kestro_image_info info{};
    SDL_Surface *surface = nullptr;
    run->status = app_decode_source(run->path.c_str(), &run->cancel, &info, &surface, nullptr);
    run->returned_cpu = thread_cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
    SDL_DestroySurface(surface);
}

void BM_CancelDuringDecode(benchmark::State &state) {
    if (!write_files()) {
        state.SkipWithError("cannot write the test files");
        return;
    }
    decode_run run;
    run.path = path_for(static_cast<int>(state.range(0)));
    double worst_ms = 0;
    double worst_cpu_ms = 0;
    for (auto _ : state) {
        SDL_SetAtomicInt(&run.cancel, 0);
        std::thread decoder(decode_on_thread, &run);
        std::this_thread::sleep_for(kCancelAfter);
        clockid_t decoder_clock{};
        pthread_getcpuclockid(decoder.native_handle(), &decoder_clock);
        const auto raised = std::chrono::steady_clock::now();
        const double raised_cpu = thread_cpu_seconds(decoder_clock);
        SDL_SetAtomicInt(&run.cancel, 1);
        decoder.join();
        const std::chrono::duration<double> latency = std::chrono::steady_clock::now() - raised;
        state.SetIterationTime(latency.count());
        worst_ms = std::max(worst_ms, latency.count() * 1000);
        // The decoder's own processor time meanwhile: what the latency would be on an idle machine.
        worst_cpu_ms = std::max(worst_cpu_ms, (run.returned_cpu - raised_cpu) * 1000);
        if (run.status != KESTRO_STATUS_CANCELED) {
            state.SkipWithError("the decode finished before the cancel: make the image longer");
            return;
        }
    }
    state.counters["worst_ms"] = worst_ms;
    state.counters["worst_cpu_ms"] = worst_cpu_ms;
    state.SetLabel(kExtensions[state.range(0)]);
}
BENCHMARK(BM_CancelDuringDecode)
    ->DenseRange(kPng, kBmp)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_WholeDecode(benchmark::State &state) {
    if (!write_files()) {
        state.SkipWithError("cannot write the test files");
        return;
    }
    decode_run run;
    run.path = path_for(static_cast<int>(state.range(0)));
    SDL_SetAtomicInt(&run.cancel, 0);
    for (auto _ : state)
        decode_on_thread(&run);
    state.SetLabel(kExtensions[state.range(0)]);
}
BENCHMARK(BM_WholeDecode)->DenseRange(kPng, kBmp)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
