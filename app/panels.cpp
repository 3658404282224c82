// The modal panels: the language picker and the About panel. While one is
// open it takes the keys and clicks and the workspace does not react.
#include "app.h"

namespace {

// Must match the entries of kChoices and the digit keys handled in picker_key.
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
constexpr language_choice kChoices[kPickerRows] = {
    {"1 · English", KESTRO_LOCALE_ENGLISH},
    {"2 · 日本語", KESTRO_LOCALE_JAPANESE},
    {"3 · 简体中文", KESTRO_LOCALE_CHINESE},
};

int32_t row_of_locale(kestro_locale locale) {
    for (int32_t row = 0; row < kPickerRows; ++row)
        if (kChoices[row].locale == locale) return row;
    // A locale with no row highlights the first row.
    return 0;
}

bool contains(const SDL_FRect &rect, float x, float y) {
    // Points on the edges count as inside.
    return x >= rect.x && x <= rect.x + rect.w && y >= rect.y && y <= rect.y + rect.h;
}

void picker_key(App *app, SDL_Keycode key) {
    switch (key) {
        case SDLK_TAB:
        case SDLK_DOWN:
            app->language_picker_highlight = (app->language_picker_highlight + 1) % kPickerRows;
            break;
        case SDLK_UP:
            // Adding kPickerRows before taking the remainder keeps the row from going negative: up
            // from row 0 gives (0 + 3 - 1) % 3 = 2.
            app->language_picker_highlight = (app->language_picker_highlight + kPickerRows - 1) % kPickerRows;
            break;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            app_select_language(app, app->language_picker_highlight);
            break;
        case SDLK_1:
        case SDLK_2:
        case SDLK_3:
            // The digit keycodes are consecutive, so 1, 2 and 3 give rows 0, 1 and 2.
            app_select_language(app, static_cast<int32_t>(key - SDLK_1));
            break;
        case SDLK_ESCAPE:
            app->language_picker_open = false;
            break;
        default:
            break;
    }
}

void picker_click(App *app, float x, float y) {
    float width, height;
    // Without an output size the click is ignored and the picker stays open.
    if (!app_output_size(app, &width, &height)) return;
    const SDL_FRect panel = app_language_picker_rect(width, height);
    // A click outside the panel closes it without a choice; a click inside but between rows does
    // nothing.
    if (!contains(panel, x, y)) {
        app->language_picker_open = false;
        return;
    }
    for (int32_t row = 0; row < kPickerRows; ++row) {
        if (contains(app_language_picker_row_rect(panel, row), x, y)) {
            app_select_language(app, row);
            return;
        }
    }
}

void about_click(App *app, float x, float y) {
    float width, height;
    if (!app_output_size(app, &width, &height)) return;
    const SDL_FRect panel = app_about_rect(width, height);
    // Offsets from the panel's corner; the button, 96 wide at 192, is centred in the 480-wide
    // panel.
    const SDL_FRect ok{panel.x + 192, panel.y + 372, 96, 34};
    const SDL_FRect link{panel.x + 42, panel.y + 290, 180, 28};
    if (contains(ok, x, y)) {
        app->about_open = false;
    } else if (contains(link, x, y)) {
        // A failure to open the site is reported in the status line, and the panel stays open.
        if (!SDL_OpenURL("https://" KESTRO_WEBSITE_HOST "/")) app_set_status_text(app, KESTRO_TEXT_WEBSITE_FAILED);
    }
}

}  // namespace

SDL_FRect app_language_picker_rect(float output_width, float output_height) {
    return {(output_width - kPickerWidth) / 2, (output_height - kPickerHeight) / 2, kPickerWidth, kPickerHeight};
}

SDL_FRect app_language_picker_row_rect(const SDL_FRect &panel, int32_t row) {
    // Rows are 44 high every 54, leaving 10 between them: row 2 starts 220 below the panel's top.
    return {panel.x + 24, panel.y + 112 + 54.0f * static_cast<float>(row), 492, 44};
}

SDL_FRect app_about_rect(float output_width, float output_height) {
    return {(output_width - kAboutWidth) / 2, (output_height - kAboutHeight) / 2, kAboutWidth, kAboutHeight};
}

const char *app_language_choice_label(int32_t row) {
    return row >= 0 && row < kPickerRows ? kChoices[row].label : "";
}

void app_open_language_picker(App *app) {
    app->language_picker_open = true;
    app->language_picker_highlight = row_of_locale(app->locale);
}

void app_select_language(App *app, int32_t row) {
    // Out-of-range rows change nothing and leave the picker open.
    if (row < 0 || row >= kPickerRows) return;
    // The setting is stored before saving, so the saved settings hold the new choice.
    app->language_setting = kChoices[row].locale;
    app->language_picker_open = false;
    app_apply_locale(app, kChoices[row].locale);
    app_save_settings(app);
}

void app_language_picker_input(App *app, const SDL_Event *event) {
    if (event->type == SDL_EVENT_KEY_DOWN) {
        picker_key(app, event->key.key);
    } else if (event->type == SDL_EVENT_MOUSE_BUTTON_UP && event->button.button == SDL_BUTTON_LEFT) {
        picker_click(app, event->button.x, event->button.y);
    }
}

void app_about_input(App *app, const SDL_Event *event) {
    switch (event->type) {
        case SDL_EVENT_KEY_DOWN:
            if (event->key.key == SDLK_RETURN || event->key.key == SDLK_KP_ENTER || event->key.key == SDLK_ESCAPE)
                app->about_open = false;
            break;
        case SDL_EVENT_MOUSE_BUTTON_UP:
            if (event->button.button != SDL_BUTTON_LEFT) break;
            // The pointer position is kept from clicks as well as motion while the panel holds the
            // input.
            app->pointer_x = event->button.x;
            app->pointer_y = event->button.y;
            about_click(app, event->button.x, event->button.y);
            break;
        case SDL_EVENT_MOUSE_MOTION:
            app->pointer_x = event->motion.x;
            app->pointer_y = event->motion.y;
            break;
        default:
            break;
    }
}
