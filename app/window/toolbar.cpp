// The toolbar's buttons: the table that drawing and click dispatch share.
// Buttons that do not fit the window fold, a group at a time from the right,
// into the overflow button at the right end, whose menu lists them.
#include <initializer_list>

#include "window.h"

// Left edges in render pixels; every button is 34 wide and spans y 9 to 49.
constexpr toolbar_item toolbar_items[TOOLBAR_ITEM_COUNT] = {
    {TOOLBAR_OPEN, 68},         {TOOLBAR_CLEAR, 108},
    {TOOLBAR_EXPORT, 158},      {TOOLBAR_PRINT, 198},
    {TOOLBAR_LAYOUT, 248},      {TOOLBAR_PAGE_NUMBERS, 288},
    {TOOLBAR_AUTO_SPLIT, 338},  {TOOLBAR_LESS_MARGIN, 388},
    {TOOLBAR_MORE_MARGIN, 428}, {TOOLBAR_ZOOM_IN, 478},
    {TOOLBAR_ZOOM_OUT, 518},    {TOOLBAR_ABOUT, 568},
    {TOOLBAR_LANGUAGE, 618},    {TOOLBAR_SEARCHABLE_TEXT, 668},
    {TOOLBAR_PAPER, 718},       {TOOLBAR_MERGE_OVERLAPS, 768},
    {TOOLBAR_LIGHT_PAPER, 818},
};

namespace {

// The overflow button reuses this width, so overflow_x places it exactly one button width in from
// the window inset.
constexpr float kButtonWidth = 34.0f;
// The hit test in app_toolbar_action_at accepts y from APP_BUTTON_TOP to APP_BUTTON_TOP plus this
// height, both edges included.
constexpr float kButtonHeight = 40.0f;
// Each separator is drawn as a vertical line and also splits the buttons into groups that fold
// together. For example, LESS_MARGIN at 388 and MORE_MARGIN at 428 each have five separators to
// their left, so they share group 5.
constexpr float kSeparators[] = {58, 148, 238, 328, 378, 468, 558, 658};
// Between the last button shown and the overflow button, and right of it.
constexpr float kOverflowGap = 12.0f;
// This is the right margin beyond the overflow button. It is also the margin the last button must
// keep for the toolbar to show every button with no overflow button at all.
constexpr float kWindowInset = 8.0f;

constexpr SDL_Color kBackground{218, 218, 218, 255};
constexpr SDL_Color kSeparator{174, 174, 174, 255};
constexpr SDL_Color kBorder{188, 188, 188, 255};
constexpr SDL_Color kHover{198, 198, 198, 255};
// app_toolbar_icon_colour picks among these three colours, and the on colour wins over
// availability.
constexpr SDL_Color kIconAvailable{105, 105, 105, 255};
constexpr SDL_Color kIconUnavailable{167, 167, 167, 255};
constexpr SDL_Color kIconOn{0, 122, 255, 255};
constexpr SDL_Color kBadgeText{57, 43, 39, 255};
constexpr SDL_Color kTooltipFill{255, 248, 240, 255};
constexpr SDL_Color kTooltipOutline{230, 74, 59, 255};
constexpr SDL_Color kTooltipText{82, 45, 40, 255};

// Any action without its own case falls to the language tip. A new action therefore needs a case
// here unless app_toolbar_command_tooltip handles it first, as it does for CLEAR and MORE.
constexpr kestro_text_id tooltip_text(int32_t action) {
    switch (action) {
        case TOOLBAR_OPEN:
            return KESTRO_TEXT_TIP_OPEN;
        case TOOLBAR_EXPORT:
            return KESTRO_TEXT_TIP_EXPORT;
        case TOOLBAR_PRINT:
            return KESTRO_TEXT_TIP_PRINT;
        case TOOLBAR_LAYOUT:
            return KESTRO_TEXT_TIP_LAYOUT;
        case TOOLBAR_PAGE_NUMBERS:
            return KESTRO_TEXT_TIP_PAGE_NUMBERS;
        case TOOLBAR_AUTO_SPLIT:
            return KESTRO_TEXT_TIP_AUTO_SPLIT;
        case TOOLBAR_LESS_MARGIN:
            return KESTRO_TEXT_TIP_LESS_MARGIN;
        case TOOLBAR_MORE_MARGIN:
            return KESTRO_TEXT_TIP_MORE_MARGIN;
        case TOOLBAR_ZOOM_IN:
            return KESTRO_TEXT_TIP_ZOOM_IN;
        case TOOLBAR_ZOOM_OUT:
            return KESTRO_TEXT_TIP_ZOOM_OUT;
        case TOOLBAR_ABOUT:
            return KESTRO_TEXT_TIP_ABOUT;
        case TOOLBAR_SEARCHABLE_TEXT:
            return KESTRO_TEXT_TIP_SEARCHABLE_TEXT;
        case TOOLBAR_PAPER:
            return KESTRO_TEXT_TIP_PAPER;
        case TOOLBAR_MERGE_OVERLAPS:
            return KESTRO_TEXT_TIP_MERGE_OVERLAPS;
        case TOOLBAR_LIGHT_PAPER:
            return KESTRO_TEXT_TIP_LIGHT_PAPER;
        default:
            return KESTRO_TEXT_TIP_LANGUAGE;
    }
}

void line(SDL_Renderer *renderer, float x1, float y1, float x2, float y2) {
    draw_line(renderer, x1, y1, x2, y2);
}

// Outlines in the renderer's current draw colour, which the caller has already set to the icon's
// colour.
void outline(SDL_Renderer *renderer, float x, float y, float w, float h) {
    const SDL_FRect rect{x, y, w, h};
    SDL_RenderRect(renderer, &rect);
}

// The two margin buttons and the zoom buttons never report on. Layout counts as on once there is
// more than one column.
bool switched_on(const App *app, int32_t action) {
    return (action == TOOLBAR_LAYOUT && app->workspace.columns > 1) ||
           (action == TOOLBAR_PAGE_NUMBERS && app->workspace.page_numbers != 0) ||
           (action == TOOLBAR_ABOUT && app->view.about_open) ||
           (action == TOOLBAR_PAPER && app->view.paper_menu_open) ||
           (action == TOOLBAR_SEARCHABLE_TEXT && app_searchable_text_on(app)) ||
           (action == TOOLBAR_MERGE_OVERLAPS && app->workspace.merge_overlaps) ||
           (action == TOOLBAR_LIGHT_PAPER && app->workspace.light_paper);
}

// Every locale other than Chinese and Japanese shows the English badge.
const char *language_badge(kestro_locale locale) {
    if (locale == KESTRO_LOCALE_CHINESE) return "中";
    if (locale == KESTRO_LOCALE_JAPANESE) return "JA";
    return "EN";
}

// The paper's short name on the paper button, indexed by its size.
constexpr const char *kPaperBadges[KESTRO_PAPER_SIZE_COUNT] = {"A4", "LT", "A3", "A5", "LG"};

// A sheet, on its side for landscape, with the size's short name in it, in
// the colour the icon is drawn in.
void draw_paper_icon(App *app, float cx, float cy) {
    SDL_Renderer *r = app->view.renderer;
    const bool turned = kestro_paper_landscape(app->workspace.paper);
    // A landscape paper swaps the 20 by 26 sheet to 26 by 20 around the same centre.
    const float w = turned ? 26.0f : 20.0f, h = turned ? 20.0f : 26.0f;
    outline(r, cx - w / 2, cy - h / 2, w, h);
    SDL_Color ink{};
    // The badge is drawn as text in its own colour, so the current draw colour is read back to
    // keep it the same grey or blue as the outline.
    SDL_GetRenderDrawColor(r, &ink.r, &ink.g, &ink.b, &ink.a);
    // The size returned by kestro_paper_size indexes kPaperBadges, which holds exactly
    // KESTRO_PAPER_SIZE_COUNT names.
    const char *badge = kPaperBadges[kestro_paper_size(app->workspace.paper)];
    constexpr float kBadgeSize = 11.0f;
    app_draw_text_sized(app, badge, ink.r, ink.g, ink.b, cx - app_text_width(app, badge, kBadgeSize) / 2,
                        cy - app_text_height(app, badge, kBadgeSize) / 2, kBadgeSize);
}

// The page number "1" in the interface font, in the colour the icon is drawn
// in: centred or at the right, as the numbers will be.
void draw_page_digit(App *app, float left, float right, float bottom) {
    constexpr float kDigitSize = 10.0f;
    SDL_Color ink{};
    SDL_GetRenderDrawColor(app->view.renderer, &ink.r, &ink.g, &ink.b, &ink.a);
    const float width = app_text_width(app, "1", kDigitSize), height = app_text_height(app, "1", kDigitSize);
    // The centred setting puts the digit midway between the box sides. Every other setting puts it
    // 3 in from the right side. It sits 2 above the box bottom in both cases.
    const float x = app->workspace.page_numbers == KESTRO_PAGE_NUMBER_BOTTOM_CENTER
                        ? (left + right - width) / 2
                        : right - 3 - width;
    app_draw_text_sized(app, "1", ink.r, ink.g, ink.b, x, bottom - 2 - height, kDigitSize);
}

// Icons live in the 20 x 26 box (L, T)-(R, B) with centre (cx, cy).
struct IconBox {
    // L, T, R, B are the box edges and cx, cy its centre, all in the same render pixels as the
    // button.
    float L, T, R, B, cx, cy;
};

// Which group of buttons, between two separators, `item` belongs to.
size_t group_of(const toolbar_item &item) {
    // Counts the separators strictly left of the button. For example, ZOOM_IN at 478 and ZOOM_OUT
    // at 518 both have six, so they fold as one group.
    size_t group = 0;
    for (float x : kSeparators)
        group += x < item.x;
    return group;
}

float overflow_x(float output_width) {
    // For example, an output width of 600 gives 600 - 8 - 34 = 558.
    return output_width - kWindowInset - kButtonWidth;
}

// Three dots side by side: more of the same.
void draw_overflow_icon(SDL_Renderer *r, float x, float top) {
    // The offsets from the button centre at x + 17 put three 3 by 3 dots at x + 10, x + 15.5 and x
    // + 21, at top + 18.
    for (float dx : {-7.0f, -1.5f, 4.0f}) {
        const SDL_FRect dot{x + 17 + dx, top + 18, 3, 3};
        SDL_RenderFillRect(r, &dot);
    }
}

}  // namespace

// Draws in whatever colour the caller set, so the toolbar and the overflow menu rows can share
// this code. Any action without a case draws nothing.
void app_toolbar_draw_icon(App *app, int32_t action, float x, float top) {
    SDL_Renderer *r = app->view.renderer;
    // The 20 by 26 box is inset 7 from the left and top of the 34 by 40 button, with its centre at
    // (x + 17, top + 20).
    const IconBox k{x + 7, top + 7, x + 27, top + 33, x + 17, top + 20};
    auto box = [&] { outline(r, k.L, k.T, 20, 26); };
    switch (action) {
        case TOOLBAR_OPEN:
            box();
            draw_circle(r, k.R - 6, k.T + 6, 2);
            line(r, k.L + 3, k.B - 3, k.cx - 2, k.cy);
            line(r, k.cx - 2, k.cy, k.R - 3, k.B - 3);
            break;
        case TOOLBAR_CLEAR:
            box();
            line(r, k.cx - 5, k.cy - 5, k.cx + 5, k.cy + 5);
            line(r, k.cx + 5, k.cy - 5, k.cx - 5, k.cy + 5);
            break;
        case TOOLBAR_EXPORT:
            line(r, k.L, k.T, k.cx, k.T);
            line(r, k.L, k.T, k.L, k.B);
            line(r, k.L, k.B, k.R, k.B);
            line(r, k.R, k.cy, k.R, k.B);
            line(r, k.cx - 2, k.cy + 2, k.R, k.T);
            line(r, k.R, k.T, k.R - 7, k.T);
            line(r, k.R, k.T, k.R, k.T + 7);
            break;
        case TOOLBAR_PRINT:
            outline(r, k.L + 4, k.T, 12, 26);
            outline(r, k.L, k.T + 7, 20, 10);
            break;
        case TOOLBAR_LAYOUT:
            box();
            // Columns are normalised first. Exactly three columns draw two dividers, and any other
            // value draws one centred divider.
            if (kestro_columns_normalize(app->workspace.columns) == 3) {
                line(r, k.cx - 5, k.T + 3, k.cx - 5, k.B - 3);
                line(r, k.cx + 5, k.T + 3, k.cx + 5, k.B - 3);
            } else {
                line(r, k.cx, k.T + 3, k.cx, k.B - 3);
            }
            break;
        case TOOLBAR_PAGE_NUMBERS:
            box();
            if (app->workspace.page_numbers != KESTRO_PAGE_NUMBER_HIDDEN) draw_page_digit(app, k.L, k.R, k.B);
            break;
        case TOOLBAR_AUTO_SPLIT:
            box();
            outline(r, k.L + 5, k.T + 5, 10, 16);
            // The two arrows stick out 2 px past each side of the outer box.
            line(r, k.L - 2, k.cy, k.L + 5, k.cy);
            line(r, k.R - 5, k.cy, k.R + 2, k.cy);
            break;
        case TOOLBAR_LESS_MARGIN:
        case TOOLBAR_MORE_MARGIN: {
            box();
            // A larger inner sheet means less margin. At 0.68 it is about 13.6 by 17.7, and at 0.4
            // it is 8 by 10.4, still centred on the box.
            const float s = action == TOOLBAR_LESS_MARGIN ? 0.68f : 0.4f;
            outline(r, k.cx - 10 * s, k.cy - 13 * s, 20 * s, 26 * s);
            break;
        }
        case TOOLBAR_ZOOM_IN:
            box();
            line(r, k.cx - 6, k.cy, k.cx + 6, k.cy);
            line(r, k.cx, k.cy - 6, k.cx, k.cy + 6);
            break;
        case TOOLBAR_ZOOM_OUT:
            box();
            line(r, k.cx - 6, k.cy, k.cx + 6, k.cy);
            break;
        case TOOLBAR_ABOUT: {
            draw_circle(r, k.cx, k.cy, 10);
            const SDL_FRect dot{k.cx - 1, k.cy - 5, 2, 2};
            const SDL_FRect stem{k.cx - 1, k.cy - 1, 2, 6};
            SDL_RenderFillRect(r, &dot);
            SDL_RenderFillRect(r, &stem);
            break;
        }
        case TOOLBAR_LANGUAGE:
            // The language badge keeps its own text colour, so unlike the other icons it does not
            // grey out or turn blue.
            app_draw_text_sized(app, language_badge(app->view.locale), kBadgeText.r, kBadgeText.g,
                                kBadgeText.b, x + 4, top + 13, 13);
            break;
        case TOOLBAR_SEARCHABLE_TEXT:
            // A page of text lines under a magnifying glass.
            box();
            line(r, k.L + 4, k.T + 5, k.R - 4, k.T + 5);
            line(r, k.L + 4, k.T + 9, k.R - 4, k.T + 9);
            line(r, k.L + 4, k.T + 13, k.cx, k.T + 13);
            draw_circle(r, k.cx + 2, k.B - 9, 4);
            line(r, k.cx + 5, k.B - 6, k.R + 2, k.B + 1);
            break;
        case TOOLBAR_PAPER:
            draw_paper_icon(app, k.cx, k.cy);
            break;
        case TOOLBAR_MERGE_OVERLAPS:
            // Two screens overlapping, their shared rows joined into one band.
            outline(r, k.L, k.T, 14, 16);
            outline(r, k.L + 6, k.T + 10, 14, 16);
            line(r, k.L + 6, k.T + 13, k.L + 14, k.T + 13);
            break;
        case TOOLBAR_LIGHT_PAPER:
            // A sheet whose dark upper half turns light below it.
            box();
            // Horizontal 1 px lines fill from T + 2 down to just above cy. Since cy is T + 13,
            // that is eleven lines.
            for (float y = k.T + 2; y < k.cy; y += 1.0f)
                line(r, k.L + 2, y, k.R - 2, y);
            line(r, k.L + 5, k.cy + 5, k.R - 5, k.cy + 5);
            line(r, k.L + 5, k.cy + 9, k.cx + 2, k.cy + 9);
            break;
        case TOOLBAR_MORE:
            draw_overflow_icon(r, x, top);
            break;
        default:
            break;
    }
}

// Writes at most size bytes into text. CLEAR joins its label and hint around a dash. An
// unavailable searchable-text command names the package that app_searchable_text_available
// reports. The margin commands append the current margin text.
void app_toolbar_command_tooltip(const App *app, int32_t action, char *text, size_t size) {
    const kestro_locale locale = app->view.locale;
    char package[64];
    if (action == TOOLBAR_CLEAR) {
        SDL_snprintf(text, size, "%s — %s", kestro_text(locale, KESTRO_TEXT_CLEAR),
                     kestro_text(locale, KESTRO_TEXT_CLEAR_HINT));
    } else if (action == TOOLBAR_SEARCHABLE_TEXT &&
               !app_searchable_text_available(app, package, sizeof package)) {
        SDL_snprintf(text, size, kestro_text(locale, KESTRO_TEXT_TIP_SEARCHABLE_TEXT_MISSING), package);
    } else if (action == TOOLBAR_LESS_MARGIN || action == TOOLBAR_MORE_MARGIN) {
        char value[64];
        app_toolbar_margin_text(app, value, sizeof value);
        SDL_snprintf(text, size, "%s · %s", kestro_text(locale, tooltip_text(action)), value);
    } else if (action == TOOLBAR_MORE) {
        SDL_strlcpy(text, kestro_text(locale, KESTRO_TEXT_TIP_MORE_COMMANDS), size);
    } else {
        SDL_strlcpy(text, kestro_text(locale, tooltip_text(action)), size);
    }
}

void app_toolbar_margin_text(const App *app, char *text, size_t size) {
    SDL_snprintf(text, size, kestro_text(app->view.locale, KESTRO_TEXT_MARGIN_VALUE),
                 static_cast<unsigned>(app_margin_percent(app)));
}

namespace {

// Centres the tooltip under anchor and keeps it 8 px inside the right edge. If it is still too far
// left, its left edge is held at 8. For example, with output 400, anchor 380 and width 118: x =
// 321 overruns 392, so x becomes 274.
void draw_tooltip(App *app, int32_t action, float anchor, float output_width) {
    char text[256];
    app_toolbar_command_tooltip(app, action, text, sizeof text);
    // The 18 px of padding is split 9 on each side, matching the text drawn at x + 9.
    const float width = app_text_width(app, text, 13) + 18;
    float x = anchor - width / 2;
    bool moved = false;
    if (x + width > output_width - 8) {
        x = output_width - width - 8;
        moved = true;
    }
    // A tooltip wider than the window minus 16 ends up with its left edge at 8 and runs past the
    // right edge.
    if (moved || x < 8) x = SDL_max(8.0f, x);
    const SDL_FRect box{x, 53, width, 28};
    draw_set_colour(app->view.renderer, kTooltipFill);
    SDL_RenderFillRect(app->view.renderer, &box);
    draw_set_colour(app->view.renderer, kTooltipOutline);
    SDL_RenderRect(app->view.renderer, &box);
    app_draw_text_sized(app, text, kTooltipText.r, kTooltipText.g, kTooltipText.b, x + 9, 59, 13);
}

}  // namespace

SDL_Color app_toolbar_icon_colour(const App *app, int32_t action) {
    if (switched_on(app, action)) return kIconOn;
    return toolbar_action_enabled(app, static_cast<uint32_t>(action)) ? kIconAvailable : kIconUnavailable;
}

// Buttons fold as a prefix of toolbar_items. For example, at width 600 the last button needs 860,
// so folding begins. Buttons ending 12 short of x 558 are those up to ZOOM_IN at 478, which gives
// 10. ZOOM_IN shares group 6 with the hidden ZOOM_OUT, so the count drops back to 9.
size_t app_toolbar_shown_count(float output_width) {
    const toolbar_item &last = toolbar_items[TOOLBAR_ITEM_COUNT - 1];
    if (last.x + kButtonWidth + kWindowInset <= output_width) return TOOLBAR_ITEM_COUNT;
    size_t shown = 0;
    while (shown < TOOLBAR_ITEM_COUNT &&
           toolbar_items[shown].x + kButtonWidth + kOverflowGap <= overflow_x(output_width))
        ++shown;
    // A group folds whole: half of a pair of buttons would read as the whole pair.
    while (shown > 0 && shown < TOOLBAR_ITEM_COUNT &&
           group_of(toolbar_items[shown - 1]) == group_of(toolbar_items[shown]))
        --shown;
    return shown;
}

SDL_FRect app_toolbar_overflow_rect(float output_width) {
    return {overflow_x(output_width), APP_BUTTON_TOP, kButtonWidth, kButtonHeight};
}

// A folded action reports the overflow button's x, so anything placed by this function lands on
// the button whose menu lists that action.
float app_toolbar_button_x(float output_width, int32_t action) {
    const size_t shown = app_toolbar_shown_count(output_width);
    for (size_t i = 0; i < shown; ++i)
        if (toolbar_items[i].action == action) return toolbar_items[i].x;
    return overflow_x(output_width);
}

void app_draw_toolbar(App *app, float output_width) {
    SDL_Renderer *r = app->view.renderer;
    const size_t shown = app_toolbar_shown_count(output_width);
    const bool folded = shown < TOOLBAR_ITEM_COUNT;
    // This is the right edge of the last visible button, or 0 when every button is folded.
    const float shown_end = shown > 0 ? toolbar_items[shown - 1].x + kButtonWidth : 0.0f;
    draw_fill_rect(r, kBackground, {0, 0, output_width, APP_TOOLBAR_HEIGHT});
    draw_set_colour(r, kSeparator);
    for (float x : kSeparators)
        if (!folded || x < shown_end) line(r, x, 10, x, 48);
    if (folded)
        line(r, overflow_x(output_width) - kOverflowGap / 2, 10, overflow_x(output_width) - kOverflowGap / 2,
             48);

    // hovered_x is filled in while the buttons are drawn, so the tooltip can be centred on
    // whichever button the pointer is over.
    const int32_t hovered = app_toolbar_action_at(app, app->view.pointer_x, app->view.pointer_y);
    float hovered_x = 0;
    const auto draw_button = [&](int32_t action, float x) {
        const bool available =
            action == TOOLBAR_MORE || toolbar_action_enabled(app, static_cast<uint32_t>(action));
        if (action == hovered) {
            hovered_x = x;
            // A disabled button gets no hover fill but can still show its tooltip.
            if (available) draw_fill_rect(r, kHover, {x, APP_BUTTON_TOP, kButtonWidth, kButtonHeight});
        }
        // The overflow button turns blue while its menu is open. Otherwise it always uses the
        // available colour, because it has no enabled state of its own.
        draw_set_colour(r, action == TOOLBAR_MORE && app->view.toolbar_menu_open ? kIconOn
                           : action == TOOLBAR_MORE                              ? kIconAvailable
                                                    : app_toolbar_icon_colour(app, action));
        app_toolbar_draw_icon(app, action, x, APP_BUTTON_TOP);
    };
    for (size_t i = 0; i < shown; ++i)
        draw_button(toolbar_items[i].action, toolbar_items[i].x);
    if (folded) draw_button(TOOLBAR_MORE, overflow_x(output_width));
    draw_set_colour(r, kBorder);
    line(r, 0, 57, output_width, 57);
    // An open menu says what its button would; a modal panel is never covered by a tooltip.
    const bool menu_shows = (hovered == TOOLBAR_PAPER && app->view.paper_menu_open) ||
                            (hovered == TOOLBAR_MORE && app->view.toolbar_menu_open) ||
                            (hovered == TOOLBAR_SEARCHABLE_TEXT && app->view.ocr_menu_open);
    // An action of 0 means the pointer is over no button. The anchor at hovered_x + 17 is the
    // button's horizontal centre.
    if (hovered != 0 && !menu_shows && !app_modal_panel_open(app))
        draw_tooltip(app, hovered, hovered_x + 17, output_width);
}

// Returns 0 outside the button band, when the output size cannot be read, or in the gaps between
// buttons. The overflow button is hit only while some buttons are folded.
int32_t app_toolbar_action_at(const App *app, float x, float y) {
    if (y < APP_BUTTON_TOP || y > APP_BUTTON_TOP + kButtonHeight) return 0;
    float width = 0, height = 0;
    if (!app_output_size(app, &width, &height)) return 0;
    const size_t shown = app_toolbar_shown_count(width);
    for (size_t i = 0; i < shown; ++i)
        if (x >= toolbar_items[i].x && x <= toolbar_items[i].x + kButtonWidth) return toolbar_items[i].action;
    const SDL_FRect more = app_toolbar_overflow_rect(width);
    if (shown < TOOLBAR_ITEM_COUNT && x >= more.x && x <= more.x + more.w) return TOOLBAR_MORE;
    return 0;
}
