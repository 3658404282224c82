// The modal panels: the language picker and the About panel. While one is
// open it takes the keys and clicks and the workspace does not react.
#include "window.h"

namespace {

// This has to match the number of entries in kChoices and the three digit keys in picker_key.
constexpr int32_t kPickerRows = 3;
constexpr float kPickerWidth = 540.0f;
constexpr float kPickerHeight = 304.0f;
constexpr float kAboutWidth = 480.0f;
constexpr float kAboutHeight = 430.0f;

// Picker rows in display order; the labels are the same in every language.
struct language_choice {
    const char *label;
    kestro_locale locale;
};
// A row's index is what the highlight, app_select_language and the digit keys all refer to.
constexpr language_choice kChoices[kPickerRows] = {
    {"1 · English", KESTRO_LOCALE_ENGLISH},
    {"2 · 日本語", KESTRO_LOCALE_JAPANESE},
    {"3 · 简体中文", KESTRO_LOCALE_CHINESE},
};

// A locale that is not in the table falls back to row 0.
int32_t row_of_locale(kestro_locale locale) {
    for (int32_t row = 0; row < kPickerRows; ++row)
        if (kChoices[row].locale == locale) return row;
    return 0;
}

void picker_key(App *app, SDL_Keycode key) {
    switch (key) {
        case SDLK_TAB:
        case SDLK_DOWN:
            // Down and Tab wrap from the last row to the first.
            app->view.language_picker_highlight = (app->view.language_picker_highlight + 1) % kPickerRows;
            break;
        case SDLK_UP:
            // kPickerRows - 1 is added before the modulo so moving up from row 0 gives (0 + 3 - 1)
            // % 3 = 2 instead of a negative row.
            app->view.language_picker_highlight =
                (app->view.language_picker_highlight + kPickerRows - 1) % kPickerRows;
            break;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            app_select_language(app, app->view.language_picker_highlight);
            break;
        case SDLK_1:
        case SDLK_2:
        case SDLK_3:
            // SDL digit keycodes are consecutive character codes, so '2' - '1' picks row 1.
            app_select_language(app, static_cast<int32_t>(key - SDLK_1));
            break;
        case SDLK_ESCAPE:
            app->view.language_picker_open = false;
            break;
        default:
            break;
    }
}

// A click outside the panel closes it without choosing anything, while a click inside the panel
// but between rows does nothing.
void picker_click(App *app, float x, float y) {
    float width, height;
    if (!app_output_size(app, &width, &height)) return;
    const SDL_FRect panel = app_language_picker_rect(width, height);
    if (!draw_rect_contains(panel, x, y)) {
        app->view.language_picker_open = false;
        return;
    }
    for (int32_t row = 0; row < kPickerRows; ++row) {
        if (draw_rect_contains(app_language_picker_row_rect(panel, row), x, y)) {
            app_select_language(app, row);
            return;
        }
    }
}

// The OK and website rectangles here repeat the positions that app_draw_about_panel uses for the
// button and the website text. A failed browser launch only sets the status text and leaves the
// panel open.
void about_click(App *app, float x, float y) {
    float width, height;
    if (!app_output_size(app, &width, &height)) return;
    const SDL_FRect panel = app_about_rect(width, height);
    const SDL_FRect ok{panel.x + 192, panel.y + 372, 96, 34};
    const SDL_FRect link{panel.x + 42, panel.y + 290, 180, 28};
    if (draw_rect_contains(ok, x, y)) {
        app->view.about_open = false;
    } else if (draw_rect_contains(app_about_shortcuts_link_rect(app, panel), x, y)) {
        app->view.about_open = false;
        app_shortcuts_panel_open(app);
    } else if (draw_rect_contains(link, x, y)) {
        if (!SDL_OpenURL("https://" KESTRO_WEBSITE_HOST "/"))
            app_set_status_text(app, KESTRO_TEXT_WEBSITE_FAILED);
    }
}

}  // namespace

// The panel is centred in the output, so an output narrower than 540 gives a negative x.
SDL_FRect app_language_picker_rect(float output_width, float output_height) {
    return {(output_width - kPickerWidth) / 2, (output_height - kPickerHeight) / 2, kPickerWidth,
            kPickerHeight};
}

SDL_FRect app_language_picker_row_rect(const SDL_FRect &panel, int32_t row) {
    // Rows start 112 below the panel top and are 44 high, 54 apart, which leaves 10 between rows;
    // row 2 spans 220 to 264 of the panel's 304.
    return {panel.x + 24, panel.y + 112 + 54.0f * static_cast<float>(row), 492, 44};
}

SDL_FRect app_about_rect(float output_width, float output_height) {
    return {(output_width - kAboutWidth) / 2, (output_height - kAboutHeight) / 2, kAboutWidth, kAboutHeight};
}

// The width follows the localized link text at size 14, so the clickable area is as wide as the
// drawn link in every language.
SDL_FRect app_about_shortcuts_link_rect(App *app, const SDL_FRect &panel) {
    const char *text = kestro_text(app->view.locale, KESTRO_TEXT_SHORTCUTS_LINK);
    return {panel.x + 42, panel.y + 236, app_text_width(app, text, 14), 28};
}

bool app_modal_panel_open(const App *app) {
    return app->view.about_open || app->view.language_picker_open || app->view.replace_panel_open ||
           app->view.shortcuts_open;
}

// The highlight starts on the row of the locale in use.
void app_open_language_picker(App *app) {
    app->view.language_picker_open = true;
    app->view.language_picker_highlight = row_of_locale(app->view.locale);
}

// An out-of-range row changes nothing. language_setting is set before app_save_settings runs, so
// the saved settings carry the new choice.
void app_select_language(App *app, int32_t row) {
    if (row < 0 || row >= kPickerRows) return;
    app->view.language_setting = kChoices[row].locale;
    app->view.language_picker_open = false;
    app_apply_locale(app, kChoices[row].locale);
    app_save_settings(app);
}

// A left-button release counts as a click, and the press is ignored.
void app_language_picker_input(App *app, const SDL_Event *event) {
    if (event->type == SDL_EVENT_KEY_DOWN) {
        picker_key(app, event->key.key);
    } else if (event->type == SDL_EVENT_MOUSE_BUTTON_UP && event->button.button == SDL_BUTTON_LEFT) {
        picker_click(app, event->button.x, event->button.y);
    }
}

// The pointer position is updated on motion and on release while a panel takes the input, and the
// click handler gets the release coordinates.
void app_panel_pointer_input(App *app, const SDL_Event *event, void (*click)(App *app, float x, float y)) {
    if (event->type == SDL_EVENT_MOUSE_MOTION) {
        app->view.pointer_x = event->motion.x;
        app->view.pointer_y = event->motion.y;
    } else if (event->type == SDL_EVENT_MOUSE_BUTTON_UP && event->button.button == SDL_BUTTON_LEFT) {
        app->view.pointer_x = event->button.x;
        app->view.pointer_y = event->button.y;
        click(app, event->button.x, event->button.y);
    }
}

// Any event other than a key press goes to pointer handling with about_click as the click handler.
void app_about_input(App *app, const SDL_Event *event) {
    if (event->type != SDL_EVENT_KEY_DOWN) {
        app_panel_pointer_input(app, event, about_click);
        return;
    }
    // Enter, keypad Enter, Escape and F1 all close the panel; F1 also opens the shortcuts panel,
    // so it swaps About for the shortcut list.
    if (event->key.key == SDLK_RETURN || event->key.key == SDLK_KP_ENTER || event->key.key == SDLK_ESCAPE ||
        event->key.key == SDLK_F1)
        app->view.about_open = false;
    if (event->key.key == SDLK_F1) app_shortcuts_panel_open(app);
}

namespace {

constexpr SDL_Color kOverlayWash{255, 248, 240, 165};
constexpr SDL_Color kOverlayShadow{122, 36, 28, 40};
constexpr SDL_Color kOverlayBox{255, 248, 240, 252};
constexpr SDL_Color kAboutBackdrop{24, 24, 24, 150};
constexpr SDL_Color kAboutOutline{105, 105, 105, 255};
constexpr SDL_Color kOkButton{230, 80, 64, 255};
constexpr SDL_Color kPickerBackdrop{57, 43, 39, 150};
constexpr SDL_Color kRowHighlighted{251, 222, 209, 255};
constexpr SDL_Color kRowHighlightedOutline{190, 53, 43, 255};
constexpr SDL_Color kRow{255, 253, 249, 255};
constexpr SDL_Color kRowOutline{234, 216, 205, 255};

// c is the arrow's horizontal centre and t its top. Each stroke is drawn twice, one unit apart,
// for double thickness: a 26-high shaft and head, then a tray from t + 28 down to t + 40.
void draw_import_arrow(SDL_Renderer *renderer, float c, float t) {
    const float lines[][4] = {
        {c, t, c, t + 26},
        {c + 1, t, c + 1, t + 26},  // shaft
        {c - 7, t + 18, c, t + 26},
        {c + 8, t + 18, c + 1, t + 26},  // head
        {c - 18, t + 28, c - 18, t + 40},
        {c + 19, t + 28, c + 19, t + 40},  // tray sides
        {c - 18, t + 39, c + 19, t + 39},
        {c - 18, t + 40, c + 19, t + 40},  // tray bottom
    };
    draw_set_colour(renderer, APP_ACCENT);
    for (const auto &l : lines)
        SDL_RenderLine(renderer, l[0], l[1], l[2], l[3]);
}

}  // namespace

void app_draw_drop_overlay(App *app, float width, float height) {
    SDL_Renderer *renderer = app->view.renderer;
    // This is the height between the toolbar and the status bar, which is the area the wash
    // covers.
    const float view_height = height - APP_TOOLBAR_HEIGHT - APP_STATUS_BAR_HEIGHT;
    draw_fill_rect(renderer, kOverlayWash, {0, APP_TOOLBAR_HEIGHT, width, view_height});
    draw_set_colour(renderer, APP_ACCENT);
    // The two dashed rectangles are one unit apart, so the border comes out two units thick.
    const SDL_FRect outer{10, 68, width - 20, view_height - 20};
    const SDL_FRect inner{11, 69, width - 22, view_height - 22};
    draw_dashed_rect(renderer, &outer, 14, 8);
    draw_dashed_rect(renderer, &inner, 14, 8);

    const char *text = kestro_text(app->view.locale, KESTRO_TEXT_RELEASE_TO_IMPORT);
    const float text_width = app_text_width(app, text, 22);
    // The box is at least 260 wide; otherwise it is the text plus 48 on each side, so text 200
    // wide gives a box 296 wide.
    const float box_width = SDL_max(260.0f, 96 + text_width);
    // The box is centred vertically within the area below the toolbar.
    const SDL_FRect box{(width - box_width) / 2, (view_height - 148) / 2 + APP_TOOLBAR_HEIGHT, box_width,
                        148};
    // The shadow, offset 3 right and 5 down, is drawn first so that the box covers all of it but
    // its right and bottom edges.
    draw_fill_rect(renderer, kOverlayShadow, {box.x + 3, box.y + 5, box.w, box.h});
    draw_fill_rect(renderer, kOverlayBox, box);
    draw_outline_rect(renderer, APP_ACCENT, box);
    const float centre = box.x + box.w / 2;
    // The arrow runs from 26 to 66 below the box top, which leaves room above the text at 92.
    draw_import_arrow(renderer, centre, box.y + 26);
    app_draw_text_sized(app, text, 122, 36, 28, centre - text_width / 2, box.y + 92, 22);
}

void app_draw_about_panel(App *app, float width, float height) {
    SDL_Renderer *renderer = app->view.renderer;
    draw_fill_rect(renderer, kAboutBackdrop, {0, 0, width, height});
    const SDL_FRect panel = app_about_rect(width, height);
    draw_fill_rect(renderer, APP_PANEL_FILL, panel);
    draw_outline_rect(renderer, kAboutOutline, panel);
    const float x = panel.x + 42;
    app_draw_text_sized(app, kestro_text(app->view.locale, KESTRO_TEXT_ABOUT_TITLE), 32, 32, 32, x,
                        panel.y + 30, 14);
    app_draw_text_sized(app, kestro_text(app->view.locale, KESTRO_TEXT_PRODUCT_NAME), 50, 50, 50, x,
                        panel.y + 76, 14);
    // A version string that does not fit in 96 bytes is cut short by SDL_snprintf.
    char version[96];
    SDL_snprintf(version, sizeof(version), kestro_text(app->view.locale, KESTRO_TEXT_VERSION),
                 KESTRO_VERSION);
    app_draw_text_sized(app, version, 90, 90, 90, x, panel.y + 108, 14);
    app_draw_text_sized(app, kestro_text(app->view.locale, KESTRO_TEXT_WEBSITE_NAME), 0, 102, 204, x,
                        panel.y + 294, 14);
    // The link is drawn in the same rectangle that about_click tests, 4 units down inside its
    // 28-unit height.
    const SDL_FRect keys = app_about_shortcuts_link_rect(app, panel);
    app_draw_text_sized(app, kestro_text(app->view.locale, KESTRO_TEXT_SHORTCUTS_LINK), 0, 102, 204, keys.x,
                        keys.y + 4, 14);

    const SDL_FRect ok{panel.x + 192, panel.y + 372, 96, 34};
    draw_fill_rect(renderer, kOkButton, ok);
    const char *label = kestro_text(app->view.locale, KESTRO_TEXT_OK);
    const float label_width = app_text_width(app, label, 14);
    const float label_height = app_text_height(app, label, 14);
    // The label is centred within the 96 × 34 OK button.
    app_draw_text_sized(app, label, 255, 255, 255, ok.x + (96 - label_width) / 2,
                        ok.y + (34 - label_height) / 2, 14);
}

void app_draw_language_picker(App *app, float width, float height) {
    SDL_Renderer *renderer = app->view.renderer;
    draw_fill_rect(renderer, kPickerBackdrop, {0, 0, width, height});
    const SDL_FRect panel = app_language_picker_rect(width, height);
    draw_fill_rect(renderer, APP_PANEL_FILL, panel);
    app_draw_text_sized(app, kestro_text(app->view.locale, KESTRO_TEXT_LANGUAGE_TITLE), 57, 43, 39,
                        panel.x + 24, panel.y + 24, 14);
    app_draw_text_sized(app, kestro_text(app->view.locale, KESTRO_TEXT_LANGUAGE_HINT), 100, 80, 72,
                        panel.x + 24, panel.y + 66, 12);
    for (int32_t row = 0; row < kPickerRows; ++row) {
        const SDL_FRect rect = app_language_picker_row_rect(panel, row);
        // Only the highlighted row gets the darker fill and outline.
        if (row == app->view.language_picker_highlight) {
            draw_fill_rect(renderer, kRowHighlighted, rect);
            draw_outline_rect(renderer, kRowHighlightedOutline, rect);
        } else {
            draw_fill_rect(renderer, kRow, rect);
            draw_outline_rect(renderer, kRowOutline, rect);
        }
        // The labels come from kChoices, so they are not translated.
        app_draw_text_sized(app, kChoices[row].label, 57, 43, 39, rect.x + 16, rect.y + 13, 14);
    }
}
