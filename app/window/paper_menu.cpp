// The paper menu: opened from the paper button, it lists the five sizes and
// the two orientations, marks the paper in use and lays the document out on
// the one chosen, as one undoable edit. Like the panels, it takes the keys
// and clicks while it shows; Escape or a click elsewhere closes it.
#include "window.h"

namespace {

constexpr int32_t kSizeRows = static_cast<int32_t>(KESTRO_PAPER_SIZE_COUNT);
constexpr int32_t kPortraitRow = kSizeRows;
constexpr int32_t kLandscapeRow = kSizeRows + 1;
constexpr int32_t kRows = kSizeRows + 2;

constexpr float kMenuWidth = 220.0f;
constexpr float kMenuTop = 53.0f;  // just below the toolbar's buttons
constexpr float kRowHeight = 28.0f;
constexpr float kPadding = 6.0f;
constexpr float kGroupGap = 9.0f;  // between the sizes and the orientations
constexpr float kWindowInset = 8.0f;
constexpr float kLabelSize = 13.0f;
constexpr float kDimensionSize = 11.0f;

constexpr SDL_Color kRowHighlighted{251, 222, 209, 255};
constexpr SDL_Color kSeparator{234, 216, 205, 255};
constexpr SDL_Color kMarkRing{150, 130, 122, 255};
constexpr SDL_Color kMarkChosen{230, 74, 59, 255};
constexpr SDL_Color kLabel{57, 43, 39, 255};
constexpr SDL_Color kDimension{140, 122, 115, 255};

// Each size upright, across and down, as the people who use it measure it.
struct paper_dimensions {
    const char *across;
    const char *down;
    const char *unit;
};
constexpr paper_dimensions kDimensions[KESTRO_PAPER_SIZE_COUNT] = {
    {"210", "297", "mm"},  // KESTRO_PAPER_A4
    {"8.5", "11", "in"},   // KESTRO_PAPER_LETTER
    {"297", "420", "mm"},  // KESTRO_PAPER_A3
    {"148", "210", "mm"},  // KESTRO_PAPER_A5
    {"8.5", "14", "in"},   // KESTRO_PAPER_LEGAL
};

int32_t row_of_size(uint32_t paper) {
    for (int32_t row = 0; row < kSizeRows; ++row)
        if (KESTRO_PAPER_SIZES[row] == kestro_paper_size(paper)) return row;
    return 0;
}

// The paper a row stands for: a size keeps the orientation, an orientation the size.
uint32_t paper_of_row(uint32_t current, int32_t row) {
    if (row < kSizeRows)
        return kestro_paper_oriented(KESTRO_PAPER_SIZES[row], kestro_paper_landscape(current));
    return kestro_paper_oriented(current, row == kLandscapeRow);
}

bool row_chosen(uint32_t current, int32_t row) {
    if (row < kSizeRows) return KESTRO_PAPER_SIZES[row] == kestro_paper_size(current);
    return kestro_paper_landscape(current) == (row == kLandscapeRow);
}

void close_menu(App *app) {
    app->view.paper_menu_open = false;
    app_request_frame(app);
}

void choose_row(App *app, int32_t row) {
    if (row < 0 || row >= kRows) return;
    close_menu(app);
    app_choose_paper(app, paper_of_row(app->workspace.paper, row));
}

// The menu as it shows in an output `width` wide.
app_drop_menu menu_in(App *app, float width) {
    return {app_paper_menu_rect(width), kRows,      &app->view.paper_menu_highlight,
            app_paper_menu_row_rect,    choose_row, close_menu};
}

void dimensions_text(uint32_t paper, char *text, size_t size) {
    const paper_dimensions &d = kDimensions[kestro_paper_size(paper)];
    const bool turned = kestro_paper_landscape(paper);
    SDL_snprintf(text, size, "%s × %s %s", turned ? d.down : d.across, turned ? d.across : d.down, d.unit);
}

// A ring, with a dot in it for the row that describes the paper in use.
void draw_mark(SDL_Renderer *renderer, float cx, float cy, bool chosen) {
    draw_set_colour(renderer, chosen ? kMarkChosen : kMarkRing);
    draw_circle(renderer, cx, cy, 6);
    if (chosen) draw_disc(renderer, cx, cy, 3);
}

void draw_row(App *app, const SDL_FRect &rect, int32_t row) {
    if (row == app->view.paper_menu_highlight) draw_fill_rect(app->view.renderer, kRowHighlighted, rect);
    draw_mark(app->view.renderer, rect.x + 14, rect.y + rect.h / 2, row_chosen(app->workspace.paper, row));
    const char *label =
        row < kSizeRows ? kestro_text(app->view.locale, kestro_paper_size_text(KESTRO_PAPER_SIZES[row]))
                        : kestro_text(app->view.locale, row == kLandscapeRow ? KESTRO_TEXT_PAPER_LANDSCAPE
                                                                             : KESTRO_TEXT_PAPER_PORTRAIT);
    const float label_height = app_text_height(app, label, kLabelSize);
    app_draw_text_sized(app, label, kLabel.r, kLabel.g, kLabel.b, rect.x + 30,
                        rect.y + (rect.h - label_height) / 2, kLabelSize);
    if (row >= kSizeRows) return;
    // Each size as it comes out in the orientation in use.
    char dimensions[32];
    dimensions_text(paper_of_row(app->workspace.paper, row), dimensions, sizeof dimensions);
    const float width = app_text_width(app, dimensions, kDimensionSize);
    const float height = app_text_height(app, dimensions, kDimensionSize);
    app_draw_text_sized(app, dimensions, kDimension.r, kDimension.g, kDimension.b,
                        rect.x + rect.w - 10 - width, rect.y + (rect.h - height) / 2, kDimensionSize);
}

}  // namespace

SDL_FRect app_paper_menu_rect(float output_width) {
    const float height = 2 * kPadding + kRows * kRowHeight + kGroupGap;
    const float x = SDL_max(kWindowInset, SDL_min(app_toolbar_button_x(output_width, TOOLBAR_PAPER),
                                                  output_width - kMenuWidth - kWindowInset));
    return {x, kMenuTop, kMenuWidth, height};
}

SDL_FRect app_paper_menu_row_rect(const SDL_FRect &menu, int32_t row) {
    const float gap = row >= kSizeRows ? kGroupGap : 0.0f;
    return {menu.x + 4, menu.y + kPadding + gap + kRowHeight * static_cast<float>(row), menu.w - 8,
            kRowHeight};
}

int32_t app_paper_menu_row_count(void) {
    return kRows;
}

void app_open_paper_menu(App *app) {
    app->view.paper_menu_open = true;
    app->view.paper_menu_highlight = row_of_size(app->workspace.paper);
    app_request_frame(app);
}

void app_choose_paper(App *app, uint32_t paper) {
    app_edit_begin(app);
    app_set_paper(app, paper);
    app_remember_paper_choice(app);
    char label[64];
    kestro_paper_label(app->view.locale, app->workspace.paper, label, sizeof label);
    char text[APP_STATUS_TEXT_SIZE];
    SDL_snprintf(text, sizeof text, kestro_text(app->view.locale, KESTRO_TEXT_PAPER_CHOSEN), label);
    app_set_status(app, text);
    app_save_settings(app);
    app_edit_commit(app, KESTRO_EDIT_PAPER);
}

void app_paper_menu_input(App *app, const SDL_Event *event) {
    float width, height;
    if (!app_output_size(app, &width, &height)) return;
    app_drop_menu_input(app, menu_in(app, width), event);
}

void app_draw_paper_menu(App *app, float output_width) {
    SDL_Renderer *renderer = app->view.renderer;
    const SDL_FRect menu = app_paper_menu_rect(output_width);
    app_drop_menu_draw_frame(renderer, menu);
    for (int32_t row = 0; row < kRows; ++row)
        draw_row(app, app_paper_menu_row_rect(menu, row), row);
    const float separator = app_paper_menu_row_rect(menu, kPortraitRow).y - kGroupGap / 2;
    draw_set_colour(renderer, kSeparator);
    SDL_RenderLine(renderer, menu.x + 10, separator, menu.x + menu.w - 10, separator);
}
