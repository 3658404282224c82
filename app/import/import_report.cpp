// Why an import skipped its files: the first one skipped is named with its
// reason after the batch's summary, so "skipped 2" never stands alone, and
// the others are kept for the window to list above the status line.
#include "import.h"

namespace {

// Shown as the last line when the list has no room for every skipped file.
constexpr const char *kMoreLine = "…";

const char *file_name_of(const char *path) {
    const char *slash = SDL_strrchr(path, '/');
    return slash == nullptr ? path : slash + 1;
}

// Appends one line, or the "more" line once the next would not fit.
void append_line(char (&list)[APP_SKIP_LIST_SIZE], const char *line) {
    const size_t used = SDL_strlen(list);
    const size_t wanted = SDL_strlen(line) + 1;
    const size_t more = SDL_strlen(kMoreLine);
    if (used >= more && SDL_strcmp(list + used - more, kMoreLine) == 0) return;
    if (used + wanted + sizeof "\n…" < sizeof list) {
        SDL_snprintf(list + used, sizeof list - used, "%s%s", used == 0 ? "" : "\n", line);
        return;
    }
    SDL_snprintf(list + used, sizeof list - used, "%s%s", used == 0 ? "" : "\n", kMoreLine);
}

}  // namespace

void app_import_report_reset(App *app) {
    app->import.skip_note[0] = '\0';
    app->import.skip_list[0] = '\0';
}

void app_import_report_skip(App *app, const char *path, kestro_status status) {
    if (path == nullptr) return;
    char note[APP_STATUS_TEXT_SIZE];
    SDL_snprintf(note, sizeof note, kestro_text(app->view.locale, KESTRO_TEXT_IMPORT_SKIPPED_FILE),
                 file_name_of(path), kestro_status_text(app->view.locale, status));
    if (app->import.skip_note[0] == '\0')
        SDL_strlcpy(app->import.skip_note, note, sizeof app->import.skip_note);
    else
        append_line(app->import.skip_list, note);
}

void app_import_report_append(const App *app, char *text, size_t size) {
    if (app->import.skip_note[0] == '\0') return;
    const size_t used = SDL_strlen(text);
    if (used < size) SDL_snprintf(text + used, size - used, " · %s", app->import.skip_note);
}
