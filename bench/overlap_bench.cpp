// Merging screen-by-screen captures. Given the sequences bench/overlap_captures.sh
// makes (TOLVANE_OVERLAP_CAPTURES=folder), every sequence is first checked row
// by row against the stack a perfect merge gives; then the cost of the merge
// (fingerprints of every row plus the search) is set beside the import's own
// work on the same screens (decoding them and the seam search). Without
// captures the timing runs on 14 drawn 1170 x 2280 screens of one long chat.
// The merge alone is then timed on 20 such screens and on a pair whose rows
// all look alike, from 2 000 to 16 000 rows: its time must grow with the rows,
// not with their square.
#include <SDL3_image/SDL_image.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/screenshot.h"
#include "window.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPhoneWidth = 1170;
constexpr int kPhoneHeight = 2280;
constexpr int kPhoneScreens = 14;
constexpr double kJpegRowTolerance = 3.0;  // mean channel difference of one row

struct Capture {
    std::string name;
    uint32_t screen_rows = 0, top_bar = 0, bottom_bar = 0;
    std::vector<uint32_t> scrolls;
    std::vector<std::string> files;
    bool jpeg = false;
};

Capture read_capture(const fs::path &folder) {
    Capture capture;
    capture.name = folder.filename().string();
    std::ifstream meta(folder / "meta.txt");
    std::string key;
    while (meta >> key) {
        if (key == "scrolls") {
            std::string line;
            std::getline(meta, line);
            std::istringstream values(line);
            for (uint32_t value = 0; values >> value;)
                capture.scrolls.push_back(value);
            continue;
        }
        uint32_t value = 0;
        meta >> value;
        if (key == "screen_rows") capture.screen_rows = value;
        if (key == "top_bar") capture.top_bar = value;
        if (key == "bottom_bar") capture.bottom_bar = value;
    }
    for (const auto &entry : fs::directory_iterator(folder)) {
        if (!entry.path().stem().string().starts_with("screen-")) continue;
        capture.files.push_back(entry.path().string());
        capture.jpeg = capture.jpeg || entry.path().extension() == ".jpg";
    }
    // screen-10 sorts before screen-2 by name; by number it must not.
    std::sort(capture.files.begin(), capture.files.end(), [](const std::string &a, const std::string &b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return capture;
}

std::vector<SDL_Surface *> decode_all(const std::vector<std::string> &files) {
    std::vector<SDL_Surface *> surfaces;
    for (const std::string &file : files) {
        kestro_image_info info{};
        SDL_Surface *surface = nullptr;
        if (app_decode_image(file.c_str(), &info, &surface) != KESTRO_STATUS_OK) surface = nullptr;
        surfaces.push_back(surface);
    }
    return surfaces;
}

void release_all(std::vector<SDL_Surface *> &surfaces) {
    for (SDL_Surface *surface : surfaces)
        SDL_DestroySurface(surface);
    surfaces.clear();
}

// A document of the screens with their prints, merged; null when one cannot be added.
kestro_document *merged_document(const std::vector<SDL_Surface *> &surfaces, size_t *out_joins) {
    kestro_document *document = nullptr;
    if (kestro_document_create(&document) != KESTRO_STATUS_OK) return nullptr;
    for (size_t i = 0; i < surfaces.size(); ++i) {
        const std::string path = "screen-" + std::to_string(i);
        const kestro_source_info info{path.c_str(), static_cast<uint32_t>(surfaces[i]->w),
                                      static_cast<uint32_t>(surfaces[i]->h)};
        size_t index = 0;
        if (kestro_document_add_source(document, &info, &index) != KESTRO_STATUS_OK ||
            kestro_row_prints_append(document, index, static_cast<const uint8_t *>(surfaces[i]->pixels),
                                     info.height,
                                     static_cast<size_t>(surfaces[i]->pitch)) != KESTRO_STATUS_OK) {
            kestro_document_destroy(document);
            return nullptr;
        }
    }
    kestro_overlap_merge_document(document, true, out_joins);
    return document;
}

struct RowRef {
    size_t screen;
    uint32_t row;
};

std::vector<RowRef> perfect_stack(const Capture &capture) {
    const uint32_t content_end = capture.screen_rows - capture.bottom_bar;
    std::vector<RowRef> rows;
    for (uint32_t y = 0; y < content_end; ++y)
        rows.push_back({0, y});
    for (size_t k = 1; k < capture.scrolls.size(); ++k)
        for (uint32_t y = content_end - (capture.scrolls[k] - capture.scrolls[k - 1]); y < content_end; ++y)
            rows.push_back({k, y});
    for (uint32_t y = content_end; y < capture.screen_rows; ++y)
        rows.push_back({capture.scrolls.size() - 1, y});
    return rows;
}

std::vector<RowRef> shown_stack(const kestro_document *document) {
    std::vector<RowRef> rows;
    for (size_t k = 0; k < document->source_count; ++k)
        for (uint32_t y = document->sources[k].shown_top; y < document->sources[k].shown_bottom; ++y)
            rows.push_back({k, y});
    return rows;
}

double row_difference(const std::vector<SDL_Surface *> &screens, const RowRef &a, const RowRef &b) {
    const SDL_Surface *sa = screens[a.screen], *sb = screens[b.screen];
    const auto *pa = static_cast<const uint8_t *>(sa->pixels) + size_t{a.row} * size_t(sa->pitch);
    const auto *pb = static_cast<const uint8_t *>(sb->pixels) + size_t{b.row} * size_t(sb->pitch);
    const size_t bytes = size_t(sa->w) * 4;
    uint64_t sum = 0;
    for (size_t i = 0; i < bytes; ++i)
        sum += static_cast<uint64_t>(std::abs(int{pa[i]} - int{pb[i]}));
    return static_cast<double>(sum) / static_cast<double>(bytes);
}

// One line per sequence; false when any stack differs from its perfect merge.
bool check_capture(const Capture &capture) {
    std::vector<SDL_Surface *> screens = decode_all(capture.files);
    const bool decoded = !screens.empty() && std::none_of(screens.begin(), screens.end(),
                                                          [](SDL_Surface *s) { return s == nullptr; });
    size_t joins = 0;
    kestro_document *document = decoded ? merged_document(screens, &joins) : nullptr;
    std::string verdict = "cannot decode";
    if (document != nullptr) {
        const std::vector<RowRef> shown = shown_stack(document), expected = perfect_stack(capture);
        verdict = "exact";
        if (shown.size() != expected.size()) {
            verdict = "FAIL: " + std::to_string(shown.size()) + " rows, a perfect merge has " +
                      std::to_string(expected.size());
        } else {
            const double tolerance = capture.jpeg ? kJpegRowTolerance : 0.0;
            for (size_t y = 0; y < shown.size(); ++y)
                if (row_difference(screens, shown[y], expected[y]) > tolerance) {
                    verdict = "FAIL: stack row " + std::to_string(y) + " differs";
                    break;
                }
        }
    }
    std::printf("%-48s %2zu screens %2zu joins  %s\n", capture.name.c_str(), capture.files.size(), joins,
                verdict.c_str());
    kestro_document_destroy(document);
    release_all(screens);
    return verdict == "exact";
}

// 14 phone screens of one long drawn chat, half a screen apart, as PNG files.
std::vector<std::string> drawn_phone_screens(const fs::path &folder) {
    std::vector<std::string> files;
    constexpr int kStep = kPhoneHeight / 2;
    SDL_Surface *chat = make_screenshot(kPhoneWidth, kPhoneHeight + (kPhoneScreens - 1) * kStep);
    if (chat == nullptr) return files;
    fs::create_directories(folder);
    for (int i = 0; i < kPhoneScreens; ++i) {
        auto *rows = static_cast<uint8_t *>(chat->pixels) + size_t(i) * kStep * size_t(chat->pitch);
        SDL_Surface *screen =
            SDL_CreateSurfaceFrom(kPhoneWidth, kPhoneHeight, chat->format, rows, chat->pitch);
        const std::string file = (folder / ("screen-" + std::to_string(i) + ".png")).string();
        if (screen != nullptr && IMG_SavePNG(screen, file.c_str())) files.push_back(file);
        SDL_DestroySurface(screen);
    }
    SDL_DestroySurface(chat);
    return files;
}

// The import's own work on one screen: decoding it and taking its cut profile.
void import_screens(const std::vector<std::string> &files) {
    kestro_document *document = nullptr;
    kestro_document_create(&document);
    for (const std::string &file : files) {
        kestro_image_info info{};
        SDL_Surface *surface = nullptr;
        if (app_decode_image(file.c_str(), &info, &surface) != KESTRO_STATUS_OK) continue;
        const kestro_source_info source{file.c_str(), info.width, info.height};
        size_t index = 0;
        kestro_document_add_source(document, &source, &index);
        kestro_cut_profile_attach(document, index, static_cast<const uint8_t *>(surface->pixels),
                                  static_cast<size_t>(surface->pitch));
        SDL_DestroySurface(surface);
    }
    kestro_document_destroy(document);
}

void BM_Import(benchmark::State &state, const std::vector<std::string> *files) {
    for (auto _ : state)
        import_screens(*files);
}

void BM_Merge(benchmark::State &state, const std::vector<SDL_Surface *> *screens) {
    for (auto _ : state) {
        size_t joins = 0;
        kestro_document *document = merged_document(*screens, &joins);
        benchmark::DoNotOptimize(joins);
        kestro_document_destroy(document);
    }
}

// The pixels of one source, for its prints.
struct PrintedSource {
    const uint8_t *rgba;
    uint32_t width, height;
    size_t pitch;
};

// A document of the given sources, each with its prints; null when one cannot be added.
kestro_document *printed_document(const std::vector<PrintedSource> &sources) {
    kestro_document *document = nullptr;
    if (kestro_document_create(&document) != KESTRO_STATUS_OK) return nullptr;
    for (size_t i = 0; i < sources.size(); ++i) {
        const std::string path = "screen-" + std::to_string(i);
        const kestro_source_info info{path.c_str(), sources[i].width, sources[i].height};
        size_t index = 0;
        if (kestro_document_add_source(document, &info, &index) != KESTRO_STATUS_OK ||
            kestro_row_prints_append(document, index, sources[i].rgba, sources[i].height, sources[i].pitch) !=
                KESTRO_STATUS_OK) {
            kestro_document_destroy(document);
            return nullptr;
        }
    }
    return document;
}

// Two 64-px-wide images whose rows all carry the same stripe; one of them has
// a blank row above and one below, so that no row stays put as a bar and
// every shift lines the stripes up over all but one end of the overlap:
// the first image framed, the overlap fails at its last row, the second
// framed, at its first.
kestro_document *stripe_pair(uint32_t rows, bool second_framed) {
    constexpr uint32_t kWidth = 64;
    std::vector<uint8_t> stripes(size_t{kWidth} * 4 * rows), framed;
    for (size_t i = 0; i < stripes.size(); i += 4) {
        const uint8_t value = (i / 4) % kWidth < kWidth / 2 ? 20 : 230;
        stripes[i] = stripes[i + 1] = stripes[i + 2] = value;
        stripes[i + 3] = 255;
    }
    framed = stripes;
    std::fill(framed.begin(), framed.begin() + kWidth * 4, uint8_t{255});
    std::fill(framed.end() - kWidth * 4, framed.end(), uint8_t{255});
    const PrintedSource plain_source{stripes.data(), kWidth, rows, kWidth * 4},
        framed_source{framed.data(), kWidth, rows, kWidth * 4};
    if (second_framed) return printed_document({plain_source, framed_source});
    return printed_document({framed_source, plain_source});
}

void merge_timed(benchmark::State &state, kestro_document *document) {
    size_t joins = 0;
    for (auto _ : state) {
        kestro_overlap_merge_document(document, true, &joins);
        benchmark::DoNotOptimize(joins);
    }
    state.counters["joins"] = static_cast<double>(joins);
}

void BM_MergeStripePair(benchmark::State &state) {
    const auto rows = static_cast<uint32_t>(state.range(0));
    kestro_document *document = stripe_pair(rows, state.range(1) != 0);
    if (document == nullptr) {
        state.SkipWithError("cannot make the stripe pair");
        return;
    }
    merge_timed(state, document);
    // Time per 1 000 rows: flat when the merge is linear.
    state.counters["per_1000_rows"] = benchmark::Counter(
        rows / 1000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    kestro_document_destroy(document);
}

// 20 phone screens of one long drawn chat, half a screen apart; only the merge is timed.
void BM_MergePhoneScreens(benchmark::State &state) {
    constexpr int kScreens = 20, kStep = kPhoneHeight / 2;
    SDL_Surface *chat = make_screenshot(kPhoneWidth, kPhoneHeight + (kScreens - 1) * kStep);
    if (chat == nullptr) {
        state.SkipWithError("cannot draw the chat");
        return;
    }
    std::vector<PrintedSource> screens;
    for (int i = 0; i < kScreens; ++i)
        screens.push_back(
            {static_cast<const uint8_t *>(chat->pixels) + size_t(i) * kStep * size_t(chat->pitch),
             kPhoneWidth, kPhoneHeight, static_cast<size_t>(chat->pitch)});
    kestro_document *document = printed_document(screens);
    SDL_DestroySurface(chat);
    if (document == nullptr) {
        state.SkipWithError("cannot print the screens");
        return;
    }
    merge_timed(state, document);
    kestro_document_destroy(document);
}

// CPU time of this thread, so that other work on a shared machine does not count.
double thread_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

template <typename Work>
double best_seconds(Work &&work) {
    double best = 1e30;
    for (int run = 0; run < 3; ++run) {
        const double start = thread_seconds();
        work();
        best = std::min(best, thread_seconds() - start);
    }
    return best;
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    const char *captures = std::getenv("TOLVANE_OVERLAP_CAPTURES");
    bool all_exact = true;
    std::vector<std::string> timing_files;
    const fs::path drawn = fs::temp_directory_path() / "tolvane-overlap-bench";
    if (captures != nullptr && fs::is_directory(captures)) {
        std::vector<fs::path> folders;
        for (const auto &entry : fs::directory_iterator(captures))
            if (fs::exists(entry.path() / "meta.txt")) folders.push_back(entry.path());
        std::sort(folders.begin(), folders.end());
        for (const fs::path &folder : folders) {
            const Capture capture = read_capture(folder);
            all_exact = check_capture(capture) && all_exact;
            if (capture.name == "timing-phone-14") timing_files = capture.files;
        }
    } else {
        std::printf("TOLVANE_OVERLAP_CAPTURES unset: timing on drawn screens only\n");
    }
    if (timing_files.empty()) timing_files = drawn_phone_screens(drawn);
    std::vector<SDL_Surface *> screens = decode_all(timing_files);
    if (screens.empty() ||
        std::any_of(screens.begin(), screens.end(), [](SDL_Surface *s) { return s == nullptr; })) {
        std::fprintf(stderr, "cannot make the timing screens\n");
        return 1;
    }
    const double import_seconds = best_seconds([&] { import_screens(timing_files); });
    const double merge_seconds = best_seconds([&] {
        size_t joins = 0;
        kestro_document_destroy(merged_document(screens, &joins));
    });
    std::printf(
        "%zu screens of %d x %d, CPU time: import %.1f ms, fingerprints and merge %.1f ms (%.1f %% of the "
        "import)\n",
        screens.size(), screens[0]->w, screens[0]->h, import_seconds * 1e3, merge_seconds * 1e3,
        100.0 * merge_seconds / import_seconds);

    benchmark::RegisterBenchmark("import_decode_and_seams", BM_Import, &timing_files)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("overlap_prints_and_merge", BM_Merge, &screens)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("overlap_merge_stripe_pair", BM_MergeStripePair)
        ->ArgsProduct({{2000, 4000, 8000, 16000}, {0, 1}})
        ->ArgNames({"rows", "second_framed"})
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("overlap_merge_20_phone_screens", BM_MergePhoneScreens)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    release_all(screens);
    if (fs::exists(drawn)) fs::remove_all(drawn);
    return all_exact ? 0 : 1;
}
