// The Searchable text toggle and its languages menu. Exports carry a
// recognised text layer when the toggle is on and the chosen languages are
// installed; otherwise the toolbar names the package that brings them. The
// menu, opened by the small arrow beside the button or a right click on it,
// picks "Automatic" (each piece's script chooses) or one fixed list; the
// choice is a preference, kept in the settings and never undone.
#include "window.h"

namespace {

constexpr int32_t kRows = KESTRO_OCR_CHOICE_COUNT;
constexpr float kMenuWidth = 250.0f;
constexpr float kMenuTop = 53.0f;  // just below the toolbar's buttons
constexpr float kRowHeight = 28.0f;
constexpr float kPadding = 6.0f;
constexpr float kWindowInset = 8.0f;
constexpr float kLabelSize = 13.0f;
constexpr float kPackageSize = 11.0f;
// The arrow sits in the gap right of the button, as wide as that gap allows.
constexpr float kButtonWidth = 34.0f;
constexpr float kArrowWidth = 12.0f;

constexpr SDL_Color kRowHighlighted{251, 222, 209, 255};
constexpr SDL_Color kMarkRing{150, 130, 122, 255};
constexpr SDL_Color kMarkChosen{230, 74, 59, 255};
constexpr SDL_Color kLabel{57, 43, 39, 255};
constexpr SDL_Color kLabelUnavailable{167, 160, 156, 255};
constexpr SDL_Color kPackage{140, 122, 115, 255};
constexpr SDL_Color kArrow{105, 105, 105, 255};

constexpr kestro_text_id kRowTexts[kRows] = {KESTRO_TEXT_OCR_AUTOMATIC, KESTRO_TEXT_OCR_ENGLISH,
                                             KESTRO_TEXT_OCR_CHINESE, KESTRO_TEXT_OCR_JAPANESE};

// A row whose languages are not installed cannot be chosen; it names their package.
bool row_installed(int32_t row, char *package, size_t package_size) {
    return app_ocr_languages_installed(kestro_ocr_choice_languages(row), package, package_size);
}

void close_menu(App *app) {
    app->view.ocr_menu_open = false;
    app_request_frame(app);
}

void choose_row(App *app, int32_t row) {
    if (row < 0 || row >= kRows || !row_installed(row, nullptr, 0)) return;
    close_menu(app);
    app_choose_ocr_languages(app, row);
}

SDL_FRect menu_rect(float output_width) {
    const float x = SDL_max(kWindowInset, SDL_min(app_toolbar_button_x(output_width, TOOLBAR_SEARCHABLE_TEXT),
                                                  output_width - kMenuWidth - kWindowInset));
    return {x, kMenuTop, kMenuWidth, 2 * kPadding + kRows * kRowHeight};
}

SDL_FRect row_rect(const SDL_FRect &menu, int32_t row) {
    return {menu.x + 4, menu.y + kPadding + kRowHeight * static_cast<float>(row), menu.w - 8, kRowHeight};
}

app_drop_menu menu_in(App *app, float width) {
    return {menu_rect(width), kRows, &app->view.ocr_menu_highlight, row_rect, choose_row, close_menu};
}

void draw_row(App *app, const SDL_FRect &rect, int32_t row) {
    SDL_Renderer *renderer = app->view.renderer;
    if (row == app->view.ocr_menu_highlight) draw_fill_rect(renderer, kRowHighlighted, rect);
    const bool chosen = row == app->workspace.ocr_choice;
    draw_set_colour(renderer, chosen ? kMarkChosen : kMarkRing);
    draw_circle(renderer, rect.x + 14, rect.y + rect.h / 2, 6);
    if (chosen) draw_disc(renderer, rect.x + 14, rect.y + rect.h / 2, 3);
    char package[64];
    const bool installed = row_installed(row, package, sizeof package);
    const SDL_Color ink = installed ? kLabel : kLabelUnavailable;
    const char *label = kestro_text(app->view.locale, kRowTexts[row]);
    app_draw_text_sized(app, label, ink.r, ink.g, ink.b, rect.x + 30,
                        rect.y + (rect.h - app_text_height(app, label, kLabelSize)) / 2, kLabelSize);
    if (installed) return;
    const float width = app_text_width(app, package, kPackageSize);
    app_draw_text_sized(app, package, kPackage.r, kPackage.g, kPackage.b, rect.x + rect.w - 10 - width,
                        rect.y + (rect.h - app_text_height(app, package, kPackageSize)) / 2, kPackageSize);
}

// Shown only while the button itself is: folded into the overflow menu, the
// toggle goes there and the languages wait for a wider window.
bool button_shown(float output_width) {
    for (size_t i = 0; i < app_toolbar_shown_count(output_width); ++i)
        if (toolbar_items[i].action == TOOLBAR_SEARCHABLE_TEXT) return true;
    return false;
}

}  // namespace

const char *app_ocr_languages_chosen(const App *app) {
    return app_text_languages(app);
}

bool app_searchable_text_available(const App *app, char *package, size_t package_size) {
    return app_ocr_languages_installed(app_ocr_languages_chosen(app), package, package_size);
}

bool app_searchable_text_on(const App *app) {
    return app->workspace.searchable_text && app_searchable_text_available(app, nullptr, 0);
}

void app_toggle_searchable_text(App *app) {
    app_set_searchable_text(app, !app->workspace.searchable_text);
    app_set_status_text(app, app->workspace.searchable_text ? KESTRO_TEXT_SEARCHABLE_TEXT_ON
                                                            : KESTRO_TEXT_SEARCHABLE_TEXT_OFF);
    app_save_settings(app);
    app_request_frame(app);
}

void app_choose_ocr_languages(App *app, int32_t choice) {
    app_set_ocr_choice(app, choice);
    char text[APP_STATUS_TEXT_SIZE];
    SDL_snprintf(text, sizeof text, kestro_text(app->view.locale, KESTRO_TEXT_OCR_CHOSEN),
                 kestro_text(app->view.locale, kRowTexts[app->workspace.ocr_choice]));
    app_set_status(app, text);
    app_save_settings(app);
    app_request_frame(app);
}

SDL_FRect app_ocr_menu_arrow_rect(float output_width) {
    if (!button_shown(output_width)) return {};
    const float x = app_toolbar_button_x(output_width, TOOLBAR_SEARCHABLE_TEXT) + kButtonWidth;
    return {x, APP_BUTTON_TOP, kArrowWidth, 40.0f};
}

bool app_ocr_menu_opens_at(const App *app, float x, float y, bool secondary) {
    float width = 0, height = 0;
    if (!app_output_size(app, &width, &height)) return false;
    if (secondary) return app_toolbar_action_at(app, x, y) == TOOLBAR_SEARCHABLE_TEXT;
    const SDL_FRect arrow = app_ocr_menu_arrow_rect(width);
    return arrow.w > 0 && x >= arrow.x && x <= arrow.x + arrow.w && y >= arrow.y && y <= arrow.y + arrow.h;
}

void app_open_ocr_menu(App *app) {
    app->view.ocr_menu_open = true;
    app->view.ocr_menu_highlight = app->workspace.ocr_choice;
    app_request_frame(app);
}

void app_ocr_menu_input(App *app, const SDL_Event *event) {
    float width, height;
    if (!app_output_size(app, &width, &height)) return;
    app_drop_menu_input(app, menu_in(app, width), event);
}

void app_draw_ocr_menu_arrow(App *app, float output_width) {
    const SDL_FRect arrow = app_ocr_menu_arrow_rect(output_width);
    if (arrow.w <= 0) return;
    draw_set_colour(app->view.renderer, app->view.ocr_menu_open ? SDL_Color{0, 122, 255, 255} : kArrow);
    // A small triangle pointing down, level with the button's middle.
    const float cx = arrow.x + arrow.w / 2, top = arrow.y + 18;
    for (int k = 0; k < 4; ++k)
        draw_line(app->view.renderer, cx - 3.5f + k, top + k, cx + 3.5f - k, top + k);
}

void app_draw_ocr_menu(App *app, float output_width) {
    const SDL_FRect menu = menu_rect(output_width);
    app_drop_menu_draw_frame(app->view.renderer, menu);
    for (int32_t row = 0; row < kRows; ++row)
        draw_row(app, row_rect(menu, row), row);
}
