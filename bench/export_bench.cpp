// The whole export of screenshot-like documents of 10, 40 and 160 one-column
// sheets, made once of one tall source and once of many short ones, with
// run-length and with Flate sheets, against what it cannot go below: decoding
// every source once plus run-length writing the same sheets. Goals: the time per sheet stays flat as
// documents grow, the export stays within 1.3 times decode + write, and the peak memory of a run stays within
// one decoded source and three sheet bitmaps.
#include <SDL3_image/SDL_image.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/screenshot.h"
#include "window.h"

namespace {

constexpr int kWidth = 800;
// One A4 page of a source kWidth pixels wide, 1414 layout rows of 1000 across.
constexpr int kRowsPerPage = 1414 * kWidth / 1000;
// Each short source spans two pages minus a fifth of one: 2 * 1131 - 1131 / 5 = 2262 - 226 = 2036
// rows.
constexpr int kShortSourcePages = 2;
// Short sources cycle through this many PNG files by index modulo 4. A 160-sheet document
// therefore lists 80 sources but reads only four distinct files.
constexpr int kDistinctShortSources = 4;
constexpr double kMebibyte = 1048576.0;

using clock_type = std::chrono::steady_clock;

// Wall time on the steady clock, so clock adjustments during a run cannot make a duration
// negative.
double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// Created in main and removed whole after every benchmark has run, along with the PNGs and the
// output PDF.
std::filesystem::path bench_folder() {
    return std::filesystem::temp_directory_path() / "tolvane-export-bench";
}

// Browser captures have no alpha channel, so the files are saved as RGB, as they are.
bool save_screenshot_png(const std::string &path, int height, uint32_t seed_offset) {
    // The picture is drawn seed_offset rows taller than needed, and only its top height rows are
    // kept. Every offset therefore yields a file of the same height but drawn at a different size.
    SDL_Surface *picture = make_screenshot(kWidth, height + static_cast<int>(seed_offset));
    if (picture == nullptr) return false;
    // Conversion drops the alpha channel.
    SDL_Surface *rgb = SDL_ConvertSurface(picture, SDL_PIXELFORMAT_RGB24);
    SDL_DestroySurface(picture);
    if (rgb == nullptr) return false;
    // Only the top height rows are copied into a surface of exactly that size.
    const SDL_Rect top{0, 0, kWidth, height};
    SDL_Surface *cropped = SDL_CreateSurface(kWidth, height, SDL_PIXELFORMAT_RGB24);
    // Short-circuiting skips the blit when the surface could not be made, and skips the save when
    // the blit fails.
    const bool saved = cropped != nullptr && SDL_BlitSurface(rgb, &top, cropped, nullptr) &&
                       IMG_SavePNG(cropped, path.c_str());
    SDL_DestroySurface(cropped);
    SDL_DestroySurface(rgb);
    return saved;
}

// Holds the path strings whose c_str pointers both the document's source list and sources point
// at. Copying is deleted because the destructor frees the layout and the document.
struct bench_document {
    std::vector<std::string> paths;
    std::vector<app_export_source> sources;
    kestro_document *document = nullptr;
    kestro_layout layout{};

    bench_document() = default;
    bench_document(const bench_document &) = delete;
    bench_document &operator=(const bench_document &) = delete;
    // The layout is destroyed before the document it was built from.
    ~bench_document() {
        kestro_layout_destroy(&layout);
        kestro_document_destroy(document);
    }
};

bool lay_out(bench_document *doc, const std::vector<std::pair<std::string, int>> &files) {
    if (kestro_document_create(&doc->document) != KESTRO_STATUS_OK) return false;
    // Every path is stored before any c_str pointer is taken. Pushing while taking pointers could
    // reallocate the vector and leave earlier pointers dangling.
    for (const auto &[path, height] : files)
        doc->paths.push_back(path);
    for (size_t i = 0; i < files.size(); ++i) {
        const kestro_source_info info{doc->paths[i].c_str(), static_cast<uint32_t>(kWidth),
                                      static_cast<uint32_t>(files[i].second)};
        size_t index = 0;
        // On failure the half-filled document stays in doc, and the destructor frees it.
        if (kestro_document_add_source(doc->document, &info, &index) != KESTRO_STATUS_OK) return false;
        // The export's view of the same source shares the path pointer and size given to the
        // document.
        doc->sources.push_back({doc->paths[i].c_str(), info.width, info.height});
    }
    kestro_layout_options options;
    // A4 layout 1000 units across, the figure kRowsPerPage is derived from.
    kestro_layout_options_a4(&options, 1000);
    return kestro_layout_build(doc->document, &options, &doc->layout) == KESTRO_STATUS_OK;
}

// Writes any missing PNG, then lays the files out. Names depend only on the sheet count or the
// short index, so files written by one benchmark are reused by later ones.
bool make_document(bench_document *doc, int sheets, bool tall) {
    const std::filesystem::path folder = bench_folder();
    std::vector<std::pair<std::string, int>> files;
    if (tall) {
        const std::string path = (folder / ("tall-" + std::to_string(sheets) + ".png")).string();
        // Leaves the last sheet two thirds full. For 10 sheets: 10 * 1131 - 1131 / 3 = 11310 - 377
        // = 10933 rows.
        const int height = sheets * kRowsPerPage - kRowsPerPage / 3;
        if (!std::filesystem::exists(path) && !save_screenshot_png(path, height, 0)) return false;
        files.push_back({path, height});
    } else {
        const int height = kShortSourcePages * kRowsPerPage - kRowsPerPage / 5;
        // Two pages per short source. For 40 sheets this gives 20 sources, files short-0 to
        // short-3 each listed five times.
        for (int i = 0; i < sheets / kShortSourcePages; ++i) {
            const std::string path =
                (folder / ("short-" + std::to_string(i % kDistinctShortSources) + ".png")).string();
            if (!std::filesystem::exists(path) &&
                !save_screenshot_png(path, height, static_cast<uint32_t>(i % kDistinctShortSources)))
                return false;
            files.push_back({path, height});
        }
    }
    return lay_out(doc, files);
}

// The request points into doc's layout and sources, so it is usable only while doc lives.
app_export_request request_for(const bench_document &doc, kestro_pdf_encoding encoding) {
    return app_export_request{.slices = doc.layout.slices,
                              .slice_count = doc.layout.slice_count,
                              .sources = doc.sources.data(),
                              .source_count = doc.sources.size(),
                              .columns = 1,
                              .margin = 0.08f,
                              .page_number_mode = KESTRO_PAGE_NUMBER_HIDDEN,
                              .for_print = 0,
                              .encoding = encoding,
                              .font = nullptr,
                              .progress = nullptr,
                              .progress_user = nullptr,
                              .decoded = nullptr,
                              .keep_existing = 0,
                              .identities = nullptr};
}

// The kernel's own high-water mark of this process, restarted at the current size.
void restart_peak_memory() {
    // Writing 5 to clear_refs makes Linux reset VmHWM to the current resident size, so a later
    // VmHWM reading reflects only what follows.
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Returns the kB figure after the field name converted to MiB, or 0 when the field is absent. For
// "VmHWM:   204800 kB", stod skips the spaces and stops at " kB", giving 200.0.
double status_mebibytes(const char *field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // rfind with position 0 only matches at the start, so this is a prefix test.
        if (line.rfind(field, 0) == 0) return std::stod(line.substr(std::string(field).size())) / 1024.0;
    }
    return 0.0;
}

// Time to decode each listed source once; repeated short files are decoded each time they are
// listed. Returns -1 on any decode failure.
double decode_every_source_once(const bench_document &doc) {
    const auto start = clock_type::now();
    for (const app_export_source &source : doc.sources) {
        kestro_image_info info{};
        SDL_Surface *surface = nullptr;
        if (app_decode_image(source.path, &info, &surface) != KESTRO_STATUS_OK) return -1.0;
        SDL_DestroySurface(surface);
    }
    return seconds_since(start);
}

// Owns the composed pages; the destructor releases every stored page, also when composing stopped
// early.
struct composed_sheets {
    std::vector<kestro_pdf_page> pages;
    ~composed_sheets() {
        for (kestro_pdf_page &page : pages)
            app_pdf_release_page(nullptr, 0, &page);
    }
};

// Hands the writer the page composed beforehand for the index it asks for, so the timed write does
// no composing.
kestro_status write_from_memory(void *user, uint64_t index, kestro_pdf_page *page) {
    *page = static_cast<composed_sheets *>(user)->pages[index];
    return KESTRO_STATUS_OK;
}

// Run-length writing of sheets composed beforehand.
double write_same_sheets(const bench_document &doc, const std::string &destination) {
    const app_export_request request = request_for(doc, KESTRO_PDF_ENCODING_RUN_LENGTH);
    composed_sheets sheets;
    // One decoded-source record is passed to every compose call and released once after the loop.
    app_decoded_source decoded{nullptr, SIZE_MAX};
    for (uint64_t k = 0; k < app_export_sheet_count(&request); ++k) {
        kestro_pdf_page page{};
        uint32_t dpi = 0;
        const kestro_status status = app_compose_sheet(&request, &decoded, k, &page, &dpi);
        // Stored before the status check so the destructor releases it on failure too.
        sheets.pages.push_back(page);
        if (status != KESTRO_STATUS_OK) return -1.0;
    }
    app_decoded_source_release(&decoded);
    // Timing starts only after composing, so the figure is writing alone.
    const auto start = clock_type::now();
    if (kestro_pdf_write_rgb_stream(destination.c_str(), sheets.pages.size(), write_from_memory, nullptr,
                                    &sheets) != KESTRO_STATUS_OK)
        return -1.0;
    return seconds_since(start);
}

// The timed export, its growth in peak memory, and the file size come from the single iteration
// main registers. The decode and write baselines run after it, so they cannot raise the measured
// peak.
void export_document(benchmark::State &state, int sheets, bool tall, kestro_pdf_encoding encoding) {
    bench_document doc;
    if (!make_document(&doc, sheets, tall)) {
        state.SkipWithError("cannot make the sources");
        return;
    }
    const app_export_request request = request_for(doc, encoding);
    const std::string destination = (bench_folder() / "out.pdf").string();
    double export_seconds = 0.0, peak = 0.0, file_bytes = 0.0;
    for (auto _ : state) {
        // Peak minus this figure is the memory the export added on top of what the process already
        // held.
        const double resident_before = status_mebibytes("VmRSS:");
        restart_peak_memory();
        const auto start = clock_type::now();
        app_export_result result{};
        if (app_export_run(&request, destination.c_str(), &result) != KESTRO_STATUS_OK) {
            state.SkipWithError("export failed");
            return;
        }
        export_seconds = seconds_since(start);
        peak = status_mebibytes("VmHWM:") - resident_before;
        file_bytes = static_cast<double>(std::filesystem::file_size(destination));
        // Manual time makes the reported time the export alone, without the memory probes.
        state.SetIterationTime(export_seconds);
    }
    const double decode_seconds = decode_every_source_once(doc);
    const double write_seconds = write_same_sheets(doc, destination);
    std::filesystem::remove(destination);
    // The output file has already been removed on this path.
    if (decode_seconds < 0 || write_seconds < 0) {
        state.SkipWithError("baseline failed");
        return;
    }
    const uint64_t count = app_export_sheet_count(&request);
    uint64_t tallest = 0;
    for (const app_export_source &source : doc.sources)
        tallest = std::max<uint64_t>(tallest, source.height);
    // Three bytes a pixel of an A4 sheet at 300 dpi.
    const double sheet_bytes = 3.0 * static_cast<double>(kestro_a4_width_px(300) * kestro_a4_height_px(300));
    state.counters["sheets"] = static_cast<double>(count);
    state.counters["ms_per_sheet"] = 1000.0 * export_seconds / static_cast<double>(count);
    // Stated goal: at most 1.3.
    state.counters["export_vs_decode_write"] = export_seconds / (decode_seconds + write_seconds);
    state.counters["peak_MiB"] = peak;
    state.counters["file_MiB"] = file_bytes / kMebibyte;
    // One decoded source and three sheets at the largest size a sheet can take.
    state.counters["bound_MiB"] =
        (4.0 * kWidth * static_cast<double>(tallest) + 3.0 * sheet_bytes) / kMebibyte;
}

// Words as dense as a documentation page's: a line every 22 rows, eight words a line.
kestro_status fill_words(uint32_t height, kestro_source_words *words) {
    // Lines start at row 10 and step 22 rows while a line's bottom, top + 18, stays above height.
    // The 10933-row source of 10 sheets gets 496 lines, 3968 words.
    for (uint32_t top = 10; top + 18 < height; top += 22)
        for (uint32_t k = 0; k < 8; ++k) {
            // Eight words 96 wide at steps of 110, starting at column 20.
            const uint32_t left = 20 + k * 110;
            const kestro_source_word word{
                left,     top,      left + 96,
                top + 18, top + 14, 0,
                0,        90,       static_cast<uint8_t>(k == 0 ? KESTRO_WORD_STARTS_LINE : 0)};
            // Thirteen is the length of "documentation"; any failure to add is reported as out of
            // memory.
            if (kestro_source_words_add(words, &word, "documentation", 13) != KESTRO_STATUS_OK)
                return KESTRO_STATUS_OUT_OF_MEMORY;
        }
    return KESTRO_STATUS_OK;
}

// Seconds for one export, or -1 when it fails.
double timed_export(const app_export_request &request, const std::string &destination) {
    const auto start = clock_type::now();
    app_export_result result{};
    if (app_export_run(&request, destination.c_str(), &result) != KESTRO_STATUS_OK) return -1.0;
    return seconds_since(start);
}

// A searchable export once the text has been read: the words laid on each
// sheet against the same export without them.
void export_with_read_words(benchmark::State &state, int sheets) {
    bench_document doc;
    if (!make_document(&doc, sheets, true)) {
        state.SkipWithError("cannot make the sources");
        return;
    }
    // Sized up front so the pointers taken below stay valid.
    std::vector<kestro_source_words> words(doc.sources.size());
    std::vector<const kestro_source_words *> pointers;
    for (size_t i = 0; i < doc.sources.size(); ++i) {
        if (fill_words(doc.sources[i].height, &words[i]) != KESTRO_STATUS_OK) {
            state.SkipWithError("out of memory");
            return;
        }
        pointers.push_back(&words[i]);
    }
    const app_export_request plain = request_for(doc, KESTRO_PDF_ENCODING_FLATE);
    // Same request with only the words added, so the ratio isolates their cost.
    app_export_request searchable = plain;
    searchable.source_words = pointers.data();
    const std::string destination = (bench_folder() / "out.pdf").string();
    double with_words = 0.0, without = 0.0;
    for (auto _ : state) {
        without = timed_export(plain, destination);
        with_words = timed_export(searchable, destination);
        // A failed export returns -1, and a zero time would make the ratio meaningless.
        if (without <= 0.0 || with_words <= 0.0) {
            state.SkipWithError("export failed");
            return;
        }
        // The reported time is the export with words; the plain one serves only for the ratio.
        state.SetIterationTime(with_words);
    }
    std::filesystem::remove(destination);
    // The tall document has one source, so the first source's count is the whole document's.
    state.counters["words"] = static_cast<double>(words.empty() ? 0 : words[0].word_count);
    state.counters["with_vs_without_words"] = with_words / without;
    for (kestro_source_words &read : words)
        kestro_source_words_destroy(&read);
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    // Initialises no subsystems; surfaces and image saving need none.
    if (!SDL_Init(0)) return 1;
    std::filesystem::create_directories(bench_folder());
    for (const kestro_pdf_encoding encoding : {KESTRO_PDF_ENCODING_RUN_LENGTH, KESTRO_PDF_ENCODING_FLATE}) {
        const char *encoding_name = encoding == KESTRO_PDF_ENCODING_FLATE ? "flate" : "rle";
        for (const bool tall : {true, false}) {
            for (const int sheets : {10, 40, 160}) {
                const std::string name = std::string("export_") + encoding_name + "/" +
                                         (tall ? "one_tall_source/" : "short_sources/") +
                                         std::to_string(sheets) + "_sheets";
                // One iteration with manual time, as export_document assumes when it keeps the
                // last iteration's figures.
                benchmark::RegisterBenchmark(name.c_str(), export_document, sheets, tall, encoding)
                    ->Unit(benchmark::kMillisecond)
                    ->UseManualTime()
                    ->Iterations(1);
            }
        }
    }
    for (const int sheets : {10, 40}) {
        const std::string name =
            "export_flate/read_words/one_tall_source/" + std::to_string(sheets) + "_sheets";
        benchmark::RegisterBenchmark(name.c_str(), export_with_read_words, sheets)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Removes every generated PNG and the output folder.
    std::filesystem::remove_all(bench_folder());
    SDL_Quit();
    return 0;
}
