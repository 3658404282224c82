// A batch of ten phone screenshots (1170 x 2532 PNGs) imported through the
// window's own pipeline and loop, with one decode thread and with two: the
// time from the batch's start to its summary, the best and the median of a
// few runs each (alternating), and the ratios. Run it on a quiet machine; the
// import is meant to take at most 0.6 times as long with two threads as with
// one.
//
//   import_threads_bench [RUNS] [FOLDER]
//
// FOLDER holds the screenshots to import (every .png in it, in name order),
// for example ten screens of a page captured in Chromium at 390 x 844 CSS
// pixels and 3x (bench/overlap_capture.js); without it, one drawn chat cut
// into ten screens. The window is set up as the application sets up its
// own: SDL's software renderer unless SDL_RENDER_DRIVER names another one,
// frames shown without OpenGL, and vsync at rest.
#include <SDL3_image/SDL_image.h>
#include <SDL3_ttf/SDL_ttf.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/screenshot.h"
#include "window.h"

namespace {

constexpr int kScreenWidth = 1170;
constexpr int kScreenHeight = 2532;
constexpr int kScreens = 10;
constexpr int kDefaultRuns = 5;

struct Bench {
    App *app = nullptr;
    std::filesystem::path dir;
    std::vector<std::string> paths;
};

bool start_window(App *app) {
    app_init_record(app);
    kestro_layout_options_a4(&app->workspace.layout_options, 1000);
    if (kestro_document_create(&app->workspace.document) != KESTRO_STATUS_OK) return false;
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!SDL_Init(SDL_INIT_VIDEO) ||
        !SDL_CreateWindowAndRenderer("Tolvane", 1440, 900, 0, &app->view.window, &app->view.renderer))
        return false;
    app->view.vsync_at_rest = app->view.vsync_now = SDL_SetRenderVSync(app->view.renderer, 1);
    SDL_SetRenderDrawBlendMode(app->view.renderer, SDL_BLENDMODE_BLEND);
    // The import screen's texts are drawn every frame, as in the window.
    app->view.ttf_ready = TTF_Init();
    app->view.ui_font = app->view.ttf_ready ? app_open_ui_font() : nullptr;
    return app->view.ui_font != nullptr && app_register_events(app);
}

// One long chat cut into screens, so that the files differ as a real series does.
bool write_screens(Bench *bench) {
    SDL_Surface *chat = make_screenshot(kScreenWidth, kScreenHeight * kScreens);
    if (chat == nullptr) return false;
    bool written = true;
    for (int i = 0; i < kScreens && written; ++i) {
        auto *top = static_cast<uint8_t *>(chat->pixels) + size_t(i) * kScreenHeight * size_t(chat->pitch);
        SDL_Surface *screen =
            SDL_CreateSurfaceFrom(kScreenWidth, kScreenHeight, chat->format, top, chat->pitch);
        const std::string path = (bench->dir / ("screen-" + std::to_string(i) + ".png")).string();
        written = screen != nullptr && IMG_SavePNG(screen, path.c_str());
        SDL_DestroySurface(screen);
        bench->paths.push_back(path);
    }
    SDL_DestroySurface(chat);
    return written;
}

// Every PNG in the folder, in name order; false when there is none.
bool list_screens(Bench *bench, const std::filesystem::path &folder) {
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file() && entry.path().extension() == ".png")
            bench->paths.push_back(entry.path().string());
    std::sort(bench->paths.begin(), bench->paths.end());
    return !error && !bench->paths.empty();
}

bool start(Bench *bench, const char *folder) {
    bench->app = static_cast<App *>(SDL_calloc(1, sizeof(App)));
    if (bench->app == nullptr || !start_window(bench->app)) return false;
    if (folder != nullptr) return list_screens(bench, folder);
    bench->dir = std::filesystem::temp_directory_path() / "tolvane-import-threads-bench";
    std::filesystem::create_directories(bench->dir);
    return write_screens(bench);
}

void stop(Bench *bench) {
    if (!bench->dir.empty()) std::filesystem::remove_all(bench->dir);
    if (bench->app != nullptr) app_destroy(bench->app);
    SDL_free(bench->app);
}

struct Timing {
    double wall = -1.0;  // seconds; negative when not every file came in
    double main_cpu = 0.0;
    double process_cpu = 0.0;
};

double cpu_seconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Imports the batch into an empty document as the window does, turn by turn.
Timing import_batch(Bench *bench, uint32_t decoders) {
    App *app = bench->app;
    app_clear_document(app);
    // The cleared images would wait for an undo in the graveyard, run after run.
    app_history_destroy(app);
    app->import.decoders = decoders;
    path_batch batch{};
    for (const std::string &path : bench->paths)
        if (!path_batch_append(&batch, path.c_str())) return {};
    const double main_before = cpu_seconds(RUSAGE_THREAD), process_before = cpu_seconds(RUSAGE_SELF);
    const Uint64 started = SDL_GetTicksNS();
    app_import_batch(app, &batch);
    while (app->import.busy) {
        app_run_loop_turn(app);
        if (app->import.busy) app_wait_for_next_turn(app);
    }
    const Uint64 finished = SDL_GetTicksNS();
    Timing timing{double(finished - started) / 1e9, cpu_seconds(RUSAGE_THREAD) - main_before,
                  cpu_seconds(RUSAGE_SELF) - process_before};
    path_batch_destroy(&batch);
    if (app->workspace.tile_set_count != bench->paths.size()) timing.wall = -1.0;
    return timing;
}

}  // namespace

int main(int argc, char **argv) {
    app_use_large_pages();
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRuns;
    Bench bench;
    const char *folder = argc > 2 ? argv[2] : nullptr;
    if (!start(&bench, folder)) {
        std::fprintf(stderr, "import_threads_bench: setup failed: %s\n", SDL_GetError());
        stop(&bench);
        return 1;
    }
    if (folder != nullptr)
        std::printf("%zu screenshots from %s", bench.paths.size(), folder);
    else
        std::printf("%d drawn screenshots of %d x %d", kScreens, kScreenWidth, kScreenHeight);
    std::printf(", best of %d runs, renderer %s, %d logical cores\n", runs,
                SDL_GetRendererName(bench.app->view.renderer), SDL_GetNumLogicalCPUCores());
    // Alternating, so that a machine that gets busier during the run burdens both alike.
    Timing best[2];
    std::vector<double> walls[2], main_cpus[2];
    for (int run = 0; run < runs; ++run) {
        for (uint32_t decoders = 1; decoders <= 2; ++decoders) {
            const Timing timing = import_batch(&bench, decoders);
            if (timing.wall < 0) {
                std::fprintf(stderr, "import_threads_bench: an import did not bring in every screenshot\n");
                stop(&bench);
                return 1;
            }
            Timing &kept = best[decoders - 1];
            if (kept.wall < 0 || timing.wall < kept.wall) kept = timing;
            walls[decoders - 1].push_back(timing.wall);
            main_cpus[decoders - 1].push_back(timing.main_cpu);
        }
    }
    // Each run's two imports follow each other, so their ratio is the least
    // touched by a machine that changes pace between runs.
    std::vector<double> paired;
    for (size_t run = 0; run < walls[0].size(); ++run)
        paired.push_back(walls[1][run] / walls[0][run]);
    std::sort(paired.begin(), paired.end());
    double medians[2];
    for (uint32_t decoders = 1; decoders <= 2; ++decoders) {
        std::vector<double> all = walls[decoders - 1], main_cpu = main_cpus[decoders - 1];
        std::sort(all.begin(), all.end());
        std::sort(main_cpu.begin(), main_cpu.end());
        medians[decoders - 1] = all[all.size() / 2];
        const Timing &kept = best[decoders - 1];
        std::printf(
            "%s: best %6.1f ms, median %6.1f ms (best run's CPU: main thread %.1f ms, process %.1f ms; "
            "main thread's median %.1f ms)\n  runs:",
            decoders == 1 ? "one decode thread " : "two decode threads", kept.wall * 1e3,
            medians[decoders - 1] * 1e3, kept.main_cpu * 1e3, kept.process_cpu * 1e3,
            main_cpu[main_cpu.size() / 2] * 1e3);
        for (const double wall : all)
            std::printf(" %.0f", wall * 1e3);
        std::printf(" ms\n");
    }
    std::printf("ratio: best %.3f, median %.3f, median of each run's own %.3f (target <= 0.6)\n",
                best[1].wall / best[0].wall, medians[1] / medians[0], paired[paired.size() / 2]);
    stop(&bench);
    return 0;
}
