// What one tall screenshot costs the main thread when it is committed whole
// (texture strips, row prints and cut profile) next to what it costs the
// decode thread to decode it from its PNG file. The commit runs between two
// frames, so it must be a small fraction of the decode. The commit is measured on the renderer
// the offscreen driver picks and on SDL's software renderer.
#include <SDL3_image/SDL_image.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/screenshot.h"
#include "window.h"

namespace {

// One phone-width screenshot 40000 rows tall.
constexpr int kWidth = 1170;
constexpr int kHeight = 40000;

struct BenchApp {
    App *app = nullptr;
    SDL_Surface *screenshot = nullptr;
    std::string png_path;
    // A second window, because a window has one renderer.
    SDL_Window *software_window = nullptr;
    SDL_Renderer *software_renderer = nullptr;
};

bool start(BenchApp *bench) {
    // Zeroed so app_init_record starts from known values, and so stop can tell what was created.
    bench->app = static_cast<App *>(SDL_calloc(1, sizeof(App)));
    if (bench->app == nullptr) return false;
    App *app = bench->app;
    app_init_record(app);
    kestro_layout_options_a4(&app->workspace.layout_options, 1000);
    if (kestro_document_create(&app->workspace.document) != KESTRO_STATUS_OK) return false;
    // Set before SDL_Init so the offscreen driver is chosen, letting the benchmark run without a
    // display.
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
    if (!SDL_Init(SDL_INIT_VIDEO)) return false;
    if (!SDL_CreateWindowAndRenderer("Tolvane", 1440, 900, 0, &app->view.window, &app->view.renderer))
        return false;
    bench->software_window = SDL_CreateWindow("Tolvane software", 1440, 900, 0);
    if (bench->software_window == nullptr) return false;
    // The named software renderer, so its cost can be compared with whichever renderer the driver
    // picked for the app's window.
    bench->software_renderer = SDL_CreateRenderer(bench->software_window, SDL_SOFTWARE_RENDERER);
    if (bench->software_renderer == nullptr) return false;
    bench->screenshot = make_screenshot(kWidth, kHeight);
    if (bench->screenshot == nullptr) return false;
    bench->png_path = (std::filesystem::temp_directory_path() / "tolvane-import-bench.png").string();
    // The decode benchmark reads this file.
    return IMG_SavePNG(bench->screenshot, bench->png_path.c_str());
}

// Copes with a partly finished start, since main calls it after a setup failure too.
void stop(BenchApp *bench) {
    if (!bench->png_path.empty()) std::filesystem::remove(bench->png_path);
    SDL_DestroySurface(bench->screenshot);
    if (bench->software_renderer != nullptr) SDL_DestroyRenderer(bench->software_renderer);
    if (bench->software_window != nullptr) SDL_DestroyWindow(bench->software_window);
    if (bench->app != nullptr) app_destroy(bench->app);
    SDL_free(bench->app);
}

// Drops the committed tile sets and recreates an empty document, so each commit starts from the
// same state and lands at index 0.
void forget_committed_images(App *app) {
    app_destroy_tile_sets(app);
    kestro_document_destroy(app->workspace.document);
    app->workspace.document = nullptr;
    kestro_document_create(&app->workspace.document);
}

void commit(benchmark::State &state, BenchApp *bench, SDL_Renderer *renderer) {
    App *app = bench->app;
    SDL_Renderer *own_renderer = app->view.renderer;
    // The app's renderer is swapped for the one under test and restored at the end.
    app->view.renderer = renderer;
    state.SetLabel(SDL_GetRendererName(renderer));
    const kestro_image_info info{KESTRO_IMAGE_FORMAT_PNG, kWidth, kHeight};
    size_t strips = 0, profile_rows = 0;
    for (auto _ : state) {
        if (app_commit_decoded_image(app, bench->png_path.c_str(), &info, bench->screenshot) !=
            KESTRO_STATUS_OK) {
            state.SkipWithError("commit failed");
            break;
        }
        // Reading the counts and clearing the images are kept out of the measured time.
        state.PauseTiming();
        strips = app->workspace.tile_sets[0].tile_count;
        profile_rows = app->workspace.document->sources[0].cut_profile_rows;
        forget_committed_images(app);
        state.ResumeTiming();
    }
    state.counters["strips"] = double(strips);
    state.counters["profile_rows"] = double(profile_rows);
    app->view.renderer = own_renderer;
}

void decode(benchmark::State &state, BenchApp *bench) {
    for (auto _ : state) {
        kestro_image_info info{};
        SDL_Surface *surface = nullptr;
        if (app_decode_image(bench->png_path.c_str(), &info, &surface) != KESTRO_STATUS_OK) {
            state.SkipWithError("decode failed");
            break;
        }
        // Freeing the surface is not part of the decode cost.
        state.PauseTiming();
        SDL_DestroySurface(surface);
        state.ResumeTiming();
    }
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    BenchApp bench;
    if (!start(&bench)) {
        std::fprintf(stderr, "import_bench: setup failed: %s\n", SDL_GetError());
        stop(&bench);
        return 1;
    }
    // Registered after start, so the renderer pointers passed here exist.
    benchmark::RegisterBenchmark("commit_1170x40000_main_thread", commit, &bench, bench.app->view.renderer)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2.0);
    benchmark::RegisterBenchmark("commit_1170x40000_main_thread_software", commit, &bench,
                                 bench.software_renderer)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2.0);
    benchmark::RegisterBenchmark("decode_1170x40000_png_worker", decode, &bench)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2.0);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    stop(&bench);
    return 0;
}
