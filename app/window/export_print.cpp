// The Export and Print commands: the save dialog with a suggested name and
// its job-state protocol, writing the layout as a PDF with the sheet
// composer, and handing a 300-DPI print file to a viewer that prints it.
#include <spawn.h>
#include <sys/stat.h>

#include <string_view>

#include "window.h"

extern char **environ;

namespace {

constexpr SDL_DialogFileFilter kPdfFilter{"PDF", "pdf"};
constexpr const char *kPrintFileFormat = "%sprint-preview.pdf";
constexpr const char *kPrefOrganisation = "Tolvane";
constexpr const char *kPrefApplication = "Tolvane";
constexpr size_t kShownPathBytes = 180;
// An ideographic full stop, as some input methods type it before an extension.
constexpr std::string_view kIdeographicPdf = "\xE3\x80\x82pdf";
// Frames drawn during an export are at most this far apart, however fast or
// slow the sheets come.
constexpr Uint64 kProgressFrameMs = 75;

struct export_options {
    uint64_t columns;
    float margin;
    int32_t page_numbers;
    int32_t for_print;
    bool searchable;
};

#ifdef __APPLE__
constexpr const char *kPrintViewer = "osascript";
// Preview opens the file, comes to the front, is given about ten seconds to
// show it, and then prints it with the print dialog.
constexpr const char *kPrintScript[] = {
    "on run argv",
    "set pdfFile to POSIX file (item 1 of argv) as alias",
    "tell application \"Preview\"",
    "open pdfFile",
    "activate",
    "repeat 50 times",
    "if (count documents) > 0 then exit repeat",
    "delay 0.2",
    "end repeat",
    "if (count documents) > 0 then print document 1 with print dialog",
    "end tell",
    "end run",
};
#else
// The desktop's default PDF viewer, whose print dialog the user prints from.
constexpr const char *kPrintViewer = "xdg-open";
#endif

void suggest_export_path(App *app) {
    const char *folder = SDL_GetUserFolder(SDL_FOLDER_DOCUMENTS);
    const uint64_t count = app->workspace.tile_set_count;
    const char **paths = nullptr;
    if (count > 0 && count <= SIZE_MAX / sizeof(const char *))
        paths = static_cast<const char **>(SDL_malloc(count * sizeof(const char *)));
    if (count > 0 && paths == nullptr) {
        // Without the list only the default name can be offered.
        if (!kestro_export_default_path(folder, app->workspace.tile_sets[0].path, app->view.export_path,
                                        sizeof app->view.export_path))
            SDL_strlcpy(app->view.export_path, "Tolvane.pdf", sizeof app->view.export_path);
        return;
    }
    for (uint64_t i = 0; i < count; ++i)
        paths[i] = app->workspace.tile_sets[i].path;
    app_export_suggest_path(folder, paths, count, app->view.export_columns, app->view.locale,
                            app->view.export_path, sizeof app->view.export_path);
    SDL_free(paths);
}

bool has_pdf_extension(std::string_view path) {
    return (path.size() >= 4 && SDL_strncasecmp(path.data() + path.size() - 4, ".pdf", 4) == 0) ||
           path.ends_with(kIdeographicPdf);
}

// Room beyond the status line's 255 bytes: app_set_status cuts at a character boundary.
using status_buffer = char[2 * APP_STATUS_TEXT_SIZE];

// The text `id` with the first bytes of the path, cut on a character boundary;
// the length the text wanted, as snprintf gives it.
int format_with_path(const App *app, kestro_text_id id, const char *path, status_buffer &text) {
    char shown[kShownPathBytes + 1];
    SDL_strlcpy(shown, path, kestro_utf8_prefix_length(path, kShownPathBytes) + 1);
    return SDL_snprintf(text, sizeof text, kestro_text(app->view.locale, id), shown);
}

// "150" or "150 to 300", as the sheets' images came out.
void resolution_text(kestro_locale locale, const app_pdf_stats &stats, char *text, size_t size) {
    if (stats.min_dpi == stats.max_dpi)
        SDL_snprintf(text, size, "%u", stats.min_dpi);
    else
        SDL_snprintf(text, size, kestro_text(locale, KESTRO_TEXT_RESOLUTION_RANGE), stats.min_dpi,
                     stats.max_dpi);
}

// "PDF exported: (path) · 3 sheets of A4, 2 columns, images at 150 to 300 dots per inch".
void show_export_done(App *app, const char *destination, const app_pdf_stats &stats) {
    const kestro_locale locale = app->view.locale;
    status_buffer text;
    const int headline = format_with_path(app, KESTRO_TEXT_PDF_EXPORTED, destination, text);
    if (headline >= 0 && static_cast<size_t>(headline) < APP_STATUS_TEXT_SIZE) {
        char sheets[64], paper[64], columns[64], resolution[64];
        kestro_count_text(locale, KESTRO_COUNT_SHEETS, stats.pages, sheets, sizeof sheets);
        kestro_paper_label(locale, app->workspace.paper, paper, sizeof paper);
        kestro_count_text(locale, KESTRO_COUNT_COLUMNS, kestro_columns_normalize(app->view.export_columns),
                          columns, sizeof columns);
        resolution_text(locale, stats, resolution, sizeof resolution);
        const size_t used = SDL_strlen(text);
        SDL_snprintf(text + used, sizeof text - used, kestro_text(locale, KESTRO_TEXT_EXPORT_SUMMARY), sheets,
                     paper, columns, resolution);
    }
    app_set_status(app, text);
}

// The window's side of a running export: the status and progress lines it
// repaints, and the requests to stop that arrive meanwhile.
struct window_export {
    App *app;
    kestro_text_id progress_text;
    Uint64 last_frame;
    bool quit_after;
    SDL_Texture *snapshot;  // the workspace as it stands during the run
};

// Escape cancels and a quit request cancels and then ends the application.
// Clicks, wheel turns and other keys made while the window cannot react are
// dropped rather than replayed on a preview that has moved on; everything
// else waits in the queue for the loop.
bool take_cancel_requests(window_export *run) {
    SDL_PumpEvents();
    bool cancel = false;
    SDL_Event events[16];
    int count = 0;
    while ((count = SDL_PeepEvents(events, 16, SDL_GETEVENT, SDL_EVENT_KEY_DOWN, SDL_EVENT_KEY_DOWN)) > 0) {
        for (int i = 0; i < count; ++i)
            cancel = cancel || events[i].key.key == SDLK_ESCAPE;
    }
    if (SDL_PeepEvents(events, 16, SDL_GETEVENT, SDL_EVENT_QUIT, SDL_EVENT_QUIT) > 0) {
        run->quit_after = true;
        cancel = true;
    }
    SDL_FlushEvents(SDL_EVENT_MOUSE_BUTTON_DOWN, SDL_EVENT_MOUSE_WHEEL);
    return cancel;
}

bool show_export_progress(void *user, const app_export_progress *progress) {
    auto *run = static_cast<window_export *>(user);
    App *app = run->app;
    const bool cancel = take_cancel_requests(run);
    app->view.export_sheets_done = progress->sheets_written;
    app->view.export_sheet_count = progress->sheet_count;
    const Uint64 now = SDL_GetTicks();
    if (run->last_frame == 0 || now - run->last_frame >= kProgressFrameMs) {
        char text[APP_STATUS_TEXT_SIZE];
        // Recognition is the slow stage: while it lags, its count is the one worth watching.
        const bool recognizing = progress->recognizing && progress->sheets_recognized < progress->sheet_count;
        SDL_snprintf(
            text, sizeof text,
            kestro_text(app->view.locale, recognizing ? KESTRO_TEXT_RECOGNIZING : run->progress_text),
            static_cast<size_t>(recognizing ? progress->sheets_recognized : progress->sheets_written),
            static_cast<size_t>(progress->sheet_count));
        app_set_status(app, text);
        // The workspace cannot change meanwhile, and drawing it again would take the time the sheets need.
        app_render_over_snapshot(app, &run->snapshot);
        run->last_frame = now;
    }
    return !cancel;
}

// The window's document as an export reads it; null when it has no sources
// or the list cannot be allocated.
app_export_source *sources_of(const App *app) {
    const uint64_t count = app->workspace.tile_set_count;
    if (count == 0 || count > SIZE_MAX / sizeof(app_export_source)) return nullptr;
    auto *sources = static_cast<app_export_source *>(SDL_malloc(count * sizeof(app_export_source)));
    if (sources == nullptr) return nullptr;
    // Crops and rectangles are borrowed from the document, which stays as it is while the export runs.
    for (uint64_t i = 0; i < count; ++i) {
        sources[i] = app_export_source_of(app->workspace.document, i, app->workspace.light_paper);
        sources[i].path = app->workspace.tile_sets[i].path;
        sources[i].width = app->workspace.tile_sets[i].width;
        sources[i].height = app->workspace.tile_sets[i].height;
    }
    return sources;
}

// What each source's file was when it was imported, index for index with
// sources_of; null when the list cannot be allocated.
kestro_source_identity *identities_of(const App *app) {
    const uint64_t count = app->workspace.tile_set_count;
    if (count == 0 || count > SIZE_MAX / sizeof(kestro_source_identity)) return nullptr;
    auto *identities =
        static_cast<kestro_source_identity *>(SDL_calloc(count, sizeof(kestro_source_identity)));
    if (identities == nullptr) return nullptr;
    // A source without a recorded identity keeps all zeros and is not checked.
    for (uint64_t i = 0; i < count; ++i)
        kestro_document_source_identity(app->workspace.document, i, &identities[i]);
    return identities;
}

// The window's sources' paths, for the destination check and the title; null when there
// are none or the list cannot be allocated.
const char **source_paths(const App *app) {
    const uint64_t count = app->workspace.tile_set_count;
    if (count == 0 || count > SIZE_MAX / sizeof(const char *)) return nullptr;
    auto *paths = static_cast<const char **>(SDL_malloc(count * sizeof(const char *)));
    if (paths == nullptr) return nullptr;
    for (uint64_t i = 0; i < count; ++i)
        paths[i] = app->workspace.tile_sets[i].path;
    return paths;
}

void export_title(const App *app, char *title, size_t title_size) {
    title[0] = '\0';
    const char **paths = source_paths(app);
    if (paths == nullptr) return;
    app_export_title(paths, app->workspace.tile_set_count, app->view.locale, title, title_size);
    SDL_free(paths);
}

bool show_reading_progress(void *user, uint32_t percent) {
    auto *run = static_cast<window_export *>(user);
    App *app = run->app;
    const bool cancel = take_cancel_requests(run);
    const Uint64 now = SDL_GetTicks();
    if (run->last_frame == 0 || now - run->last_frame >= kProgressFrameMs) {
        char text[APP_STATUS_TEXT_SIZE];
        SDL_snprintf(text, sizeof text, kestro_text(app->view.locale, KESTRO_TEXT_READING_TEXT), percent);
        app_set_status(app, text);
        app_render_over_snapshot(app, &run->snapshot);
        run->last_frame = now;
    }
    return !cancel;
}

// Reads what is left to read and lists every image's words, index for index
// with the sources (*out from malloc, for the caller to free).
kestro_status read_text_for_export(App *app, window_export *window, const kestro_source_words ***out) {
    *out = nullptr;
    const kestro_status read =
        app_text_read_rest(app, window != nullptr ? show_reading_progress : nullptr, window);
    if (read != KESTRO_STATUS_OK) return read;
    const uint64_t count = app->workspace.tile_set_count;
    auto **words =
        static_cast<const kestro_source_words **>(SDL_calloc(count, sizeof(kestro_source_words *)));
    if (words == nullptr) return KESTRO_STATUS_OUT_OF_MEMORY;
    for (uint64_t i = 0; i < count; ++i)
        words[i] = app_text_words_of(app, i);
    *out = words;
    return KESTRO_STATUS_OK;
}

// What Export and Print both do once a destination is known. With a window
// export, the window shows progress and takes Escape meanwhile.
kestro_status write_layout(App *app, const char *destination, const export_options &options,
                           window_export *window, app_export_result *result, int32_t keep_existing) {
    *result = app_export_result{};
    // Cut where light paper prints a dark image, even one toggled a moment ago.
    app_light_paper_settle(app);
    if (app->workspace.layout.page_count == 0) return KESTRO_STATUS_INVALID_ARGUMENT;
    app_export_source *sources = sources_of(app);
    kestro_source_identity *identities = identities_of(app);
    if (sources == nullptr || identities == nullptr) {
        SDL_free(sources);
        SDL_free(identities);
        return KESTRO_STATUS_OUT_OF_MEMORY;
    }
    // The print file is a transient hand-over to the viewer and stays as it always was, without a title.
    char title[APP_PATH_SIZE];
    if (options.for_print == 0) export_title(app, title, sizeof title);
    // The interface font draws the repainted frames meanwhile, so the sheets get a font of their own.
    TTF_Font *font = options.page_numbers != KESTRO_PAGE_NUMBER_HIDDEN && app->view.ui_font != nullptr
                         ? app_open_ui_font()
                         : nullptr;
    // The words of every image, read once: those not read yet are read now, on every core.
    const kestro_source_words **words = nullptr;
    const bool searchable = options.searchable && options.for_print == 0;
    if (searchable) {
        const kestro_status read = read_text_for_export(app, window, &words);
        if (read != KESTRO_STATUS_OK) {
            if (font != nullptr) TTF_CloseFont(font);
            SDL_free(sources);
            SDL_free(identities);
            result->canceled = read == KESTRO_STATUS_CANCELED;
            return read;
        }
    }
    const app_export_request request{
        .slices = app->workspace.layout.slices,
        .slice_count = app->workspace.layout.slice_count,
        .sources = sources,
        .source_count = app->workspace.tile_set_count,
        .columns = options.columns,
        .margin = options.margin,
        .page_number_mode = options.page_numbers,
        .for_print = options.for_print,
        // The print file is transient and written at 300 DPI, where speed counts more than size.
        .encoding = options.for_print != 0 ? KESTRO_PDF_ENCODING_RUN_LENGTH : KESTRO_PDF_ENCODING_FLATE,
        .font = font,
        .progress = window != nullptr ? show_export_progress : nullptr,
        .progress_user = window,
        .decoded = nullptr,
        .keep_existing = keep_existing,
        .identities = identities,
        .source_words = words,
        .title = options.for_print == 0 ? title : nullptr,
        .paper = app->workspace.paper,
    };
    const kestro_status status = app_export_run(&request, destination, result);
    SDL_free(words);
    if (font != nullptr) TTF_CloseFont(font);
    SDL_free(sources);
    SDL_free(identities);
    app->view.export_sheets_done = 0;
    app->view.export_sheet_count = 0;
    return status;
}

// Writes the layout while the window shows `progress_text` and takes Escape.
// A quit asked for meanwhile is honoured once the run has stopped.
kestro_status write_in_window(App *app, const char *destination, const export_options &options,
                              kestro_text_id progress_text, app_export_result *result,
                              int32_t keep_existing = 0) {
    window_export window{app, progress_text, 0, false, nullptr};
    const kestro_status status = write_layout(app, destination, options, &window, result, keep_existing);
    SDL_DestroyTexture(window.snapshot);
    app_request_frame(app);
    if (window.quit_after) app->view.running = false;
    return status;
}

// The settings taken when the save dialog opened.
export_options snapshot_options(const App *app) {
    return {app->view.export_columns, app->view.export_margin, app->view.export_page_numbers, 0,
            app_searchable_text_on(app)};
}

// True when the run stopped at a source changed since it was added; the status line then names it.
bool show_source_changed(App *app, const app_export_result &result) {
    if (!result.source_changed || result.changed_source >= app->workspace.tile_set_count) return false;
    status_buffer text;
    format_with_path(app, KESTRO_TEXT_SOURCE_CHANGED, app->workspace.tile_sets[result.changed_source].path,
                     text);
    app_set_status(app, text);
    return true;
}

// The status line after a failed export: why it failed, in the user's words.
void show_export_failure(App *app, kestro_status status, const app_export_result &result) {
    if (result.canceled) {
        app_set_status_text(app, KESTRO_TEXT_PDF_EXPORT_CANCELED);
        return;
    }
    char text[APP_STATUS_TEXT_SIZE];
    SDL_snprintf(text, sizeof text, kestro_text(app->view.locale, KESTRO_TEXT_PDF_EXPORT_FAILED_BECAUSE),
                 kestro_status_text(app->view.locale, status));
    app_set_status(app, text);
}

// Follows the destination's links and refuses what an export must never
// write over: one of its own images, or anything but a regular file.
kestro_status check_window_destination(App *app, const char *destination, app_export_target *target) {
    const char **paths = source_paths(app);
    if (paths == nullptr) {
        *target = app_export_target{};
        return KESTRO_STATUS_OUT_OF_MEMORY;
    }
    size_t source = SIZE_MAX;
    const kestro_status status =
        app_export_check_destination(destination, paths, app->workspace.tile_set_count, target, &source);
    if (status == KESTRO_STATUS_SAME_AS_SOURCE) {
        status_buffer text;
        format_with_path(app, KESTRO_TEXT_PDF_EXPORT_IS_IMAGE, paths[source], text);
        app_set_status(app, text);
    } else if (status != KESTRO_STATUS_OK) {
        show_export_failure(app, status, app_export_result{});
    }
    SDL_free(paths);
    return status;
}

// Writes to a checked destination; `keep_existing` keeps a file that appears there meanwhile.
void export_to_target(App *app, const char *destination, const app_export_target &target,
                      int32_t keep_existing) {
    app_export_result result{};
    const kestro_status status = write_in_window(app, target.path, snapshot_options(app),
                                                 KESTRO_TEXT_EXPORTING, &result, keep_existing);
    if (status == KESTRO_STATUS_OK)
        show_export_done(app, destination, result.stats);
    else if (!show_source_changed(app, result))
        show_export_failure(app, status, result);
}

// The save dialog asked before naming an existing file, but not about the
// name with ".pdf" added: that one is asked about here, and a file that
// appears under it while the PDF is written is never replaced.
void export_to_chosen_file(App *app, const char *chosen) {
    char *formed = nullptr;
    const char *destination = chosen;
    const bool extended = !has_pdf_extension(chosen);
    if (extended) {
        if (SDL_asprintf(&formed, "%s.pdf", chosen) < 0 || formed == nullptr) {
            app_set_status_text(app, KESTRO_TEXT_PDF_EXPORT_FAILED);
            return;
        }
        destination = formed;
    }
    app_export_target target{};
    if (check_window_destination(app, destination, &target) == KESTRO_STATUS_OK) {
        if (extended && target.exists)
            app_open_replace_panel(app, destination);
        else
            export_to_target(app, destination, target, extended ? 1 : 0);
    }
    SDL_free(formed);
}

// With no file chooser on the system the PDF is still written, under the name
// and in the folder the dialog would have offered, which is never an
// existing file; the status line says where it went.
void export_without_chooser(App *app) {
    struct stat existing;
    if (app->view.export_path[0] == '\0' || stat(app->view.export_path, &existing) == 0) {
        app_set_status_text(app, KESTRO_TEXT_NO_FILE_CHOOSER);
        return;
    }
    app_export_result result{};
    if (write_in_window(app, app->view.export_path, snapshot_options(app), KESTRO_TEXT_EXPORTING, &result,
                        1) == KESTRO_STATUS_OK) {
        status_buffer text;
        format_with_path(app, KESTRO_TEXT_PDF_SAVED_WITHOUT_CHOOSER, app->view.export_path, text);
        app_set_status(app, text);
    } else if (!show_source_changed(app, result)) {
        app_set_status_text(app,
                            result.canceled ? KESTRO_TEXT_PDF_EXPORT_CANCELED : KESTRO_TEXT_NO_FILE_CHOOSER);
    }
}

// Started with an argument vector and never through a shell, so the path is
// one argument whatever it holds. Nobody waits for it: the viewer's print
// dialog is the user's from here on.
bool launch_print_viewer(const char *path) {
#ifdef __APPLE__
    constexpr size_t kScriptLines = sizeof kPrintScript / sizeof kPrintScript[0];
    const char *argv[2 * kScriptLines + 3];
    size_t argc = 0;
    argv[argc++] = kPrintViewer;
    for (const char *line : kPrintScript) {
        argv[argc++] = "-e";
        argv[argc++] = line;
    }
    argv[argc++] = path;
    argv[argc] = nullptr;
#else
    const char *argv[] = {kPrintViewer, path, nullptr};
#endif
    pid_t child = 0;
    return posix_spawnp(&child, kPrintViewer, nullptr, nullptr, const_cast<char *const *>(argv), environ) ==
           0;
}

char *print_file_path() {
    char *folder = SDL_GetPrefPath(kPrefOrganisation, kPrefApplication);
    if (folder == nullptr) return nullptr;
    char *path = nullptr;
    if (SDL_asprintf(&path, kPrintFileFormat, folder) < 0) path = nullptr;
    SDL_free(folder);
    return path;
}

}  // namespace

void app_open_export_dialog(App *app) {
    if (app->view.dialog_open) return;
    app_file_dialog_result *record =
        app->workspace.layout.page_count == 0 ? nullptr : app_begin_file_dialog(app, app->view.export_event);
    if (record == nullptr) {
        app_set_status_text(app, KESTRO_TEXT_PDF_EXPORT_FAILED);
        return;
    }
    // Changing the layout while the dialog shows must not change this export.
    app->view.export_columns = kestro_columns_normalize(app->workspace.columns);
    app->view.export_margin = app->workspace.margin;
    app->view.export_page_numbers = app->workspace.page_numbers;
    suggest_export_path(app);
    SDL_ShowSaveFileDialog(app_export_dialog_callback, record, app->view.window, &kPdfFilter, 1,
                           app->view.export_path);
}

void SDLCALL app_export_dialog_callback(void *userdata, const char *const *filelist, int /*filter*/) {
    auto *record = static_cast<app_file_dialog_result *>(userdata);
    if (record == nullptr) return;
    if (filelist == nullptr) {
        record->result = app_dialog_failure_outcome();
    } else if (filelist[0] == nullptr) {
        record->result = APP_DIALOG_CANCELLED;
    } else {
        record->save_path = SDL_strdup(filelist[0]);
        record->result = record->save_path != nullptr ? APP_DIALOG_CHOSEN : APP_DIALOG_FAILED;
    }
    app_post_file_dialog_result(record);
}

void app_handle_export_event(App *app, app_file_dialog_result *result) {
    if (!app_claim_file_dialog_result(app, result)) return;
    if (result->result == APP_DIALOG_CHOSEN && result->save_path != nullptr && result->save_path[0] != '\0')
        export_to_chosen_file(app, result->save_path);
    else if (result->result == APP_DIALOG_FAILED)
        app_set_status_text(app, KESTRO_TEXT_PDF_EXPORT_FAILED);
    else if (result->result == APP_DIALOG_UNAVAILABLE)
        export_without_chooser(app);
    app_file_dialog_result_destroy(result);
}

kestro_status app_export_pdf(App *app, const char *destination, uint64_t columns, int32_t page_number_mode,
                             int32_t for_print, float margin, app_pdf_stats *out_stats) {
    if (out_stats != nullptr) *out_stats = app_pdf_stats{};
    if (app == nullptr || destination == nullptr) return KESTRO_STATUS_INVALID_ARGUMENT;
    app_export_result result{};
    const kestro_status status = write_layout(
        app, destination, {columns, margin, page_number_mode, for_print, false}, nullptr, &result, 0);
    if (status == KESTRO_STATUS_OK && out_stats != nullptr) *out_stats = result.stats;
    return status;
}

void app_start_print(App *app) {
    if (app->workspace.layout.page_count == 0) {
        app_set_status_text(app, KESTRO_TEXT_PRINT_FAILED);
        return;
    }
    char *path = print_file_path();
    // Printing takes the settings of the moment; there is no snapshot.
    app_export_result result{};
    const export_options options{app->workspace.columns, app->workspace.margin, app->workspace.page_numbers,
                                 1, false};
    const bool written = path != nullptr && write_in_window(app, path, options, KESTRO_TEXT_PREPARING_PRINT,
                                                            &result) == KESTRO_STATUS_OK;
    if (result.canceled)
        app_set_status_text(app, KESTRO_TEXT_PRINT_CANCELED);
    else if (!show_source_changed(app, result))
        app_set_status_text(app, written && launch_print_viewer(path) ? KESTRO_TEXT_PRINT_DIALOG_OPENED
                                                                      : KESTRO_TEXT_PRINT_FAILED);
    SDL_free(path);
}

void app_export_replacing(App *app, const char *destination) {
    if (app == nullptr || destination == nullptr) return;
    // The file may have changed while the panel showed, so it is checked again.
    app_export_target target{};
    if (check_window_destination(app, destination, &target) == KESTRO_STATUS_OK)
        export_to_target(app, destination, target, 0);
}
