// Why an import skipped its files: the first one skipped is named with its
// reason after the batch's summary, so "skipped 2" never stands alone, and
// the others are listed above the status line while the pointer rests on it.
#include "app.h"

namespace {

constexpr float kListTextSize = 13.0f;
constexpr float kListLineHeight = 19.0f;
constexpr float kListPadding = 8.0f;
constexpr SDL_Color kListFill{255, 253, 249, 250};
constexpr SDL_Color kListOutline{190, 170, 160, 255};
constexpr SDL_Color kListText{60, 50, 46, 255};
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
    app->import_skip_note[0] = '\0';
    app->import_skip_list[0] = '\0';
}

void app_import_report_skip(App *app, const char *path, kestro_status status) {
    if (path == nullptr) return;
    char note[APP_STATUS_TEXT_SIZE];
    SDL_snprintf(note, sizeof note, kestro_text(app->locale, KESTRO_TEXT_IMPORT_SKIPPED_FILE),
                 file_name_of(path), kestro_status_text(app->locale, status));
    if (app->import_skip_note[0] == '\0')
        SDL_strlcpy(app->import_skip_note, note, sizeof app->import_skip_note);
    else
        append_line(app->import_skip_list, note);
}

void app_import_report_append(const App *app, char *text, size_t size) {
    if (app->import_skip_note[0] == '\0') return;
    const size_t used = SDL_strlen(text);
    if (used < size) SDL_snprintf(text + used, size - used, " · %s", app->import_skip_note);
}

bool app_import_report_hovered(const App *app, float output_height) {
    return app->import_skip_list[0] != '\0' && !app->import_busy &&
           app->pointer_y >= output_height - APP_STATUS_BAR_HEIGHT && app->pointer_y <= output_height;
}

void app_draw_import_report(App *app, float output_width, float output_height) {
    if (!app_import_report_hovered(app, output_height)) return;
    float widest = 0;
    int lines = 0;
    char list[APP_SKIP_LIST_SIZE];
    SDL_strlcpy(list, app->import_skip_list, sizeof list);
    for (char *line = list; line != nullptr; ++lines) {
        char *end = SDL_strchr(line, '\n');
        if (end != nullptr) *end = '\0';
        widest = SDL_max(widest, app_text_width(app, line, kListTextSize));
        line = end == nullptr ? nullptr : end + 1;
    }
    const float height = static_cast<float>(lines) * kListLineHeight + 2 * kListPadding;
    const float width = SDL_min(widest + 2 * kListPadding, output_width - 16);
    const SDL_FRect box{8, output_height - APP_STATUS_BAR_HEIGHT - height - 4, width, height};
    draw_fill_rect(app->renderer, kListFill, box);
    draw_outline_rect(app->renderer, kListOutline, box);
    float y = box.y + kListPadding;
    for (const char *line = list; lines-- > 0; line += SDL_strlen(line) + 1, y += kListLineHeight)
        app_draw_text_sized(app, line, kListText.r, kListText.g, kListText.b, box.x + kListPadding, y,
                            kListTextSize);
}
