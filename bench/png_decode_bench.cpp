// The PNG decoder against the decode users would otherwise get: libpng
// expanding every row to RGBA itself (what the decoder did before its fast
// path). Runs on the PNG files named in TOLVANE_BENCH_PNGS (colon-separated;
// real captures) or, without it, on a drawn 1170 x 40000 chat screenshot.
// bench/import_vs_pil.sh sets PIL's decode of the same files beside it.
#include <SDL3_image/SDL_image.h>
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "decode.h"
#include "png_decode.h"
#include "support/screenshot.h"

namespace {

// Holds one input file: its path, all of its bytes, and the probed format and size. main fills the
// whole vector of these before registering any benchmark, because each benchmark keeps a pointer
// into that vector and a later push_back could move the elements.
struct bench_file {
    std::string path;
    std::vector<uint8_t> data;
    kestro_image_info info;
};

// Reads the whole file into memory so the timed loops never touch the disk. It returns true only
// when both the read and a second probe of the same path succeed and the probe reports PNG.
bool load(bench_file *file) {
    size_t size = 0;
    void *data = SDL_LoadFile(file->path.c_str(), &size);
    if (data == nullptr) return false;
    file->data.assign(static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + size);
    SDL_free(data);
    return kestro_image_probe_file(file->path.c_str(), &file->info) == KESTRO_STATUS_OK &&
           file->info.format == KESTRO_IMAGE_FORMAT_PNG;
}

// Each iteration wraps the in-memory bytes in a read-only stream, decodes them into a new surface
// and closes the stream. Stream setup is therefore timed with the decode.
void fast_path(benchmark::State &state, const bench_file *file) {
    for (auto _ : state) {
        SDL_IOStream *stream = SDL_IOFromConstMem(file->data.data(), file->data.size());
        SDL_Surface *surface = nullptr;
        const kestro_status status = app_decode_png(stream, &file->info, nullptr, &surface);
        SDL_CloseIO(stream);
        if (status != KESTRO_STATUS_OK) {
            state.SkipWithError("decode failed");
            break;
        }
        // Freeing the surface happens with the timer paused, so only the decode is measured.
        state.PauseTiming();
        SDL_DestroySurface(surface);
        state.ResumeTiming();
    }
    // Throughput counts 4 bytes per output pixel, so a 1170 x 40000 image counts 187 200 000 bytes
    // per iteration.
    state.SetBytesProcessed(int64_t(state.iterations()) * file->info.width * file->info.height * 4);
}

// libpng's simplified reader straight into one RGBA buffer.
void libpng_rgba(benchmark::State &state, const bench_file *file) {
    // The output buffer is allocated once, outside the timed loop. A row stride of 0 lets libpng
    // use tightly packed rows of width x 4 bytes.
    std::vector<uint8_t> pixels(size_t{file->info.width} * file->info.height * 4);
    for (auto _ : state) {
        // The simplified API needs a zeroed image with its version set. Starting a new read in
        // every iteration means header parsing is timed as well.
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (png_image_begin_read_from_memory(&image, file->data.data(), file->data.size()) == 0) {
            state.SkipWithError("libpng refused the file");
            break;
        }
        // begin_read fills in the file's own format, so RGBA must be set after it for libpng to
        // convert every row.
        image.format = PNG_FORMAT_RGBA;
        if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
            state.SkipWithError("libpng could not decode the file");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * file->info.width * file->info.height * 4);
}

// Splits the variable on colons, so "a.png:b.png" gives "a.png" and "b.png". An empty segment, as
// in "a::b" or after a trailing colon, becomes an empty path, which load then rejects. Without the
// variable, a drawn screenshot is saved to the temp directory. drawn is cleared when drawing or
// saving fails, so the list is empty and main has nothing to remove.
std::vector<std::string> bench_paths(std::string *drawn) {
    std::vector<std::string> paths;
    if (const char *list = std::getenv("TOLVANE_BENCH_PNGS"); list != nullptr && list[0] != '\0') {
        std::string rest = list;
        for (size_t at; (at = rest.find(':')) != std::string::npos; rest.erase(0, at + 1))
            paths.push_back(rest.substr(0, at));
        paths.push_back(rest);
        return paths;
    }
    SDL_Surface *screenshot = make_screenshot(1170, 40000);
    *drawn = (std::filesystem::temp_directory_path() / "tolvane-png-decode-bench.png").string();
    if (screenshot == nullptr || !IMG_SavePNG(screenshot, drawn->c_str())) drawn->clear();
    SDL_DestroySurface(screenshot);
    if (!drawn->empty()) paths.push_back(*drawn);
    return paths;
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    std::string drawn;
    std::vector<bench_file> files;
    // One unreadable file ends the program with status 1 before any benchmark runs.
    for (const std::string &path : bench_paths(&drawn)) {
        bench_file file{path, {}, {}};
        if (!load(&file)) {
            std::fprintf(stderr, "png_decode_bench: %s is no readable PNG\n", path.c_str());
            return 1;
        }
        files.push_back(std::move(file));
    }
    for (const bench_file &file : files) {
        // Names look like "shot.png_1170x40000", so each result shows its file and size.
        const std::string name = std::filesystem::path(file.path).filename().string() + "_" +
                                 std::to_string(file.info.width) + "x" + std::to_string(file.info.height);
        benchmark::RegisterBenchmark(("fast_path/" + name).c_str(), fast_path, &file)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(1.0);
        benchmark::RegisterBenchmark(("libpng_rgba/" + name).c_str(), libpng_rgba, &file)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(1.0);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Only a screenshot drawn by bench_paths is deleted; files named in the variable are left
    // alone.
    if (!drawn.empty()) std::filesystem::remove(drawn);
    return 0;
}
