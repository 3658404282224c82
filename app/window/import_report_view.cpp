// The files an import skipped, listed above the status line while the
// pointer rests on it: the first one is named in the status line itself.
#include "window.h"

namespace {

constexpr float kListTextSize = 13.0f;
constexpr float kListLineHeight = 19.0f;
constexpr float kListPadding = 8.0f;
constexpr SDL_Color kListFill{255, 253, 249, 250};
constexpr SDL_Color kListOutline{190, 170, 160, 255};
constexpr SDL_Color kListText{60, 50, 46, 255};

}  // namespace

// The report counts as hovered only while there is a skip list, no import is running, and the
// pointer is inside the status bar band, the bottom APP_STATUS_BAR_HEIGHT of the output with both
// edges included.
bool app_import_report_hovered(const App *app, float output_height) {
    return app->import.skip_list[0] != '\0' && !app->import.busy &&
           app->view.pointer_y >= output_height - APP_STATUS_BAR_HEIGHT &&
           app->view.pointer_y <= output_height;
}

void app_draw_import_report(App *app, float output_width, float output_height) {
    if (!app_import_report_hovered(app, output_height) || app_modal_panel_open(app)) return;
    float widest = 0;
    int lines = 0;
    // The list is split in a local copy because the loop writes a terminator over each newline;
    // the stored skip list stays whole for the status line.
    char list[APP_SKIP_LIST_SIZE];
    SDL_strlcpy(list, app->import.skip_list, sizeof list);
    // Each newline-separated piece counts as a line, so "a\nb" gives two lines, and a trailing
    // newline adds an empty last line.
    for (char *line = list; line != nullptr; ++lines) {
        char *end = SDL_strchr(line, '\n');
        if (end != nullptr) *end = '\0';
        widest = SDL_max(widest, app_text_width(app, line, kListTextSize));
        line = end == nullptr ? nullptr : end + 1;
    }
    // Three lines, for example, give 3 * 19 + 2 * 8 = 73 units of height.
    const float height = static_cast<float>(lines) * kListLineHeight + 2 * kListPadding;
    // The width is capped at the output width less 16, which leaves the same 8-unit margin on the
    // right as the box's x of 8 leaves on the left.
    const float width = SDL_min(widest + 2 * kListPadding, output_width - 16);
    const SDL_FRect box{8, output_height - APP_STATUS_BAR_HEIGHT - height - 4, width, height};
    draw_fill_rect(app->view.renderer, kListFill, box);
    draw_outline_rect(app->view.renderer, kListOutline, box);
    float y = box.y + kListPadding;
    // This walks the split copy by stepping over each terminator, and it stops on the line count
    // from the first pass rather than on the end of the buffer.
    for (const char *line = list; lines-- > 0; line += SDL_strlen(line) + 1, y += kListLineHeight)
        app_draw_text_sized(app, line, kListText.r, kListText.g, kListText.b, box.x + kListPadding, y,
                            kListTextSize);
}
