// Reading settings.ini at start-up and writing it whenever a setting changes.
#include "app.h"

namespace {

// A file longer than 511 bytes is skipped whole, and the app keeps the values it already has.
constexpr size_t kLargestSettingsFile = 511;
// The encoded settings must fit in this buffer, including the terminator, or nothing is written.
constexpr size_t kEncodedSettingsSize = 192;

// False when the preference folder is unavailable or the path does not fit.
bool settings_path(char (&path)[APP_PATH_SIZE]) {
    char *folder = SDL_GetPrefPath("Tolvane", "Tolvane");
    if (folder == nullptr) return false;
    const int length = SDL_snprintf(path, sizeof(path), "%ssettings.ini", folder);
    SDL_free(folder);
    return length > 0 && static_cast<size_t>(length) < sizeof(path);
}

// The export values start out equal to the loaded columns, margin and page numbers. Paper is taken
// only when the file records a choice, that is, when paper is 0 or more; otherwise app->paper and
// paper_chosen keep what they were.
void copy_settings_into_app(App *app, const kestro_settings &settings) {
    app->language_setting = settings.language;
    app->columns = kestro_columns_normalize(settings.columns);
    app->page_numbers =
        static_cast<int32_t>(kestro_page_number_normalize(static_cast<uint32_t>(settings.page_numbers)));
    app->margin = settings.margin;
    app->preview_scale = settings.zoom;
    app->divider_ratio = settings.split;
    app->window_width = settings.width;
    app->window_height = settings.height;
    app->window_x = settings.x;
    app->window_y = settings.y;
    app->window_has_position = settings.has_position;
    app->export_columns = app->columns;
    app->export_margin = app->margin;
    app->export_page_numbers = app->page_numbers;
    app->searchable_text = settings.searchable_text;
    if (settings.paper >= 0) {
        app->paper = kestro_paper_normalize(static_cast<uint32_t>(settings.paper));
        app->paper_chosen = true;
    }
    app->merge_overlaps = settings.merge_overlaps;
}

// When there is no window, or the size query fails, the size saved is 1440 by 900. A position is
// saved only when the window reports one. A paper value of -1 means no paper was chosen.
kestro_settings settings_from_app(const App *app) {
    kestro_settings settings{};
    settings.language = app->language_setting;
    settings.columns = app->columns;
    settings.page_numbers = app->page_numbers;
    settings.margin = app->margin;
    settings.zoom = app->preview_scale;
    settings.split = app->divider_ratio;
    settings.searchable_text = app->searchable_text;
    settings.paper = app->paper_chosen ? static_cast<int32_t>(app->paper) : -1;
    settings.width = 1440;
    settings.height = 900;
    settings.merge_overlaps = app->merge_overlaps;
    if (app->window != nullptr) {
        int width = 0, height = 0;
        if (SDL_GetWindowSize(app->window, &width, &height)) {
            // The size is converted from window coordinates to logical units before it is stored.
            settings.width = app_window_units_to_logical(app, width);
            settings.height = app_window_units_to_logical(app, height);
        }
        if (SDL_GetWindowPosition(app->window, &settings.x, &settings.y)) settings.has_position = true;
    }
    return settings;
}

}  // namespace

void app_load_settings(App *app) {
    char path[APP_PATH_SIZE];
    // A missing preference folder or an unreadable file leaves every setting at its current value.
    if (!settings_path(path)) return;
    size_t size = 0;
    void *data = SDL_LoadFile(path, &size);
    if (data == nullptr) return;
    if (size <= kLargestSettingsFile) {
        char text[kLargestSettingsFile + 1];
        SDL_memcpy(text, data, size);
        text[size] = '\0';
        kestro_settings settings;
        // Decoding starts from the defaults. On a failed decode, nothing is copied into the app.
        kestro_settings_defaults(&settings);
        if (kestro_settings_decode(text, &settings) == KESTRO_STATUS_OK)
            copy_settings_into_app(app, settings);
    }
    SDL_free(data);
}

void app_save_settings(App *app) {
    // Nothing is written before settings_ready is set; otherwise unloaded values would overwrite
    // the file.
    if (!app->settings_ready) return;
    char path[APP_PATH_SIZE];
    if (!settings_path(path)) return;
    const kestro_settings settings = settings_from_app(app);
    char text[kEncodedSettingsSize];
    // If encoding fails, the existing file is left untouched.
    if (kestro_settings_encode(&settings, text, sizeof(text)) != KESTRO_STATUS_OK) return;
    SDL_SaveFile(path, text, SDL_strlen(text));
}
