// The "replace?" panel: shown when the name the save dialog returned gained
// ".pdf" and a file of that name exists, which the dialog never asked about.
// Like the other panels it takes the keys and clicks while it shows.
#include "window.h"

namespace {

// The panel is a fixed size in pixels and is centred on the output; when the output is smaller
// than the panel, the origin goes negative.
constexpr float kPanelWidth = 520.0f;
constexpr float kPanelHeight = 196.0f;
constexpr float kButtonWidth = 128.0f;
constexpr float kButtonHeight = 34.0f;
constexpr float kPadding = 24.0f;
// Bytes of the file's name shown; a longer one is cut on a character boundary.
constexpr size_t kShownNameBytes = 120;

constexpr SDL_Color kBackdrop{24, 24, 24, 150};
constexpr SDL_Color kOutline{105, 105, 105, 255};
constexpr SDL_Color kReplaceButton{230, 80, 64, 255};
constexpr SDL_Color kCancelButton{255, 253, 249, 255};
constexpr SDL_Color kCancelOutline{190, 170, 160, 255};

// The name is whatever follows the last '/'. A path without a slash is returned whole, and a path
// ending in '/' gives an empty name.
const char *file_name_of(const char *path) {
    const char *slash = SDL_strrchr(path, '/');
    return slash == nullptr ? path : slash + 1;
}

// Closes the panel; on Replace the destination goes to the caller, which exports there.
app_replace_choice answer(App *app, bool replace, char (&destination)[APP_PATH_SIZE]) {
    app->view.replace_panel_open = false;
    app_request_frame(app);
    if (replace)
        SDL_strlcpy(destination, app->view.replace_path, sizeof destination);
    else
        app_set_status_text(app, KESTRO_TEXT_PDF_EXPORT_CANCELED);
    // The path is cleared only after Replace has copied it into destination, so reordering these
    // steps would hand the caller an empty path.
    app->view.replace_path[0] = '\0';
    return replace ? APP_REPLACE_CHOSEN : APP_REPLACE_DECLINED;
}

// Hit-testing rebuilds the same rectangles the drawing uses, so the click areas match the drawn
// buttons. If the output size can't be read, the click is ignored and the panel stays open.
app_replace_choice click(App *app, float x, float y, char (&destination)[APP_PATH_SIZE]) {
    float width, height;
    if (!app_output_size(app, &width, &height)) return APP_REPLACE_UNANSWERED;
    const SDL_FRect panel = app_replace_panel_rect(width, height);
    if (draw_rect_contains(app_replace_panel_button_rect(panel, true), x, y)) return answer(app, true, destination);
    if (draw_rect_contains(app_replace_panel_button_rect(panel, false), x, y)) return answer(app, false, destination);
    return APP_REPLACE_UNANSWERED;
}

struct button_look {
    SDL_Color fill;
    SDL_Color ink;
    bool outlined;
};
constexpr button_look kReplaceLook{kReplaceButton, {255, 255, 255, 255}, false};
constexpr button_look kCancelLook{kCancelButton, {50, 50, 50, 255}, true};

// The label is centred in both directions. For example, a 60-pixel label in a 128-pixel button
// starts 34 pixels in from the button's left edge.
void draw_button(App *app, const SDL_FRect &rect, const button_look &look, kestro_text_id label_id) {
    draw_fill_rect(app->view.renderer, look.fill, rect);
    if (look.outlined) draw_outline_rect(app->view.renderer, kCancelOutline, rect);
    const SDL_Color ink = look.ink;
    const char *label = kestro_text(app->view.locale, label_id);
    const float label_width = app_text_width(app, label, 14);
    const float label_height = app_text_height(app, label, 14);
    app_draw_text_sized(app, label, ink.r, ink.g, ink.b, rect.x + (rect.w - label_width) / 2,
                        rect.y + (rect.h - label_height) / 2, 14);
}

}  // namespace

// For example, a 1280x720 output gives a panel at (380, 262).
SDL_FRect app_replace_panel_rect(float output_width, float output_height) {
    return {(output_width - kPanelWidth) / 2, (output_height - kPanelHeight) / 2, kPanelWidth, kPanelHeight};
}

SDL_FRect app_replace_panel_button_rect(const SDL_FRect &panel, bool replace) {
    const float right = panel.x + panel.w - kPadding;
    // Replace sits against the right padding, and Cancel sits one button width plus a 12-pixel gap
    // further left. With the panel at x 380, right is 876, so Replace starts at 748 and Cancel
    // spans 608 to 736. Both buttons share y 400.
    const float x = replace ? right - kButtonWidth : right - 2 * kButtonWidth - 12;
    return {x, panel.y + panel.h - kPadding - kButtonHeight, kButtonWidth, kButtonHeight};
}

void app_open_replace_panel(App *app, const char *destination) {
    if (app == nullptr || destination == nullptr) return;
    // strlcpy returns the source's full length, so a result at or past the buffer size means the
    // path was cut. In that case the panel stays shut and export reports failure rather than
    // offering a truncated path.
    if (SDL_strlcpy(app->view.replace_path, destination, sizeof app->view.replace_path) >=
        sizeof app->view.replace_path) {
        app->view.replace_path[0] = '\0';
        app_set_status_text(app, KESTRO_TEXT_PDF_EXPORT_FAILED);
        return;
    }
    app->view.replace_panel_open = true;
    app_request_frame(app);
}

app_replace_choice app_replace_panel_input(App *app, const SDL_Event *event,
                                           char (&destination)[APP_PATH_SIZE]) {
    // destination stays empty unless Replace is chosen, so callers can test it after any event.
    destination[0] = '\0';
    switch (event->type) {
        case SDL_EVENT_KEY_DOWN:
            // Enter answers Replace and Escape answers Cancel; any other key leaves the panel
            // open.
            if (event->key.key == SDLK_RETURN || event->key.key == SDLK_KP_ENTER)
                return answer(app, true, destination);
            if (event->key.key == SDLK_ESCAPE) return answer(app, false, destination);
            break;
        case SDL_EVENT_MOUSE_BUTTON_UP:
            // Only the left button's release counts, so a press elsewhere then a release on a
            // button still answers.
            if (event->button.button == SDL_BUTTON_LEFT)
                return click(app, event->button.x, event->button.y, destination);
            break;
        default:
            break;
    }
    return APP_REPLACE_UNANSWERED;
}

void app_draw_replace_panel(App *app, float width, float height) {
    // The translucent backdrop covers the whole output and dims whatever lies beneath.
    draw_fill_rect(app->view.renderer, kBackdrop, {0, 0, width, height});
    const SDL_FRect panel = app_replace_panel_rect(width, height);
    draw_fill_rect(app->view.renderer, APP_PANEL_FILL, panel);
    draw_outline_rect(app->view.renderer, kOutline, panel);
    app_draw_text_sized(app, kestro_text(app->view.locale, KESTRO_TEXT_REPLACE_TITLE), 32, 32, 32,
                        panel.x + kPadding, panel.y + kPadding, 16);
    const char *name = file_name_of(app->view.replace_path);
    char shown[kShownNameBytes + 1];
    // The size passed is the prefix length plus one for the terminator, which fits shown only
    // while that length is no more than kShownNameBytes.
    SDL_strlcpy(shown, name, kestro_utf8_prefix_length(name, kShownNameBytes) + 1);
    char question[APP_STATUS_TEXT_SIZE];
    // snprintf cuts the finished question at APP_STATUS_TEXT_SIZE bytes.
    SDL_snprintf(question, sizeof question, kestro_text(app->view.locale, KESTRO_TEXT_REPLACE_QUESTION),
                 shown);
    app_draw_text_sized(app, question, 70, 70, 70, panel.x + kPadding, panel.y + 70, 14);
    // Cancel is drawn on the left and Replace on the right, matching the rectangles click tests.
    draw_button(app, app_replace_panel_button_rect(panel, false), kCancelLook, KESTRO_TEXT_CANCEL);
    draw_button(app, app_replace_panel_button_rect(panel, true), kReplaceLook, KESTRO_TEXT_REPLACE);
}
