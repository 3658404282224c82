// tolvane-export: the window's Export from the command line. It lays the
// images out exactly as the window does (same cut profiles, same layout, same
// pipeline), so the same images and choices give the same PDF bytes. It never
// starts the video subsystem, so it runs on a server without a display.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "export.h"
#include "tool_options.h"

namespace {

constexpr int kExitUsage = 1;
constexpr int kExitBadImage = 2;
constexpr int kExitCannotWrite = 3;
constexpr int kExitFailure = 4;
constexpr int kExitInterrupted = 130;
constexpr int kBarWidth = 30;

// Everything one run owns; released in one place whatever way the run ends.
struct tool_run {
    const tool_options &options;
    kestro_document *document = nullptr;
    kestro_layout layout{};
    kestro_layout_options layout_options{};
    std::vector<app_export_source> sources;
    std::vector<kestro_source_identity> identities;  // index for index with sources
    TTF_Font *font = nullptr;
    bool ttf_ready = false;
    app_decoded_source first_decoded{nullptr, SIZE_MAX};
    bool show_bar = false;
    // The text read in each image, index for index with sources, when the run reads it.
    std::vector<kestro_source_words> words;

    explicit tool_run(const tool_options &chosen) : options(chosen) {}
    tool_run(const tool_run &) = delete;
    tool_run &operator=(const tool_run &) = delete;
    ~tool_run() {
        for (kestro_source_words &read : words)
            kestro_source_words_destroy(&read);
        app_decoded_source_release(&first_decoded);
        if (font != nullptr) TTF_CloseFont(font);
        if (ttf_ready) TTF_Quit();
        kestro_layout_destroy(&layout);
        kestro_document_destroy(document);
    }
};

void complain(const char *format, const std::string &subject, const char *reason = "") {
    std::fprintf(stderr, "tolvane-export: ");
    std::fprintf(stderr, format, subject.c_str(), reason);
    std::fputc('\n', stderr);
}

// The user's words for a failure ("data is too large"), not the developer's diagnostic.
const char *reason(kestro_status status) {
    return kestro_status_text(KESTRO_LOCALE_ENGLISH, status);
}

// SDL turns SIGINT and SIGTERM into a quit event; the run stops at the next step.
bool interrupted() {
    SDL_PumpEvents();
    return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_EVENT_QUIT, SDL_EVENT_QUIT) > 0;
}

void draw_bar(const tool_run &run, const char *stage, uint64_t done, uint64_t total) {
    if (!run.show_bar || total == 0) return;
    const int filled = static_cast<int>(done * kBarWidth / total);
    std::fprintf(stderr, "\r[%.*s%*s] %s %llu/%llu", filled, "##############################",
                 kBarWidth - filled, "", stage, static_cast<unsigned long long>(done),
                 static_cast<unsigned long long>(total));
    std::fflush(stderr);
}

void end_bar(const tool_run &run) {
    if (run.show_bar) std::fputs("\r\033[K", stderr);
}

void complain_over_budget(const char *path, uint32_t width, uint32_t height) {
    const kestro_image_info info{0, width, height};
    uint64_t needed = 0, available = 0;
    app_image_memory_figures(&info, &needed, &available);
    std::fprintf(stderr, "tolvane-export: %s: ", path);
    std::fprintf(stderr, kestro_text(KESTRO_LOCALE_ENGLISH, KESTRO_TEXT_IMAGE_OVER_BUDGET),
                 static_cast<unsigned long long>(needed), static_cast<unsigned long long>(available));
    std::fputc('\n', stderr);
}

// One image's decode and the look at its pixels that follows (cut profile,
// row prints), on a thread of its own so that Ctrl+C stops a long capture's
// import at once rather than when it ends.
struct decode_task {
    const char *path = nullptr;
    // The columns the --crop keeps: only they take part in the cuts and the overlap search.
    const uint32_t *crop = nullptr;  // left, top, right, bottom; null: none
    bool light_paper = false;        // printed inverted when dark: its cuts are looked for on the print
    SDL_AtomicInt cancel{};
    SDL_AtomicInt done{};
    kestro_image_info info{};
    SDL_Surface *surface = nullptr;
    kestro_source_identity identity{};
    // Empty when memory ran out: the image is then cut without it, as in the window.
    kestro_cut_profile_scan profile{};
    // Null when memory ran out: the image then stays apart from its neighbours, as in the window.
    kestro_row_print *prints = nullptr;
    kestro_status status = KESTRO_STATUS_OK;

    decode_task() = default;
    decode_task(const decode_task &) = delete;
    decode_task &operator=(const decode_task &) = delete;
    ~decode_task() {
        SDL_DestroySurface(surface);
        kestro_cut_profile_scan_end(&profile);
        SDL_free(prints);
    }
};

// Rows looked at between two looks at the cancel flag.
constexpr uint32_t kScanStepRows = 2048;

// The first column and the number of columns the task's crop keeps; the
// whole row for a crop that leaves nothing (refused once the image is added).
void kept_columns(const decode_task &task, uint32_t *first, uint32_t *count) {
    *first = 0;
    *count = task.info.width;
    if (task.crop == nullptr) return;
    const uint32_t left = task.crop[0], right = task.crop[2];
    if (left >= task.info.width || right >= task.info.width - left) return;
    *first = left;
    *count = task.info.width - left - right;
}

kestro_status scan_pixels(decode_task *task) {
    uint32_t first_column = 0, width = 0;
    kept_columns(*task, &first_column, &width);
    const uint32_t height = task->info.height;
    kestro_cut_profile_scan_begin(&task->profile, width, height);
    task->prints = static_cast<kestro_row_print *>(SDL_malloc(size_t{height} * sizeof(kestro_row_print)));
    const auto *pixels = static_cast<const uint8_t *>(task->surface->pixels) + size_t{first_column} * 4;
    const auto pitch = static_cast<size_t>(task->surface->pitch);
    for (uint32_t y = 0; y < height; y += kScanStepRows) {
        if (SDL_GetAtomicInt(&task->cancel) != 0) return KESTRO_STATUS_CANCELED;
        app_scan_decoded_rows(pixels + y * pitch, width, y, SDL_min(kScanStepRows, height - y), pitch,
                              task->prints, &task->profile);
    }
    // A dark capture printed light is cut where the print is blank; the
    // profile of its own pixels would count its dark blank rows as ink.
    if (task->light_paper && task->prints != nullptr && kestro_row_prints_dark(task->prints, height)) {
        const kestro_status status =
            app_scan_inverted_profile(pixels, width, height, pitch, &task->cancel, &task->profile);
        if (status == KESTRO_STATUS_CANCELED) return status;
    }
    return KESTRO_STATUS_OK;
}

int SDLCALL decode_task_main(void *data) {
    auto *task = static_cast<decode_task *>(data);
    task->status = app_decode_source(task->path, &task->cancel, &task->info, &task->surface, &task->identity);
    if (task->status == KESTRO_STATUS_OK) task->status = scan_pixels(task);
    SDL_SetAtomicInt(&task->done, 1);
    return 0;
}

constexpr Uint32 kInterruptPollMs = 10;

// Decodes the task's file, stopping the decode when the run is interrupted.
void decode_interruptibly(decode_task *task) {
    SDL_Thread *thread = SDL_CreateThread(decode_task_main, "kestro-decode", task);
    if (thread == nullptr) {
        decode_task_main(task);
        return;
    }
    while (SDL_GetAtomicInt(&task->done) == 0) {
        if (interrupted()) SDL_SetAtomicInt(&task->cancel, 1);
        SDL_Delay(kInterruptPollMs);
    }
    SDL_WaitThread(thread, nullptr);
}

// One image's text, read on threads of its own while the main thread
// watches for Ctrl+C, as the decode is.
struct read_task {
    app_image_reading reading{};
    SDL_AtomicInt cancel{};
    SDL_AtomicInt rows_read{};
    SDL_AtomicInt done{};
    kestro_source_words words{};
    kestro_status status = KESTRO_STATUS_OK;

    read_task() = default;
    read_task(const read_task &) = delete;
    read_task &operator=(const read_task &) = delete;
    ~read_task() { kestro_source_words_destroy(&words); }
};

int SDLCALL read_task_main(void *data) {
    auto *task = static_cast<read_task *>(data);
    task->status = app_read_image_words(&task->reading, &task->words);
    SDL_SetAtomicInt(&task->done, 1);
    return 0;
}

kestro_status read_interruptibly(const tool_run &run, read_task *task) {
    SDL_Thread *thread = SDL_CreateThread(read_task_main, "kestro-read-wait", task);
    if (thread == nullptr) return KESTRO_STATUS_OUT_OF_MEMORY;
    while (SDL_GetAtomicInt(&task->done) == 0) {
        if (interrupted()) SDL_SetAtomicInt(&task->cancel, 1);
        draw_bar(run, "text", static_cast<uint64_t>(SDL_GetAtomicInt(&task->rows_read)),
                 task->reading.height);
        SDL_Delay(kInterruptPollMs);
    }
    SDL_WaitThread(thread, nullptr);
    return task->status;
}

// Reads the text of the image just added, from its decoded pixels, once:
// the sheets take their words from it wherever the layout puts them.
int read_image_text(tool_run *run, size_t index, const std::string &path, const SDL_Surface &image) {
    if (!tool_reads_text(run->options)) return 0;
    read_task task;
    const kestro_source &source = run->document->sources[index];
    task.reading = app_image_reading{
        .engine = app_tesseract_engine(),
        .languages = run->options.ocr_languages.c_str(),
        .rgba = static_cast<const uint8_t *>(image.pixels),
        .width = static_cast<uint32_t>(image.w),
        .height = static_cast<uint32_t>(image.h),
        .pitch = static_cast<size_t>(image.pitch),
        .cut_profile = source.cut_profile_rows == source.height ? source.cut_profile : nullptr,
        .cancel = &task.cancel,
        .rows_read = &task.rows_read,
        .locale = app_system_locale()};
    const kestro_status status = read_interruptibly(*run, &task);
    end_bar(*run);
    if (status == KESTRO_STATUS_CANCELED) return kExitInterrupted;
    if (status != KESTRO_STATUS_OK) {
        complain("%s: %s", path, reason(status));
        return kExitFailure;
    }
    run->words.push_back(task.words);
    task.words = {};
    return 0;
}

int crop_image(tool_run *run, size_t index, const std::string &path) {
    if (!run->options.crop_given) return 0;
    const uint32_t *edges = run->options.crop;
    if (kestro_document_set_crop(run->document, index, kestro_crop{edges[0], edges[1], edges[2], edges[3]}) ==
        KESTRO_STATUS_OK)
        return 0;
    complain("--crop: it leaves nothing of %s", path);
    return kExitUsage;
}

// Decodes one image as the window's import does: the file is opened once,
// and a pipe or device is refused before anything can block on it. The image
// takes its place in the document with its cut profile and row prints. The
// first image is kept: the export starts with it, and a long capture is then
// decoded once, not twice.
int add_image(tool_run *run, const std::string &path) {
    decode_task task;
    task.path = path.c_str();
    task.crop = run->options.crop_given ? run->options.crop : nullptr;
    task.light_paper = run->options.light_paper;
    decode_interruptibly(&task);
    const kestro_image_info &info = task.info;
    kestro_status status = task.status;
    if (status == KESTRO_STATUS_CANCELED) return kExitInterrupted;
    if (status == KESTRO_STATUS_OVER_MEMORY_BUDGET) {
        complain_over_budget(path.c_str(), info.width, info.height);
        return kExitBadImage;
    }
    size_t index = 0;
    if (status == KESTRO_STATUS_OK) {
        // The profile and prints were taken as it decoded; the surface is only kept for the export.
        app_decoded_image decoded{path.c_str(),  info.width,  info.height, task.identity,
                                  &task.profile, task.prints, nullptr};
        task.prints = nullptr;
        status = app_document_add_decoded(run->document, &decoded, &index);
        SDL_free(decoded.prints);
    }
    if (status != KESTRO_STATUS_OK) {
        complain("%s: %s", path, reason(status));
        return status == KESTRO_STATUS_OUT_OF_MEMORY ? kExitFailure : kExitBadImage;
    }
    if (int refused = crop_image(run, index, path); refused != 0) return refused;
    if (int failed = read_image_text(run, index, path, *task.surface); failed != 0) return failed;
    run->sources.push_back({path.c_str(), info.width, info.height});
    run->identities.push_back(task.identity);
    if (index == 0) {
        run->first_decoded = app_decoded_source{task.surface, 0};
        task.surface = nullptr;
    }
    return 0;
}

int load_images(tool_run *run) {
    const size_t count = run->options.images.size();
    for (size_t done = 0; done < count; ++done) {
        draw_bar(*run, "decode", done, count);
        if (interrupted()) return kExitInterrupted;
        if (int failed = add_image(run, run->options.images[done]); failed != 0) return failed;
    }
    return 0;
}

int add_manual_breaks(tool_run *run) {
    for (const tool_break &wanted : run->options.breaks) {
        const std::string shown = std::to_string(wanted.image) + ":" + std::to_string(wanted.row);
        if (wanted.image >= run->sources.size()) {
            complain("--break %s: there is no image %s", shown, std::to_string(wanted.image).c_str());
            return kExitUsage;
        }
        const uint32_t height = run->sources[wanted.image].height;
        if (wanted.row == 0 || wanted.row >= height) {
            complain("--break %s: the row must lie between 1 and %s", shown,
                     std::to_string(height - 1).c_str());
            return kExitUsage;
        }
        if (kestro_document_add_split_hint(run->document, wanted.image, wanted.row, KESTRO_SPLIT_HINT_MANUAL,
                                           KESTRO_MANUAL_HINT_STRENGTH) != KESTRO_STATUS_OK) {
            complain("--break %s: %s", shown, "cannot be added");
            return kExitFailure;
        }
    }
    return 0;
}

int add_redactions(tool_run *run) {
    for (const tool_redaction &wanted : run->options.redactions) {
        const std::string shown = std::to_string(wanted.image + 1) + ":" + std::to_string(wanted.x) + "," +
                                  std::to_string(wanted.y) + "," + std::to_string(wanted.width) + "," +
                                  std::to_string(wanted.height);
        if (wanted.image >= run->sources.size()) {
            complain("--redact %s: there is no image %s", shown, std::to_string(wanted.image + 1).c_str());
            return kExitUsage;
        }
        const kestro_black_out area{wanted.x, wanted.y, wanted.width, wanted.height};
        const kestro_status status = kestro_document_add_black_out(run->document, wanted.image, area);
        if (status == KESTRO_STATUS_INVALID_ARGUMENT) {
            complain("--redact %s: %s", shown, "the rectangle lies outside the image");
            return kExitUsage;
        }
        if (status != KESTRO_STATUS_OK) {
            complain("--redact %s: %s", shown, reason(status));
            return kExitFailure;
        }
    }
    return 0;
}

// The images as the export prints them, now that their crops and rectangles are set.
void shape_sources(tool_run *run) {
    for (size_t i = 0; i < run->sources.size(); ++i) {
        app_export_source shaped = app_export_source_of(run->document, i, run->options.light_paper);
        shaped.path = run->sources[i].path;
        run->sources[i] = shaped;
    }
}

struct page_break {
    size_t image;
    uint64_t row;
};

// Where each page but the last ends: the image its last slice comes from and the row after that slice.
std::vector<page_break> page_breaks(const kestro_layout &layout) {
    std::vector<page_break> breaks;
    for (size_t p = 0; p + 1 < layout.page_count; ++p) {
        const kestro_page &page = layout.pages[p];
        if (page.slice_count == 0) continue;
        const kestro_slice &last = layout.slices[page.first_slice + page.slice_count - 1];
        breaks.push_back({last.source, uint64_t{last.source_y} + last.source_rows});
    }
    return breaks;
}

uint64_t sheet_count(const tool_run &run) {
    return kestro_sheet_count(kestro_slice_unit_count(run.layout.slices, run.layout.slice_count),
                              kestro_columns_normalize(run.options.columns));
}

// The rows of each image the stack shows, bottom exclusive.
void print_shown_rows(const tool_run &run) {
    std::printf(", \"images\": [");
    for (size_t i = 0; i < run.document->source_count; ++i) {
        const kestro_source &source = run.document->sources[i];
        std::printf("%s{\"image\": %zu, \"top\": %u, \"bottom\": %u}", i == 0 ? "" : ", ", i,
                    source.shown_top, source.shown_bottom);
    }
    std::printf("]");
}

void print_dry_run(const tool_run &run) {
    const std::vector<page_break> breaks = page_breaks(run.layout);
    const auto sheets = static_cast<unsigned long long>(sheet_count(run));
    const auto pages = static_cast<unsigned long long>(run.layout.page_count);
    if (run.options.json) {
        std::printf("{\"sheets\": %llu, \"pages\": %llu, \"breaks\": [", sheets, pages);
        for (size_t i = 0; i < breaks.size(); ++i)
            std::printf("%s{\"image\": %zu, \"row\": %llu}", i == 0 ? "" : ", ", breaks[i].image,
                        static_cast<unsigned long long>(breaks[i].row));
        std::printf("]");
        print_shown_rows(run);
        std::printf("}\n");
        return;
    }
    std::printf("sheets: %llu\npages: %llu\n", sheets, pages);
    for (size_t i = 0; i < breaks.size(); ++i)
        std::printf("break %zu: image %zu, row %llu\n", i + 1, breaks[i].image,
                    static_cast<unsigned long long>(breaks[i].row));
}

std::string destination_of(const tool_run &run) {
    if (!run.options.output.empty()) return run.options.output;
    std::vector<const char *> paths;
    for (const app_export_source &source : run.sources)
        paths.push_back(source.path);
    char suggested[APP_PATH_SIZE];
    app_export_suggest_path(nullptr, paths.data(), paths.size(),
                            kestro_columns_normalize(run.options.columns), app_system_locale(), suggested,
                            sizeof suggested);
    return suggested;
}

bool show_sheet_progress(void *user, const app_export_progress *progress) {
    const auto *run = static_cast<const tool_run *>(user);
    if (progress->recognizing && progress->sheets_recognized < progress->sheet_count)
        draw_bar(*run, "text", progress->sheets_recognized, progress->sheet_count);
    else
        draw_bar(*run, "sheet", progress->sheets_written, progress->sheet_count);
    return !interrupted();
}

int exit_status_of(kestro_status status) {
    switch (status) {
        case KESTRO_STATUS_CORRUPT_IMAGE:
        case KESTRO_STATUS_UNSUPPORTED_FORMAT:
        case KESTRO_STATUS_NOT_FOUND:
        case KESTRO_STATUS_TRUNCATED:
        case KESTRO_STATUS_SOURCE_CHANGED:
            return kExitBadImage;
        case KESTRO_STATUS_IO_ERROR:
        case KESTRO_STATUS_DISK_FULL:
        case KESTRO_STATUS_EXISTS:
        case KESTRO_STATUS_SAME_AS_SOURCE:
        case KESTRO_STATUS_IS_FOLDER:
        case KESTRO_STATUS_IS_PIPE:
        case KESTRO_STATUS_IS_DEVICE:
        case KESTRO_STATUS_NOT_REGULAR_FILE:
        case KESTRO_STATUS_SYMLINK_LOOP:
        case KESTRO_STATUS_NO_SUCH_FOLDER:
            return kExitCannotWrite;
        default:
            return kExitFailure;
    }
}

// The paper asked for, else the locale's, as the window's default; on its side when asked.
uint32_t paper_of(const tool_options &options) {
    const uint32_t size = options.paper >= 0 ? static_cast<uint32_t>(options.paper) : app_system_paper();
    return kestro_paper_oriented(size, options.landscape);
}

void print_summary(FILE *to, const std::string &destination, uint32_t paper, const app_pdf_stats &stats) {
    char label[64];
    kestro_paper_label(KESTRO_LOCALE_ENGLISH, paper, label, sizeof label);
    std::fprintf(to, "wrote %s: %llu sheets, %s, DPI %u", destination.c_str(),
                 static_cast<unsigned long long>(stats.pages), label, stats.min_dpi);
    if (stats.max_dpi != stats.min_dpi) std::fprintf(to, "\xE2\x80\x93%u", stats.max_dpi);
    std::fprintf(to, "\n");
}

void complain_exists(const std::string &destination) {
    complain("%s exists; --force replaces it", destination);
}

// Where the PDF goes: refused when it is one of the images, anything but a
// regular file, or (without --force) a file that exists.
int check_destination(const tool_run &run, const std::string &destination, app_export_target *target) {
    std::vector<const char *> paths;
    for (const app_export_source &source : run.sources)
        paths.push_back(source.path);
    size_t source = SIZE_MAX;
    const kestro_status status =
        app_export_check_destination(destination.c_str(), paths.data(), paths.size(), target, &source);
    if (status == KESTRO_STATUS_SAME_AS_SOURCE) {
        complain("cannot write %s: it is the image %s", destination, paths[source]);
        return kExitCannotWrite;
    }
    if (status != KESTRO_STATUS_OK) {
        complain("cannot write %s: %s", destination, reason(status));
        return status == KESTRO_STATUS_OUT_OF_MEMORY ? kExitFailure : kExitCannotWrite;
    }
    if (target->exists && !run.options.force) {
        complain_exists(destination);
        return kExitCannotWrite;
    }
    return 0;
}

// The export of the run's layout; the caller keeps `words` and `title` alive with it.
app_export_request export_request(tool_run *run, const kestro_source_words *const *words, const char *title) {
    return app_export_request{
        .slices = run->layout.slices,
        .slice_count = run->layout.slice_count,
        .sources = run->sources.data(),
        .source_count = run->sources.size(),
        .columns = run->options.columns,
        .margin = static_cast<float>(run->options.margin_percent) / 100.0f,
        .page_number_mode = run->options.page_numbers,
        .for_print = run->options.print ? 1 : 0,
        .encoding = run->options.flate ? KESTRO_PDF_ENCODING_FLATE : KESTRO_PDF_ENCODING_RUN_LENGTH,
        .font = run->font,
        .progress = show_sheet_progress,
        .progress_user = run,
        .decoded = &run->first_decoded,
        .keep_existing = run->options.force ? 0 : 1,
        .identities = run->identities.data(),
        .source_words = words,
        .title = run->options.print ? nullptr : title,
        .paper = paper_of(run->options)};
}

// The text of every sheet, a form feed between two sheets, to the --text file or standard output.
int write_text(const app_export_request &request, const std::string &path) {
    kestro_text_buffer text{};
    const uint64_t sheets = app_export_sheet_count(&request);
    kestro_status status = KESTRO_STATUS_OK;
    for (uint64_t sheet = 0; sheet < sheets && status == KESTRO_STATUS_OK; ++sheet) {
        if (sheet > 0) status = kestro_text_buffer_append(&text, "\f", 1);
        if (status == KESTRO_STATUS_OK) status = app_sheet_text(&request, sheet, &text);
    }
    if (status == KESTRO_STATUS_OK && text.size > 0) status = kestro_text_buffer_append(&text, "\n", 1);
    if (status != KESTRO_STATUS_OK) {
        kestro_text_buffer_destroy(&text);
        complain("%s: %s", "text", reason(status));
        return kExitFailure;
    }
    const bool to_stdout = path == "-";
    FILE *file = to_stdout ? stdout : std::fopen(path.c_str(), "wb");
    bool written = file != nullptr && std::fwrite(text.text, 1, text.size, file) == text.size;
    if (file != nullptr) written = (to_stdout ? std::fflush(file) : std::fclose(file)) == 0 && written;
    kestro_text_buffer_destroy(&text);
    if (written) return 0;
    complain("cannot write %s: %s", path, std::strerror(errno));
    return kExitCannotWrite;
}

int write_pdf(tool_run *run) {
    std::vector<const kestro_source_words *> words;
    for (const kestro_source_words &read : run->words)
        words.push_back(&read);
    words.resize(run->sources.size(), nullptr);
    if (!tool_writes_pdf(run->options))
        return write_text(export_request(run, words.data(), nullptr), run->options.text_output);
    const std::string destination = destination_of(*run);
    app_export_target target{};
    if (int refused = check_destination(*run, destination, &target); refused != 0) return refused;
    if (run->options.page_numbers != KESTRO_PAGE_NUMBER_HIDDEN) {
        run->ttf_ready = TTF_Init();
        run->font = run->ttf_ready ? app_open_ui_font() : nullptr;
        if (run->font == nullptr) complain("%s", "no font found: the sheets are left unnumbered");
    }
    std::vector<const char *> paths;
    for (const app_export_source &source : run->sources)
        paths.push_back(source.path);
    char title[APP_PATH_SIZE];
    app_export_title(paths.data(), paths.size(), app_system_locale(), title, sizeof title);
    // Only a searchable export carries the text; --text alone leaves the pages images.
    const app_export_request request = export_request(run, run->options.ocr ? words.data() : nullptr, title);
    app_export_result result{};
    const kestro_status status = app_export_run(&request, target.path, &result);
    end_bar(*run);
    if (result.canceled) return kExitInterrupted;
    if (result.source_changed) {
        complain("%s: %s; nothing was written", run->sources[result.changed_source].path, reason(status));
        return exit_status_of(status);
    }
    if (status == KESTRO_STATUS_EXISTS) {
        complain_exists(destination);
        return kExitCannotWrite;
    }
    if (status != KESTRO_STATUS_OK) {
        complain("cannot write %s: %s", destination, reason(status));
        return exit_status_of(status);
    }
    if (!run->options.quiet && !run->show_bar)
        // Standard output may be carrying the text.
        print_summary(run->options.text_output == "-" ? stderr : stdout, destination, paper_of(run->options),
                      result.stats);
    else if (!run->options.quiet)
        std::fprintf(stderr, "wrote %s\n", destination.c_str());
    if (run->options.text_output.empty()) return 0;
    return write_text(export_request(run, words.data(), nullptr), run->options.text_output);
}

int run_tool(const tool_options &options) {
    tool_run run(options);
    run.show_bar = !options.quiet && !options.dry_run && isatty(STDERR_FILENO) == 1;
    kestro_layout_options_paper(&run.layout_options, 1000, paper_of(options));
    if (kestro_document_create(&run.document) != KESTRO_STATUS_OK) return kExitFailure;
    if (int failed = load_images(&run); failed != 0) {
        end_bar(run);
        return failed;
    }
    end_bar(run);
    if (int failed = add_manual_breaks(&run); failed != 0) return failed;
    if (int failed = add_redactions(&run); failed != 0) return failed;
    shape_sources(&run);
    if (kestro_overlap_merge_document(run.document, options.merge_overlaps, nullptr) != KESTRO_STATUS_OK)
        return kExitFailure;
    if (kestro_status status = kestro_layout_build(run.document, &run.layout_options, &run.layout);
        status != KESTRO_STATUS_OK) {
        complain("%s: %s", "layout failed", reason(status));
        return kExitFailure;
    }
    if (options.dry_run) {
        print_dry_run(run);
        return 0;
    }
    return write_pdf(&run);
}

}  // namespace

int main(int argc, char **argv) {
    tool_options options;
    std::string error;
    if (!tool_parse_options(argc, argv, &options, &error)) {
        std::fprintf(stderr, "tolvane-export: %s\n\n%s", error.c_str(), tool_usage());
        return kExitUsage;
    }
    if (options.help) {
        std::fputs(tool_usage(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("tolvane-export %s\n", KESTRO_VERSION);
        return 0;
    }
    char package[64];
    if (tool_reads_text(options) &&
        !app_ocr_languages_installed(options.ocr_languages.c_str(), package, sizeof package)) {
        std::fprintf(stderr,
                     "tolvane-export: no text recognition data for '%s': install the package %s\n\n%s",
                     options.ocr_languages.c_str(), package, tool_usage());
        return kExitUsage;
    }
    if (!SDL_Init(SDL_INIT_EVENTS)) {
        complain("%s: %s", "cannot start", SDL_GetError());
        return kExitFailure;
    }
    app_forward_hangup_signals();
    const int status = run_tool(options);
    SDL_Quit();
    if (status == kExitUsage) std::fprintf(stderr, "\n%s", tool_usage());
    return status;
}
