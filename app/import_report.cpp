// Why an import skipped its files: the first one skipped is named with its
// reason after the batch's summary, so "skipped 2" never stands alone.
#include "app.h"

namespace {

const char *file_name_of(const char *path) {
    const char *slash = SDL_strrchr(path, '/');
    return slash == nullptr ? path : slash + 1;
}

}  // namespace

void app_import_report_reset(App *app) {
    app->import_skip_note[0] = '\0';
}

void app_import_report_skip(App *app, const char *path, kestro_status status) {
    if (app->import_skip_note[0] != '\0' || path == nullptr) return;
    SDL_snprintf(app->import_skip_note, sizeof app->import_skip_note,
                 kestro_text(app->locale, KESTRO_TEXT_IMPORT_SKIPPED_FILE), file_name_of(path),
                 kestro_status_text(app->locale, status));
}

void app_import_report_append(const App *app, char *text, size_t size) {
    if (app->import_skip_note[0] == '\0') return;
    const size_t used = SDL_strlen(text);
    if (used < size) SDL_snprintf(text + used, size - used, " · %s", app->import_skip_note);
}
