// The overflow menu: opened from the button at the toolbar's right end, it
// lists the commands the window is too narrow to show, each with its icon,
// and runs the one chosen. Like the paper menu it takes the keys and clicks
// while it shows; Escape or a click elsewhere closes it.
#include <cstring>

#include "window.h"

namespace {

constexpr float kMenuTop = 53.0f;  // just below the toolbar's buttons
constexpr float kRowHeight = 34.0f;
constexpr float kPadding = 6.0f;
constexpr float kWindowInset = 8.0f;
// Labels start this far right of the row's left edge, clear of the icon drawn in a 34 px button
// box there.
constexpr float kIconColumn = 40.0f;
constexpr float kMinimumWidth = 200.0f;
constexpr float kLabelSize = 13.0f;
constexpr float kValueSize = 11.0f;
constexpr float kValueGap = 18.0f;

constexpr SDL_Color kRowHighlighted{251, 222, 209, 255};
constexpr SDL_Color kLabel{57, 43, 39, 255};
constexpr SDL_Color kLabelUnavailable{167, 160, 156, 255};
constexpr SDL_Color kValue{140, 122, 115, 255};

// A row names its command as the tooltip does before its dash ("Zoom in —
// enlarge preview pages"); a tooltip without one is short enough whole.
void row_label(const App *app, int32_t action, char *label, size_t size) {
    // CLEAR uses its plain label, because its tooltip puts a hint after the dash.
    if (action == TOOLBAR_CLEAR) {
        SDL_strlcpy(label, kestro_text(app->view.locale, KESTRO_TEXT_CLEAR), size);
        return;
    }
    char tooltip[256];
    app_toolbar_command_tooltip(app, action, tooltip, sizeof tooltip);
    // Cuts the copied tooltip in place at the first dash, leaving only the command's name.
    if (const char *dash = std::strstr(tooltip, " — "); dash != nullptr) tooltip[dash - tooltip] = '\0';
    SDL_strlcpy(label, tooltip, size);
}

bool shows_margin(int32_t action) {
    return action == TOOLBAR_LESS_MARGIN || action == TOOLBAR_MORE_MARGIN;
}

bool output_width(const App *app, float *width) {
    float height = 0;
    return app_output_size(app, width, &height);
}

// A row that maps to no action or to a disabled action does nothing and leaves the menu open.
// Otherwise the menu closes before the action runs.
void choose_row(App *app, int32_t row) {
    float width = 0;
    if (!output_width(app, &width)) return;
    const int32_t action = app_toolbar_menu_action(width, row);
    if (action == 0 || !toolbar_action_enabled(app, static_cast<uint32_t>(action))) return;
    app_close_toolbar_menu(app);
    app_run_toolbar_action(app, action);
}

void draw_row(App *app, const SDL_FRect &rect, int32_t action, bool highlighted) {
    SDL_Renderer *renderer = app->view.renderer;
    const bool available = toolbar_action_enabled(app, static_cast<uint32_t>(action));
    if (highlighted) draw_fill_rect(renderer, kRowHighlighted, rect);
    // The icon as its button would show it, blue while switched on.
    draw_set_colour(renderer, app_toolbar_icon_colour(app, action));
    // Centres the 40 px button box in the 34 px row, 3 px above the row top, so the icon spans row
    // y + 4 to y + 30.
    app_toolbar_draw_icon(app, action, rect.x, rect.y + (rect.h - 40.0f) / 2);
    char label[128];
    row_label(app, action, label, sizeof label);
    const SDL_Color ink = available ? kLabel : kLabelUnavailable;
    const float label_height = app_text_height(app, label, kLabelSize);
    app_draw_text_sized(app, label, ink.r, ink.g, ink.b, rect.x + kIconColumn,
                        rect.y + (rect.h - label_height) / 2, kLabelSize);
    if (!shows_margin(action)) return;
    char value[64];
    app_toolbar_margin_text(app, value, sizeof value);
    const float value_width = app_text_width(app, value, kValueSize);
    const float value_height = app_text_height(app, value, kValueSize);
    // The margin value is right-aligned 10 px inside the row.
    app_draw_text_sized(app, value, kValue.r, kValue.g, kValue.b, rect.x + rect.w - 10 - value_width,
                        rect.y + (rect.h - value_height) / 2, kValueSize);
}

}  // namespace

int32_t app_toolbar_menu_row_count(float output_width) {
    // The menu has one row per folded button, and none when every button fits.
    return static_cast<int32_t>(TOOLBAR_ITEM_COUNT - app_toolbar_shown_count(output_width));
}

int32_t app_toolbar_menu_action(float output_width, int32_t row) {
    if (row < 0 || row >= app_toolbar_menu_row_count(output_width)) return 0;
    // Row r is the table entry just past the visible prefix, so the menu lists the folded buttons
    // in toolbar order.
    return toolbar_items[app_toolbar_shown_count(output_width) + static_cast<size_t>(row)].action;
}

SDL_FRect app_toolbar_menu_rect(App *app, float output_width) {
    const int32_t rows = app_toolbar_menu_row_count(output_width);
    float width = kMinimumWidth;
    for (int32_t row = 0; row < rows; ++row) {
        const int32_t action = app_toolbar_menu_action(output_width, row);
        char label[128];
        row_label(app, action, label, sizeof label);
        // Each row needs the icon column, the label, 18 px of trailing space and 8 more. Margin
        // rows also need the gap and the value, and the widest row sets the width, with 200 as the
        // floor.
        float needed = kIconColumn + app_text_width(app, label, kLabelSize) + 18;
        if (shows_margin(action)) {
            char value[64];
            app_toolbar_margin_text(app, value, sizeof value);
            needed += kValueGap + app_text_width(app, value, kValueSize);
        }
        width = SDL_max(width, needed + 8);
    }
    // Right-aligned under the overflow button, and never past the window's left edge.
    const SDL_FRect button = app_toolbar_overflow_rect(output_width);
    // The menu's right edge is the overflow button's right edge, capped at the window minus the
    // inset. For example, at width 600 the right edge is 592, so a 200 px menu starts at 392.
    const float x = SDL_max(kWindowInset, SDL_min(button.x + button.w, output_width - kWindowInset) - width);
    // For example, 8 rows give a height of 12 + 8 × 34 = 284.
    return {x, kMenuTop, width, 2 * kPadding + static_cast<float>(rows) * kRowHeight};
}

SDL_FRect app_toolbar_menu_row_rect(const SDL_FRect &menu, int32_t row) {
    // Rows are inset 4 px on each side and stacked from the top padding.
    return {menu.x + 4, menu.y + kPadding + kRowHeight * static_cast<float>(row), menu.w - 8, kRowHeight};
}

void app_open_toolbar_menu(App *app) {
    app->view.toolbar_menu_open = true;
    // Each opening starts with the first row highlighted.
    app->view.toolbar_menu_highlight = 0;
    app_request_frame(app);
}

void app_close_toolbar_menu(App *app) {
    app->view.toolbar_menu_open = false;
    app_request_frame(app);
}

void app_toolbar_menu_input(App *app, const SDL_Event *event) {
    float width = 0;
    if (!output_width(app, &width)) return;
    // The descriptor is rebuilt on every event from the current output width, so rows, rectangles
    // and choices always match what app_draw_toolbar_menu draws.
    const app_drop_menu menu{app_toolbar_menu_rect(app, width),
                             app_toolbar_menu_row_count(width),
                             &app->view.toolbar_menu_highlight,
                             app_toolbar_menu_row_rect,
                             choose_row,
                             app_close_toolbar_menu};
    app_drop_menu_input(app, menu, event);
}

void app_draw_toolbar_menu(App *app, float output_width) {
    const int32_t rows = app_toolbar_menu_row_count(output_width);
    // Nothing folded means the menu has no rows, so no frame is drawn.
    if (rows == 0) return;
    SDL_Renderer *renderer = app->view.renderer;
    const SDL_FRect menu = app_toolbar_menu_rect(app, output_width);
    app_drop_menu_draw_frame(renderer, menu);
    for (int32_t row = 0; row < rows; ++row)
        draw_row(app, app_toolbar_menu_row_rect(menu, row), app_toolbar_menu_action(output_width, row),
                 row == app->view.toolbar_menu_highlight);
}
