// The panel listing every key, opened with F1 or from the About panel. It is
// modal like About: it dims the window, and Escape, Enter, F1 or a click
// outside it close it. The keys are the same in every language; what they
// do is in the interface language. Two columns keep it within the smallest
// window.
#include "window.h"

// Key labels are shown as written. Descriptions are text ids looked up in the interface language.
// The first kRowsPerColumn rows fill the left column and the rest fill the right.
const app_shortcut_row app_shortcut_rows[APP_SHORTCUT_ROW_COUNT] = {
    {"Ctrl+O", KESTRO_TEXT_KEY_OPEN},
    {"Ctrl+V", KESTRO_TEXT_KEY_PASTE},
    {"Ctrl+F", KESTRO_TEXT_KEY_FIND},
    {"F3", KESTRO_TEXT_KEY_FIND_NEXT},
    {"Ctrl+C", KESTRO_TEXT_KEY_COPY_IMAGE_TEXT},
    {"Ctrl+Shift+C", KESTRO_TEXT_KEY_COPY_DOCUMENT_TEXT},
    {"Ctrl+E", KESTRO_TEXT_KEY_EXPORT},
    {"Ctrl+P", KESTRO_TEXT_KEY_PRINT},
    {"Ctrl+N", KESTRO_TEXT_KEY_CLEAR},
    {"Ctrl+Z", KESTRO_TEXT_KEY_UNDO},
    {"Ctrl+Y", KESTRO_TEXT_KEY_REDO},
    {"Ctrl+1 / 2 / 3", KESTRO_TEXT_KEY_COLUMNS},
    {"Ctrl+Shift+N", KESTRO_TEXT_KEY_PAGE_NUMBERS},
    {"Ctrl+[ / ]", KESTRO_TEXT_KEY_MARGIN},
    {"Ctrl+Shift+P", KESTRO_TEXT_KEY_PAPER},
    {"Ctrl+Shift+A", KESTRO_TEXT_KEY_AUTO_SPLIT},
    {"Ctrl+Shift+T", KESTRO_TEXT_KEY_SEARCHABLE_TEXT},
    {"Ctrl+Shift+M", KESTRO_TEXT_KEY_MERGE_OVERLAPS},
    {"Ctrl+Shift+I", KESTRO_TEXT_KEY_LIGHT_PAPER},
    {"Ctrl+Shift+L", KESTRO_TEXT_KEY_LANGUAGE},
    {"Ctrl + / −", KESTRO_TEXT_KEY_ZOOM},
    {"Ctrl+0", KESTRO_TEXT_KEY_FIT_PAGE},
    {"Page Up / Down", KESTRO_TEXT_KEY_PAGE_UP_DOWN},
    {"Home / End", KESTRO_TEXT_KEY_HOME_END},
    {"↑ ↓ ← →", KESTRO_TEXT_KEY_ARROWS},
    {"Tab / Shift+Tab", KESTRO_TEXT_KEY_FOCUS},
    {"Space / Enter", KESTRO_TEXT_KEY_PRESS},
    {"Del / Backspace", KESTRO_TEXT_KEY_REMOVE_IMAGE},
    {"Alt+↑ / Alt+↓", KESTRO_TEXT_KEY_MOVE_IMAGE},
    {"Drag an edge", KESTRO_TEXT_KEY_CROP},
    {"Ctrl+Shift+R", KESTRO_TEXT_KEY_CROP_TO_SIZE},
    {"Shift+drag", KESTRO_TEXT_KEY_BLACK_OUT},
    {"Ctrl+Shift+B", KESTRO_TEXT_KEY_BLACK_OUT_PRIVATE},
    {"Esc", KESTRO_TEXT_KEY_ESCAPE},
    {"F1", KESTRO_TEXT_KEY_HELP},
    {"Ctrl+Q", KESTRO_TEXT_KEY_QUIT},
};

namespace {

// Panel width is capped here, and otherwise by the window less an inset on each side.
constexpr float kMaximumWidth = 780.0f;
constexpr float kWindowInset = 8.0f;
constexpr float kPadding = 16.0f;
constexpr float kColumnGap = 20.0f;
constexpr float kTitleSize = 15.0f;
constexpr float kTitleTop = 20.0f;
// The top of the first row, below the title. The rule under the title is drawn 8 above it.
constexpr float kRowsTop = 56.0f;
constexpr float kRowHeight = 22.0f;
// Rows close up to this in a window too low for them at their full height.
constexpr float kMinRowHeight = 17.0f;
constexpr float kRowTextSize = 12.0f;
constexpr float kKeyGap = 10.0f;
constexpr float kButtonWidth = 96.0f;
constexpr float kButtonHeight = 34.0f;
constexpr float kButtonBottom = 18.0f;
// Rounds up, so an odd count puts its extra row in the left column. For example, 35 rows split as
// 18 and 17.
constexpr size_t kRowsPerColumn = (APP_SHORTCUT_ROW_COUNT + 1) / 2;

// A translucent wash over the whole window, dimming it behind the modal panel.
constexpr SDL_Color kBackdrop{24, 24, 24, 150};
constexpr SDL_Color kOutline{105, 105, 105, 255};
constexpr SDL_Color kTitle{32, 32, 32, 255};
constexpr SDL_Color kKeys{122, 36, 28, 255};
constexpr SDL_Color kDoes{57, 57, 57, 255};
constexpr SDL_Color kRule{234, 216, 205, 255};
constexpr SDL_Color kButton{230, 80, 64, 255};

void draw_text(App *app, const char *text, SDL_Color colour, float x, float y, float size) {
    app_draw_text_sized(app, text, colour.r, colour.g, colour.b, x, y, size);
}

// The OK button is centred across the panel and sits kButtonBottom above the panel's bottom.
SDL_FRect close_button_rect(const SDL_FRect &panel) {
    return {panel.x + (panel.w - kButtonWidth) / 2, panel.y + panel.h - kButtonBottom - kButtonHeight,
            kButtonWidth, kButtonHeight};
}

float column_width(const SDL_FRect &panel) {
    // The two columns share the width inside the padding, less the gap between them. At 780 wide
    // this gives (780-32-20)/2 = 364.
    return (panel.w - 2 * kPadding - kColumnGap) / 2;
}

// A column's keys are as wide as its widest key label, so that its descriptions start in one line.
float keys_width(App *app, size_t column) {
    float widest = 0;
    // Spans only this column's rows; the right column stops at the row count.
    for (size_t i = column * kRowsPerColumn;
         i < SDL_min((column + 1) * kRowsPerColumn, APP_SHORTCUT_ROW_COUNT); ++i)
        widest = SDL_max(widest, app_text_width(app, app_shortcut_rows[i].keys, kRowTextSize));
    return widest + kKeyGap;
}

// The rows' height in this panel: their own, or less when the panel is cut to a low window.
float row_height(const SDL_FRect &panel) {
    // The height left for rows between the rows' top and the button. It is spread over one
    // column's rows and clamped to 17..22. For example, 360 over 18 rows gives 20.
    const float room = panel.h - kRowsTop - kPadding - kButtonHeight - kButtonBottom;
    return SDL_clamp(room / static_cast<float>(kRowsPerColumn), kMinRowHeight, kRowHeight);
}

SDL_FRect row_rect(const SDL_FRect &panel, size_t row) {
    // Rows are counted down the left column first, then down the right.
    const size_t column = row / kRowsPerColumn, line = row % kRowsPerColumn;
    const float height = row_height(panel);
    return {panel.x + kPadding + static_cast<float>(column) * (column_width(panel) + kColumnGap),
            panel.y + kRowsTop + static_cast<float>(line) * height, column_width(panel), height};
}

// `text` cut with an ellipsis to `width`, into `out`.
void fit_text(App *app, const char *text, float width, char *out, size_t size) {
    // Text that already fits is copied whole. Otherwise the text keeps as much as fits with the
    // ellipsis's width reserved, and the ellipsis is added.
    if (app_text_width(app, text, kRowTextSize) <= width) {
        SDL_strlcpy(out, text, size);
        return;
    }
    constexpr const char *kEllipsis = "…";
    const size_t kept =
        app_text_fit_length(app, text, kRowTextSize, width - app_text_width(app, kEllipsis, kRowTextSize));
    // The precision prints only the first kept bytes of text.
    SDL_snprintf(out, size, "%.*s%s", static_cast<int>(kept), text, kEllipsis);
}

void draw_row(App *app, const SDL_FRect &panel, size_t index) {
    const app_shortcut_row &row = app_shortcut_rows[index];
    const SDL_FRect line = row_rect(panel, index);
    // Keys and description share one top, centred on the keys' height.
    const float text_top = line.y + (line.h - app_text_height(app, row.keys, kRowTextSize)) / 2;
    draw_text(app, row.keys, kKeys, line.x, text_top, kRowTextSize);
    // A description too long for its room still ends inside it.
    const SDL_FRect does = app_shortcuts_panel_does_rect(app, panel, index);
    char text[160];
    fit_text(app, kestro_text(app->view.locale, row.does), does.w, text, sizeof text);
    draw_text(app, text, kDoes, does.x, text_top, kRowTextSize);
}

void close_panel(App *app) {
    app->view.shortcuts_open = false;
    app_request_frame(app);
}

// A click outside the panel or on OK closes it. A click elsewhere inside the panel does nothing.
void panel_click(App *app, float x, float y) {
    float width = 0, height = 0;
    if (!app_output_size(app, &width, &height)) return;
    const SDL_FRect panel = app_shortcuts_panel_rect(width, height);
    if (!draw_rect_contains(panel, x, y) || draw_rect_contains(close_button_rect(panel), x, y))
        close_panel(app);
}

}  // namespace

SDL_FRect app_shortcuts_panel_rect(float output_width, float output_height) {
    const float width = SDL_min(kMaximumWidth, output_width - 2 * kWindowInset);
    // The height that holds a column of full-height rows and the button. A shorter window cuts the
    // panel to fit, and row_height then closes the rows up.
    const float wanted =
        kRowsTop + static_cast<float>(kRowsPerColumn) * kRowHeight + kPadding + kButtonHeight + kButtonBottom;
    const float height = SDL_min(wanted, output_height - 2 * kWindowInset);
    // Centred in the window.
    return {(output_width - width) / 2, (output_height - height) / 2, width, height};
}

SDL_FRect app_shortcuts_panel_does_rect(App *app, const SDL_FRect &panel, size_t row) {
    const SDL_FRect line = row_rect(panel, row);
    // The keys take their column's widest label plus a gap, but at most half the line, so the
    // description always keeps at least half.
    const float keys = SDL_min(keys_width(app, row / kRowsPerColumn), line.w / 2);
    return {line.x + keys, line.y, line.w - keys, line.h};
}

void app_shortcuts_panel_open(App *app) {
    // Does not open over a dialog or while another modal panel is open.
    if (app->view.dialog_open || app_modal_panel_open(app)) return;
    app->view.shortcuts_open = true;
    app_request_frame(app);
}

void app_shortcuts_panel_input(App *app, const SDL_Event *event) {
    // Pointer events go to the shared panel handler with panel_click. Among key presses, only
    // Escape, Enter, keypad Enter and F1 close the panel; others are ignored.
    if (event->type != SDL_EVENT_KEY_DOWN) {
        app_panel_pointer_input(app, event, panel_click);
        return;
    }
    if (event->key.key == SDLK_ESCAPE || event->key.key == SDLK_RETURN || event->key.key == SDLK_KP_ENTER ||
        event->key.key == SDLK_F1)
        close_panel(app);
}

void app_shortcuts_panel_draw(App *app, float output_width, float output_height) {
    SDL_Renderer *renderer = app->view.renderer;
    // The backdrop covers the whole window before the panel is drawn over it.
    draw_fill_rect(renderer, kBackdrop, {0, 0, output_width, output_height});
    const SDL_FRect panel = app_shortcuts_panel_rect(output_width, output_height);
    draw_fill_rect(renderer, APP_PANEL_FILL, panel);
    draw_outline_rect(renderer, kOutline, panel);
    draw_text(app, kestro_text(app->view.locale, KESTRO_TEXT_SHORTCUTS_TITLE), kTitle, panel.x + kPadding,
              panel.y + kTitleTop, kTitleSize);
    draw_fill_rect(renderer, kRule, {panel.x + kPadding, panel.y + kRowsTop - 8, panel.w - 2 * kPadding, 1});

    for (size_t i = 0; i < APP_SHORTCUT_ROW_COUNT; ++i)
        draw_row(app, panel, i);

    const SDL_FRect button = close_button_rect(panel);
    draw_fill_rect(renderer, kButton, button);
    const char *label = kestro_text(app->view.locale, KESTRO_TEXT_OK);
    draw_text(app, label, {255, 255, 255, 255}, button.x + (button.w - app_text_width(app, label, 14)) / 2,
              button.y + (button.h - app_text_height(app, label, 14)) / 2, 14);
}
