// Reading settings.ini at start-up and writing it whenever a setting changes.
#include "workspace.h"

namespace {

// A 511-byte cap leaves one byte of the 512-byte stack buffer in app_read_settings for the
// terminating NUL; a larger file is not read at all.
constexpr size_t kLargestSettingsFile = 511;
// When encoding does not return OK within this buffer, app_save_settings writes nothing and the
// file stays as it was.
constexpr size_t kEncodedSettingsSize = 320;

// False when the preference folder is unavailable or the path does not fit.
bool settings_path(char (&path)[APP_PATH_SIZE]) {
    char *folder = SDL_GetPrefPath("Tolvane", "Tolvane");
    if (folder == nullptr) return false;
    const int length = SDL_snprintf(path, sizeof(path), "%ssettings.ini", folder);
    SDL_free(folder);
    return length > 0 && static_cast<size_t>(length) < sizeof(path);
}

kestro_settings settings_from_app(const App *app) {
    kestro_settings settings{};
    settings.language = app->view.language_setting;
    settings.columns = app->workspace.columns;
    settings.page_numbers = app->workspace.page_numbers;
    settings.margin = app->workspace.margin;
    settings.zoom = app->view.preview_scale;
    settings.split = app->view.divider_ratio;
    settings.searchable_text = app->workspace.searchable_text;
    settings.ocr_choice = app->workspace.ocr_choice;
    // -1 stands for a paper never chosen, which app_apply_settings skips, so the next run keeps
    // its own paper rather than pinning the current one.
    settings.paper = app->workspace.paper_chosen ? static_cast<int32_t>(app->workspace.paper) : -1;
    // These sizes are saved when there is no window or its size cannot be read.
    settings.width = 1440;
    settings.height = 900;
    settings.merge_overlaps = app->workspace.merge_overlaps;
    settings.light_paper = app->workspace.light_paper;
    if (app->view.window != nullptr) {
        int width = 0, height = 0;
        if (SDL_GetWindowSize(app->view.window, &width, &height)) {
            // The window reports its size in its own units; they are turned into logical units
            // with the display scale before being stored.
            settings.width = app_window_units_to_logical(app->view.window, app->view.display_scale, width);
            settings.height = app_window_units_to_logical(app->view.window, app->view.display_scale, height);
        }
        // has_position is set only when the position could be read, so x and y count only
        // alongside it.
        if (SDL_GetWindowPosition(app->view.window, &settings.x, &settings.y)) settings.has_position = true;
    }
    return settings;
}

}  // namespace

// out_settings is written only when decoding succeeds; decoding starts from the defaults, and on
// any failure the caller's settings stay untouched.
bool app_read_settings(kestro_settings *out_settings) {
    char path[APP_PATH_SIZE];
    if (!settings_path(path)) return false;
    size_t size = 0;
    void *data = SDL_LoadFile(path, &size);
    if (data == nullptr) return false;
    bool read = false;
    // An oversized file is rejected whole rather than truncated.
    if (size <= kLargestSettingsFile) {
        char text[kLargestSettingsFile + 1];
        SDL_memcpy(text, data, size);
        text[size] = '\0';
        kestro_settings settings;
        kestro_settings_defaults(&settings);
        read = kestro_settings_decode(text, &settings) == KESTRO_STATUS_OK;
        if (read) *out_settings = settings;
    }
    SDL_free(data);
    return read;
}

// Columns, page numbers and paper are normalized on the way in, since the file may hold any
// values; zoom, split, language and window geometry are not applied here.
void app_apply_settings(App *app, const kestro_settings &settings) {
    app->workspace.columns = kestro_columns_normalize(settings.columns);
    app->workspace.page_numbers =
        static_cast<int32_t>(kestro_page_number_normalize(static_cast<uint32_t>(settings.page_numbers)));
    app->workspace.margin = settings.margin;
    app->workspace.searchable_text = settings.searchable_text;
    app->workspace.ocr_choice = settings.ocr_choice;
    // A negative paper leaves both the paper and paper_chosen as they are.
    if (settings.paper >= 0) {
        app->workspace.paper = kestro_paper_normalize(static_cast<uint32_t>(settings.paper));
        app->workspace.paper_chosen = true;
    }
    app->workspace.merge_overlaps = settings.merge_overlaps;
    app->workspace.light_paper = settings.light_paper;
}

void app_save_settings(App *app) {
    // Nothing is written until settings_ready is set, so a change made during start-up does not
    // replace the stored file before it has been read.
    if (!app->workspace.settings_ready) return;
    char path[APP_PATH_SIZE];
    if (!settings_path(path)) return;
    const kestro_settings settings = settings_from_app(app);
    char text[kEncodedSettingsSize];
    if (kestro_settings_encode(&settings, text, sizeof(text)) != KESTRO_STATUS_OK) return;
    // The text is written without its terminator; a failed write is not reported.
    SDL_SaveFile(path, text, SDL_strlen(text));
}

kestro_edit_settings app_edit_settings(const App *app) {
    kestro_edit_settings settings{};
    settings.columns = static_cast<uint32_t>(app->workspace.columns);
    settings.page_numbers = static_cast<uint32_t>(app->workspace.page_numbers);
    settings.margin = app->workspace.margin;
    settings.paper = app->workspace.paper;
    settings.merge_overlaps = app->workspace.merge_overlaps;
    settings.searchable_text = app->workspace.searchable_text;
    settings.light_paper = app->workspace.light_paper;
    return settings;
}

void app_apply_edit_settings(App *app, const kestro_edit_settings &settings) {
    app->workspace.columns = settings.columns;
    app->workspace.page_numbers = static_cast<int32_t>(settings.page_numbers);
    app->workspace.margin = settings.margin;
    // The layout is rebuilt by the caller; only the page shape is set here.
    app->workspace.paper = kestro_paper_normalize(settings.paper);
    app->workspace.merge_overlaps = settings.merge_overlaps;
    app->workspace.searchable_text = settings.searchable_text;
    app->workspace.light_paper = settings.light_paper;
    // The layout options are updated to match the new paper, as app_set_paper does, so the
    // caller's rebuild lays out on it.
    kestro_layout_options_paper(&app->workspace.layout_options, 1000, app->workspace.paper);
}
