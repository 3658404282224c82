// The Export and Print commands: the save dialog with a suggested name and
// its job-state protocol, writing the layout as a PDF with the sheet
// composer, and handing a 300-DPI print file to a viewer that prints it.
#include <spawn.h>

#include <ctime>
#include <string_view>

#include "app.h"

// The process's environment, passed as the last argument of posix_spawnp so the print viewer
// starts with the same variables as the app.
extern char **environ;

namespace {

constexpr SDL_DialogFileFilter kPdfFilter{"PDF", "pdf"};
constexpr const char *kDefaultFileName = "Tolvane.pdf";
// SDL_GetPrefPath returns a folder that ends with a separator, so the file name follows it
// directly; every print writes over the same file.
constexpr const char *kPrintFileFormat = "%sprint-preview.pdf";
constexpr const char *kPrefOrganisation = "Tolvane";
constexpr const char *kPrefApplication = "Tolvane";
constexpr size_t kTimeStampSize = 32;
// The most bytes of the destination path quoted in the status line, cut at a UTF-8 character
// boundary by utf8_prefix_length.
constexpr size_t kShownPathBytes = 180;
// An ideographic full stop, as some input methods type it before an extension.
constexpr std::string_view kIdeographicPdf = "\xE3\x80\x82pdf";
// Indexed with the normalized column count minus one, so the first entry names one column.
constexpr kestro_text_id kColumnTexts[] = {KESTRO_TEXT_ONE_COLUMN, KESTRO_TEXT_TWO_COLUMNS,
                                           KESTRO_TEXT_THREE_COLUMNS};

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

// Yields the local time as "%Y%m%d-%H%M", or an empty string when the clock or the conversion
// fails; strftime returns 0 when the text did not fit, so the buffer is emptied again rather than
// left half written.
void format_time_stamp(char (&out)[kTimeStampSize]) {
    out[0] = '\0';
    const time_t now = time(nullptr);
    struct tm local;
    if (now == static_cast<time_t>(-1) || localtime_r(&now, &local) == nullptr) return;
    if (strftime(out, sizeof out, "%Y%m%d-%H%M", &local) == 0) out[0] = '\0';
}

// With zero or one source, the address of `single` serves as a one-element list and nothing is
// allocated; more sources are gathered into a temporary array that is freed before returning.
bool suggest_from_sources(App *app, const char *folder, const char *time_stamp) {
    const uint64_t count = app->tile_set_count;
    const char *single = count > 0 ? app->tile_sets[0].path : nullptr;
    if (count <= 1)
        return kestro_export_suggested_path(folder, &single, count, app->export_columns, app->locale,
                                            time_stamp, app->export_path, sizeof app->export_path);
    // The count is 64-bit, so the byte size of the array could overflow a smaller size_t; such a
    // count is refused rather than allocated short.
    if (count > SIZE_MAX / sizeof(const char *)) return false;
    auto **paths = static_cast<const char **>(SDL_malloc(count * sizeof(const char *)));
    if (paths == nullptr) return false;
    for (uint64_t i = 0; i < count; ++i)
        paths[i] = app->tile_sets[i].path;
    const bool suggested =
        kestro_export_suggested_path(folder, paths, count, app->export_columns, app->locale, time_stamp,
                                     app->export_path, sizeof app->export_path);
    SDL_free(paths);
    return suggested;
}

// Three tries in order: a name built from the sources, then a default path from the first source,
// then the bare default name. A null Documents folder is passed on as it is.
void suggest_export_path(App *app) {
    const char *folder = SDL_GetUserFolder(SDL_FOLDER_DOCUMENTS);
    char time_stamp[kTimeStampSize];
    format_time_stamp(time_stamp);
    if (suggest_from_sources(app, folder, time_stamp)) return;
    const char *first = app->tile_set_count > 0 ? app->tile_sets[0].path : nullptr;
    if (kestro_export_default_path(folder, first, app->export_path, sizeof app->export_path)) return;
    SDL_strlcpy(app->export_path, kDefaultFileName, sizeof app->export_path);
}

// Case-insensitive, so "Notes.PDF" is kept as typed, and a name ending in the ideographic stop
// plus "pdf" counts as having the extension too.
bool has_pdf_extension(std::string_view path) {
    return (path.size() >= 4 && SDL_strncasecmp(path.data() + path.size() - 4, ".pdf", 4) == 0) ||
           path.ends_with(kIdeographicPdf);
}

void show_export_done(App *app, const char *destination, const app_pdf_stats &stats) {
    char shown[kShownPathBytes + 1];
    // SDL_strlcpy copies at most size minus one bytes, so a size of the prefix length plus one
    // copies exactly the prefix and its terminator.
    SDL_strlcpy(shown, destination, utf8_prefix_length(destination, kShownPathBytes) + 1);
    // Room beyond the status line's 255 bytes: app_set_status cuts at a character boundary.
    char text[2 * APP_STATUS_TEXT_SIZE];
    // SDL_snprintf returns the length it wanted to write; when the headline alone would not fit
    // the status line, the column part is left out and only the DPI follows.
    const int headline =
        SDL_snprintf(text, sizeof text, kestro_text(app->locale, KESTRO_TEXT_PDF_EXPORTED), shown);
    // Measured with strlen, because after a cut the returned length is larger than what the buffer
    // holds.
    size_t used = SDL_strlen(text);
    const size_t columns = kestro_columns_normalize(app->export_columns);
    if (headline >= 0 && static_cast<size_t>(headline) < APP_STATUS_TEXT_SIZE) {
        SDL_snprintf(text + used, sizeof text - used, " · %s · %zu · ",
                     kestro_text(app->locale, kColumnTexts[columns - 1]), kestro_sheet_slot_count(columns));
        used = SDL_strlen(text);
    }
    // One figure when every sheet came out at the same resolution, for example "300 DPI",
    // otherwise a range such as "150-300 DPI".
    if (stats.min_dpi == stats.max_dpi)
        SDL_snprintf(text + used, sizeof text - used, "%u DPI", stats.min_dpi);
    else
        SDL_snprintf(text + used, sizeof text - used, "%u-%u DPI", stats.min_dpi, stats.max_dpi);
    app_set_status(app, text);
}

void export_to_chosen_file(App *app, const char *chosen) {
    char *formed = nullptr;
    const char *destination = chosen;
    // A name without the extension gets ".pdf" appended, so "notes" is written as "notes.pdf";
    // `formed` holds that copy and is freed at the end.
    if (!has_pdf_extension(chosen)) {
        if (SDL_asprintf(&formed, "%s.pdf", chosen) < 0 || formed == nullptr) {
            app_set_status_text(app, KESTRO_TEXT_PDF_EXPORT_FAILED);
            return;
        }
        destination = formed;
    }
    app_pdf_stats stats{};
    // Uses the settings saved when the dialog opened, not the current ones, and for_print 0.
    if (app_export_pdf(app, destination, app->export_columns, app->export_page_numbers, 0, app->export_margin,
                       &stats) == KESTRO_STATUS_OK)
        show_export_done(app, destination, stats);
    else
        app_set_status_text(app, KESTRO_TEXT_PDF_EXPORT_FAILED);
    SDL_free(formed);
}

// Started with an argument vector and never through a shell, so the path is
// one argument whatever it holds. Nobody waits for it: the viewer's print
// dialog is the user's from here on.
bool launch_print_viewer(const char *path) {
#ifdef __APPLE__
    constexpr size_t kScriptLines = sizeof kPrintScript / sizeof kPrintScript[0];
    // One slot for the program, two for each script line ("-e" and the line), one for the path,
    // and one for the terminating null.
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
    // posix_spawnp looks the viewer up on PATH and returns 0 once the child has started; its pid
    // is not kept.
    return posix_spawnp(&child, kPrintViewer, nullptr, nullptr, const_cast<char *const *>(argv), environ) ==
           0;
}

// Returns a path the caller frees with SDL_free, or null when the preferences folder or the string
// cannot be made.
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
    // Only one file dialog at a time; an empty layout gets no dialog, only the failure status.
    if (app->dialog_open) return;
    app_file_dialog_result *record =
        app->layout.page_count == 0 ? nullptr : app_begin_file_dialog(app, app->export_event);
    if (record == nullptr) {
        app_set_status_text(app, KESTRO_TEXT_PDF_EXPORT_FAILED);
        return;
    }
    // Changing the layout while the dialog shows must not change this export.
    app->export_columns = kestro_columns_normalize(app->columns);
    app->export_margin = app->margin;
    app->export_page_numbers = app->page_numbers;
    suggest_export_path(app);
    // The callback only fills the record and posts it; app_handle_export_event acts on it on the
    // main thread.
    SDL_ShowSaveFileDialog(app_export_dialog_callback, record, app->window, &kPdfFilter, 1, app->export_path);
}

void SDLCALL app_export_dialog_callback(void *userdata, const char *const *filelist, int /*filter*/) {
    auto *record = static_cast<app_file_dialog_result *>(userdata);
    if (record == nullptr) return;
    // A null list means the dialog failed, an empty list means the user cancelled; the chosen path
    // is copied because the list belongs to SDL and lasts only for the callback.
    if (filelist == nullptr) {
        record->result = APP_DIALOG_FAILED;
    } else if (filelist[0] == nullptr) {
        record->result = APP_DIALOG_CANCELLED;
    } else {
        record->save_path = SDL_strdup(filelist[0]);
        record->result = record->save_path != nullptr ? APP_DIALOG_CHOSEN : APP_DIALOG_FAILED;
    }
    app_post_file_dialog_result(record);
}

void app_handle_export_event(App *app, app_file_dialog_result *result) {
    // A result this app does not claim is returned without any action.
    if (!app_claim_file_dialog_result(app, result)) return;
    // An empty chosen path is treated like a cancel: no export and no status.
    if (result->result == APP_DIALOG_CHOSEN && result->save_path != nullptr && result->save_path[0] != '\0')
        export_to_chosen_file(app, result->save_path);
    else if (result->result == APP_DIALOG_FAILED)
        app_set_status_text(app, KESTRO_TEXT_PDF_EXPORT_FAILED);
    app_file_dialog_result_destroy(result);
}

kestro_status app_export_pdf(App *app, const char *destination, uint64_t columns, int32_t page_number_mode,
                             int32_t for_print, float margin, app_pdf_stats *out_stats) {
    if (out_stats != nullptr) *out_stats = app_pdf_stats{};
    if (app == nullptr || destination == nullptr) return KESTRO_STATUS_INVALID_ARGUMENT;
    const size_t normalized = kestro_columns_normalize(columns);
    const size_t sheets = kestro_sheet_count(app->layout.slice_count, normalized);
    // No pages or no sheets means there is nothing to write, and no file is created.
    if (app->layout.page_count == 0 || sheets == 0) return KESTRO_STATUS_INVALID_ARGUMENT;
    // The page callbacks read the app and these settings through the context and add each sheet's
    // figures to its stats.
    app_pdf_context context{
        app,
        normalized,
        margin,
        static_cast<int32_t>(kestro_page_number_normalize(static_cast<uint32_t>(page_number_mode))),
        for_print,
        app_pdf_stats{}};
    // Sheets are composed one at a time by the acquire callback and released after they are
    // written, so the whole document is never held at once.
    const kestro_status status = kestro_pdf_write_rgb_stream(destination, sheets, app_pdf_acquire_page,
                                                             app_pdf_release_page, &context);
    // Stats are handed back only on success; after a failure they stay zeroed from the start of
    // the call.
    if (status == KESTRO_STATUS_OK && out_stats != nullptr) *out_stats = context.stats;
    return status;
}

void app_start_print(App *app) {
    if (app->layout.page_count == 0) {
        app_set_status_text(app, KESTRO_TEXT_PRINT_FAILED);
        return;
    }
    char *path = print_file_path();
    // Printing takes the settings of the moment; there is no snapshot.
    const bool printed = path != nullptr &&
                         app_export_pdf(app, path, app->columns, app->page_numbers, 1, app->margin,
                                        nullptr) == KESTRO_STATUS_OK &&
                         launch_print_viewer(path);
    // Success here only means the viewer was started; whether the user prints is decided in the
    // viewer's dialog.
    app_set_status_text(app, printed ? KESTRO_TEXT_PRINT_DIALOG_OPENED : KESTRO_TEXT_PRINT_FAILED);
    SDL_free(path);
}
