// One whole frame at 1440 x 900 on the offscreen driver, for a document of
// one sheet and one of 300 sheets, viewed at the top and in the middle. Only
// the visible sheets and pages are drawn, so the frame must cost the same
// however long the document is. The same frame at display scale 2 fills four
// times the pixels; it must stay within twice the time of the 1x frame. And
// the texts of an import's step, new every time, and a fresh window's first
// frame, where every text is new. Light paper on a document of light
// images costs nothing more a turn.
#include <benchmark/benchmark.h>

#include "window.h"

namespace {

constexpr int kOutputWidth = 1440;
constexpr int kOutputHeight = 900;
constexpr uint32_t kImageWidth = 200;
// At 200 pixels wide a page of 1414 layout units is 282.8 rows.
constexpr double kRowsPerPage = 282.8;

// A long screenshot of light stripes, about `pages` pages tall.
SDL_Surface *make_screenshot(int pages) {
    const int height = static_cast<int>(kRowsPerPage * pages);
    SDL_Surface *surface = SDL_CreateSurface(kImageWidth, height, SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr) return nullptr;
    for (int y = 0; y < height; y += 20) {
        const SDL_Rect stripe{0, y, static_cast<int>(kImageWidth), 20};
        const Uint8 shade = (y / 20) % 2 == 0 ? 250 : 225;
        SDL_FillSurfaceRect(surface, &stripe, SDL_MapSurfaceRGB(surface, shade, shade, 255));
    }
    return surface;
}

bool bring_up(App *app, float scale) {
    app_init_record(app);
    kestro_import_queue_init(&app->import.drop_queue);
    kestro_layout_options_a4(&app->workspace.layout_options, 1000);
    if (kestro_document_create(&app->workspace.document) != KESTRO_STATUS_OK) return false;
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
    SDL_SetHint(SDL_HINT_RENDER_LINE_METHOD, "3");  // as start-up sets it
    if (!SDL_Init(SDL_INIT_VIDEO)) return false;
    if (!SDL_CreateWindowAndRenderer("Tolvane", static_cast<int>(kOutputWidth * scale),
                                     static_cast<int>(kOutputHeight * scale), 0, &app->view.window,
                                     &app->view.renderer))
        return false;
    app_set_display_scale(app, scale);
    if (!TTF_Init()) return false;
    app->view.ttf_ready = true;
    app->view.ui_font = app_open_ui_font();
    return app->view.ui_font != nullptr && app_register_events(app);
}

// The application record as start-up leaves it, on the offscreen driver.
App *start_app(float scale) {
    App *app = static_cast<App *>(SDL_calloc(1, sizeof(App)));
    if (app == nullptr) return nullptr;
    if (!bring_up(app, scale)) {
        app_destroy(app);
        SDL_free(app);
        return nullptr;
    }
    SDL_SetRenderDrawBlendMode(app->view.renderer, SDL_BLENDMODE_BLEND);
    app_set_status(app, "Imported 1 image(s), skipped 0");
    app->workspace.page_numbers = KESTRO_PAGE_NUMBER_BOTTOM_RIGHT;
    return app;
}

bool load_screenshot(App *app, int pages) {
    SDL_Surface *surface = make_screenshot(pages);
    if (surface == nullptr) return false;
    const kestro_image_info info{KESTRO_IMAGE_FORMAT_PNG, static_cast<uint32_t>(surface->w),
                                 static_cast<uint32_t>(surface->h)};
    const bool committed =
        app_commit_decoded_image(app, "/bench/long.png", &info, surface) == KESTRO_STATUS_OK;
    SDL_DestroySurface(surface);
    if (!committed) return false;
    app_rebuild_layout(app, APP_LAYOUT_SCROLL_TO_TOP, APP_LAYOUT_FAILURE_KEEPS);
    return app->workspace.layout_ready;
}

// Range 0: pages of the screenshot; range 1: 0 viewed at the top, 1 in the middle;
// range 2: the display scale in percent.
void BM_Frame(benchmark::State &state) {
    App *app = start_app(static_cast<float>(state.range(2)) / 100.0f);
    if (app == nullptr) {
        state.SkipWithError("the offscreen driver or the UI font is unavailable");
        return;
    }
    if (!load_screenshot(app, static_cast<int>(state.range(0)))) {
        state.SkipWithError("the screenshot could not be committed");
    } else {
        if (state.range(1) != 0) {
            app->workspace.preview_scroll = app->workspace.editor_scroll = 1e9f;
            app_render(app);  // clamps both to their ends
            app->workspace.preview_scroll /= 2;
            app->workspace.editor_scroll /= 2;
        }
        app_render(app);  // fills the text cache
        for (auto _ : state)
            app_render(app);
        state.counters["sheets"] = static_cast<double>(kestro_sheet_count(
            kestro_slice_unit_count(app->workspace.layout.slices, app->workspace.layout.slice_count),
            app->workspace.columns));
    }
    app_destroy(app);
    SDL_free(app);
}

BENCHMARK(BM_Frame)
    ->ArgNames({"pages", "middle", "scale%"})
    ->Args({1, 0, 100})
    ->Args({300, 0, 100})
    ->Args({300, 1, 100})
    ->Args({300, 1, 200})
    ->Unit(benchmark::kMillisecond);

// The loop's turn for a document of light images, with light paper off
// (range 1: 0) and on (1): each turn looks whether an image waits to be
// shown inverted, then draws. Light images are never read again or
// redrawn differently, so both must cost what a plain frame costs.
void BM_LightPaperTurn(benchmark::State &state) {
    App *app = start_app(1.0f);
    if (app == nullptr) {
        state.SkipWithError("the offscreen driver or the UI font is unavailable");
        return;
    }
    bool loaded = true;
    for (int image = 0; image < 10 && loaded; ++image)
        loaded = load_screenshot(app, static_cast<int>(state.range(0)) / 10);
    if (!loaded) {
        state.SkipWithError("the screenshots could not be committed");
    } else {
        app->workspace.light_paper = state.range(1) != 0;
        app_render(app);  // fills the text cache
        for (auto _ : state) {
            app_light_paper_step(app);
            app_render(app);
        }
        state.counters["reads"] = app_light_paper_pending(app) ? 1 : 0;
    }
    app_destroy(app);
    SDL_free(app);
}

BENCHMARK(BM_LightPaperTurn)
    ->ArgNames({"pages", "light_paper"})
    ->Args({300, 0})
    ->Args({300, 1})
    ->Unit(benchmark::kMillisecond);

// A crop of a long capture (the profile capture, 1170 x 150 000, when it is
// there; stripes of that size otherwise) redrawn as the window does after
// the edit: overlaps merged again, the layout rebuilt, one frame drawn. Two
// crops take turns, so every frame redraws a changed layout. It must fit in
// one frame's budget, 16.7 ms at 60 Hz.
constexpr const char *kLongCapture = "/work/captures/profile/long/capture-1170x150000.png";

bool load_long_capture(App *app) {
    kestro_image_info info{};
    SDL_Surface *surface = nullptr;
    if (app_decode_image(kLongCapture, &info, &surface) != KESTRO_STATUS_OK) {
        surface = SDL_CreateSurface(1170, 150000, SDL_PIXELFORMAT_RGBA32);
        if (surface == nullptr) return false;
        for (int y = 0; y < surface->h; y += 20) {
            const SDL_Rect stripe{0, y, surface->w, 20};
            const Uint8 shade = (y / 20) % 2 == 0 ? 250 : 225;
            SDL_FillSurfaceRect(surface, &stripe, SDL_MapSurfaceRGB(surface, shade, shade, 255));
        }
        info = kestro_image_info{KESTRO_IMAGE_FORMAT_PNG, static_cast<uint32_t>(surface->w),
                                 static_cast<uint32_t>(surface->h)};
    }
    const bool committed = app_commit_decoded_image(app, kLongCapture, &info, surface) == KESTRO_STATUS_OK;
    SDL_DestroySurface(surface);
    if (!committed) return false;
    app_rebuild_layout(app, APP_LAYOUT_SCROLL_TO_TOP, APP_LAYOUT_FAILURE_KEEPS);
    return app->workspace.layout_ready;
}

void BM_CropLongCapture(benchmark::State &state) {
    App *app = start_app(1.0f);
    if (app == nullptr) {
        state.SkipWithError("the offscreen driver or the UI font is unavailable");
        return;
    }
    if (!load_long_capture(app)) {
        state.SkipWithError("the long capture could not be committed");
    } else {
        const kestro_crop crops[] = {{60, 140, 90, 200}, {120, 0, 0, 2000}};
        size_t turn = 0;
        app_render(app);  // fills the text cache
        for (auto _ : state) {
            kestro_document_set_crop(app->workspace.document, 0, crops[turn++ % 2]);
            app_merge_overlaps(app);
            app_rebuild_layout(app, APP_LAYOUT_SCROLL_KEPT, APP_LAYOUT_FAILURE_KEEPS);
            app_render(app);
        }
        state.counters["pages"] = static_cast<double>(app->workspace.layout.page_count);
    }
    app_destroy(app);
    SDL_free(app);
}

BENCHMARK(BM_CropLongCapture)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Frames while the window reads an image's text in the background, against
// frames at rest: the reading's engines run at the lowest priority on every
// core, and the frame (a scroll of a 300-page document, drawn anew each
// time) must take at most 1.2 times as long. The text read is a
// documentation capture's when it is there.
constexpr const char *kTextCapture = "/work/captures/cut-ink/desktop-1x/tutorial-introduction.png";

struct background_reading {
    SDL_Surface *image = nullptr;
    SDL_AtomicInt stop{};
    SDL_AtomicInt rounds{};
};

int SDLCALL read_until_stopped(void *data) {
    auto *reading = static_cast<background_reading *>(data);
    const app_image_reading request{.engine = app_tesseract_engine(),
                                    .languages = "eng",
                                    .rgba = static_cast<const uint8_t *>(reading->image->pixels),
                                    .width = static_cast<uint32_t>(reading->image->w),
                                    .height = static_cast<uint32_t>(reading->image->h),
                                    .pitch = static_cast<size_t>(reading->image->pitch),
                                    .idle_priority = true,
                                    .cancel = &reading->stop};
    app_thread_run_idle();
    while (SDL_GetAtomicInt(&reading->stop) == 0) {
        kestro_source_words words{};
        app_read_image_words(&request, &words);
        kestro_source_words_destroy(&words);
        SDL_AddAtomicInt(&reading->rounds, 1);
    }
    return 0;
}

void BM_FrameWhileReading(benchmark::State &state) {
    const bool reading_on = state.range(0) != 0;
    App *app = start_app(1.0f);
    if (app == nullptr) {
        state.SkipWithError("the offscreen driver or the UI font is unavailable");
        return;
    }
    background_reading reading;
    kestro_image_info info{};
    SDL_Thread *reader = nullptr;
    if (!load_screenshot(app, 300)) {
        state.SkipWithError("the screenshot could not be committed");
    } else if (reading_on && (!app_ocr_languages_installed("eng", nullptr, 0) ||
                              app_decode_image(kTextCapture, &info, &reading.image) != KESTRO_STATUS_OK)) {
        state.SkipWithError("no capture to read or no language data");
    } else {
        if (reading_on) reader = SDL_CreateThread(read_until_stopped, "bench-read", &reading);
        // Let the engines start before the frames are counted.
        if (reader != nullptr) SDL_Delay(1500);
        float scroll = 0.0f;
        for (auto _ : state) {
            scroll += 37.0f;
            app->workspace.preview_scroll = app->workspace.editor_scroll = scroll;
            app_render(app);
        }
    }
    SDL_SetAtomicInt(&reading.stop, 1);
    if (reader != nullptr) SDL_WaitThread(reader, nullptr);
    SDL_DestroySurface(reading.image);
    app_destroy(app);
    SDL_free(app);
}

BENCHMARK(BM_FrameWhileReading)
    ->ArgName("reading")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);

// A fresh window's first frame, the import screen with every text
// rasterised for the first time, as at start-up.
void BM_FirstFrame(benchmark::State &state) {
    for (auto _ : state) {
        state.PauseTiming();
        App *app = start_app(1.0f);
        state.ResumeTiming();
        if (app == nullptr) {
            state.SkipWithError("the offscreen driver or the UI font is unavailable");
            break;
        }
        app_render(app);
        state.PauseTiming();
        app_destroy(app);
        SDL_free(app);
        state.ResumeTiming();
    }
}

BENCHMARK(BM_FirstFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

// The texts of an import's step: a new progress text measured and drawn at
// another size than the interface font's, and drawn again in the status bar
// at the font's own size, as the import screen does for every file.
void BM_NewProgressText(benchmark::State &state) {
    App *app = start_app(1.0f);
    if (app == nullptr) {
        state.SkipWithError("the offscreen driver or the UI font is unavailable");
        return;
    }
    uint64_t step = 0;
    char text[64];
    for (auto _ : state) {
        SDL_snprintf(text, sizeof(text), "Processing %d/1000 (%d%%)", static_cast<int>(step % 1000 + 1),
                     static_cast<int>(step % 1000 / 10));
        ++step;
        benchmark::DoNotOptimize(app_text_width(app, text, 16.0f));
        app_draw_text_sized(app, text, 120, 90, 80, 10, 10, 16.0f);
        app_draw_text_sized(app, text, 90, 90, 90, 10, 40, 14.0f);
        SDL_FlushRenderer(app->view.renderer);
    }
    app_destroy(app);
    SDL_free(app);
}

BENCHMARK(BM_NewProgressText)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
