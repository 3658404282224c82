// The find bar: Ctrl+F opens it over the preview, typing (through the
// system's input method, so Chinese and Japanese can be typed) finds the
// phrase in the images' words, every match is lit in both panes, and Enter,
// Shift+Enter and F3 go from match to match, scrolling both panes to it.
#include <cstring>

#include "window.h"

namespace {

constexpr float kBarWidth = 380.0f;
constexpr float kBarHeight = 34.0f;
constexpr float kBarMargin = 10.0f;
constexpr float kTextSize = 14.0f;
constexpr float kPadding = 10.0f;
constexpr SDL_Color kBarFill{252, 252, 252, 245};
constexpr SDL_Color kBarEdge{150, 150, 150, 255};
// Both match fills are translucent (alpha 110 and 150), so the words stay readable under them. The
// current match gets the stronger orange so it stands out from the other hits.
constexpr SDL_Color kMatch{255, 214, 0, 110};
constexpr SDL_Color kCurrentMatch{255, 120, 0, 150};
// Where the shown match sits in the page strip: a third of the way down.
constexpr float kMatchViewShare = 1.0f / 3.0f;

// Pins the bar to the top-right corner just under the toolbar. For an output 1000 wide, x = 1000 -
// 380 - 10 = 610 and y = toolbar height + 10. The same rectangle is used both to draw the bar and
// to place the input method's area, so the two always agree.
SDL_FRect bar_rect(float output_width) {
    return {output_width - kBarWidth - kBarMargin, APP_TOOLBAR_HEIGHT + kBarMargin, kBarWidth, kBarHeight};
}

// The row in the image where a match stands: its first word's middle.
bool match_row(const App *app, const kestro_text_match &match, uint32_t *row) {
    const kestro_source_words *words = app_text_words_of(app, match.source);
    // Fails when this source's words are not read yet or the match points past the word list, so
    // the index below stays in range.
    if (words == nullptr || match.first_word >= words->word_count) return false;
    // Example: a word with top 100 and bottom 120 gives row 110.
    const kestro_source_word &word = words->words[match.first_word];
    *row = (word.top + word.bottom) / 2;
    return true;
}

// The page strip's place of a row of an image: its page, and how far down it.
bool place_of_row(const kestro_layout &layout, size_t source, uint32_t row, kestro_pane_place *place) {
    // A source may be cut into slices over several pages. Each slice covers source rows [source_y,
    // source_y + source_rows), so only the slice of this source whose range holds the row answers.
    for (size_t p = 0; p < layout.page_count; ++p) {
        const kestro_page &page = layout.pages[p];
        for (size_t i = page.first_slice; i < page.first_slice + page.slice_count; ++i) {
            const kestro_slice &slice = layout.slices[i];
            if (slice.source != source || row < slice.source_y || row >= slice.source_y + slice.source_rows)
                continue;
            // Maps the row linearly into the slice. With slice y 200, height 300, source_y 1000,
            // source_rows 600 and row 1300: y = 200 + 300 * 300 / 600 = 350. On a page 1400 high
            // that is a place of 0.25. A zero-height page gives 0 instead of dividing by zero.
            const double y =
                slice.y + static_cast<double>(row - slice.source_y) * slice.height / slice.source_rows;
            *place = {p, page.height > 0 ? static_cast<float>(y / page.height) : 0.0f};
            return true;
        }
    }
    // No slice of this source holds the row, so the caller leaves the scroll alone.
    return false;
}

// Each step can fail: no current match, its words not read, its row not in the layout, or no panes
// to scroll. Any failure leaves the view where it was.
void show_current_match(App *app) {
    const kestro_text_match *match = app_find_current(app);
    uint32_t row = 0;
    kestro_pane_place place{};
    app_preview_panes panes{};
    if (match == nullptr || !match_row(app, *match, &row) ||
        !place_of_row(app->workspace.layout, match->source, row, &place) ||
        !app_preview_panes_now(app, &panes))
        return;
    const kestro_layout &layout = app->workspace.layout;
    // The returned offset puts the place at the top of the strip's view. Subtracting a third of
    // the view height lowers the match to a third of the way down.
    const float top = kestro_page_strip_scroll_to(panes.strip, layout.pages, layout.page_count, place);
    app_scroll_pane(app, APP_PANE_STRIP, top - panes.view_height * kMatchViewShare);
}

// Stores the query, then steps forward to a match and scrolls to it if there is one. The frame is
// requested even with no match, so the bar's text and count still redraw.
void query_changed(App *app, const char *query) {
    app_find_set_query(app, query);
    if (app_find_step(app, false)) show_current_match(app);
    app_request_frame(app);
}

// Lets the system's input method place its candidate window by the bar. The logical rectangle is
// scaled into the window's units first; for example, x 610 at 1.5 units becomes 915. If the output
// size is unknown, the area is left unchanged.
void set_text_input_area(App *app) {
    float width = 0, height = 0;
    if (!app_output_size(app, &width, &height)) return;
    const SDL_FRect bar = bar_rect(width);
    const float units = app_window_units_per_logical(app->view.window, app->view.display_scale);
    const SDL_Rect area{static_cast<int>(bar.x * units), static_cast<int>(bar.y * units),
                        static_cast<int>(bar.w * units), static_cast<int>(bar.h * units)};
    SDL_SetTextInputArea(app->view.window, &area, 0);
}

// Drops the query's last character, whole.
void erase_last_character(App *app) {
    // Works on a copy, because query_changed takes the new query as a separate string.
    char query[sizeof app->text.find_query];
    SDL_strlcpy(query, app->text.find_query, sizeof query);
    size_t length = std::strlen(query);
    // Backs over UTF-8 continuation bytes (10xxxxxx), then drops the lead byte too. A trailing
    // three-byte character thus takes length 5 to 2. On an empty query the length stays 0, and
    // query_changed still runs with the empty string.
    while (length > 0 && (static_cast<unsigned char>(query[length - 1]) & 0xC0) == 0x80)
        --length;
    if (length > 0) --length;
    query[length] = '\0';
    query_changed(app, query);
}

void draw_box(App *app, const SDL_FRect &box, SDL_Color colour) {
    draw_fill_rect(app->view.renderer, colour, box);
}

}  // namespace

// Text input starts only when the bar goes from closed to open. The input area and the text
// request are refreshed on every call, so pressing Ctrl+F again after a resize moves the candidate
// window too.
void app_find_bar_open(App *app) {
    if (!app->view.find_bar_open) {
        app->view.find_bar_open = true;
        SDL_StartTextInput(app->view.window);
    }
    set_text_input_area(app);
    app_text_want_for_find(app, true);
    app_request_frame(app);
}

// Does nothing if the bar is already closed. The query and matches are kept. Highlights vanish
// only because app_find_highlights_draw checks find_bar_open.
void app_find_bar_close(App *app) {
    if (!app->view.find_bar_open) return;
    app->view.find_bar_open = false;
    SDL_StopTextInput(app->view.window);
    app_request_frame(app);
}

// Returns true when the bar used the key. Ctrl or Cmd+F and F3 work even while the bar is closed;
// F3 opens it first, and Shift reverses the step.
bool app_find_bar_key(App *app, const SDL_KeyboardEvent &key) {
    const bool command = (key.mod & (SDL_KMOD_CTRL | SDL_KMOD_GUI)) != 0;
    const bool shift = (key.mod & SDL_KMOD_SHIFT) != 0;
    if (command && key.key == SDLK_F) {
        app_find_bar_open(app);
        return true;
    }
    if (key.key == SDLK_F3) {
        if (!app->view.find_bar_open) app_find_bar_open(app);
        if (app_find_step(app, shift)) show_current_match(app);
        app_request_frame(app);
        return true;
    }
    // Other keys matter only while the bar is open. Keys with Ctrl or Cmd are left to other
    // handlers, so their shortcuts keep working.
    if (!app->view.find_bar_open || command) return false;
    switch (key.key) {
        case SDLK_ESCAPE:
            app_find_bar_close(app);
            return true;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            if (app_find_step(app, shift)) show_current_match(app);
            app_request_frame(app);
            return true;
        case SDLK_BACKSPACE:
            erase_last_character(app);
            return true;
        case SDLK_DELETE:
            // Typing belongs to the bar: no key that edits text may remove an image meanwhile.
            return true;
        default:
            // A character key types (its text comes as text input), so it must not also zoom or press a
            // button.
            return key.key >= SDLK_SPACE && key.key <= SDLK_TILDE;
    }
}

void app_find_bar_text_input(App *app, const char *text) {
    if (!app->view.find_bar_open || text == nullptr) return;
    char query[sizeof app->text.find_query];
    SDL_strlcpy(query, app->text.find_query, sizeof query);
    const size_t used = std::strlen(query);
    // strlcpy keeps used at or below the buffer size minus one, so room never underflows. For a
    // 64-byte buffer holding 60 bytes, room is 3. kestro_utf8_prefix_length caps how much of the
    // typed text goes in, and anything that does not fit is dropped.
    const size_t room = sizeof query - 1 - used;
    const size_t taken = kestro_utf8_prefix_length(text, room);
    std::memcpy(query + used, text, taken);
    query[used + taken] = '\0';
    query_changed(app, query);
}

void app_find_bar_draw(App *app, float output_width) {
    if (!app->view.find_bar_open) return;
    const SDL_FRect bar = bar_rect(output_width);
    draw_fill_rect(app->view.renderer, kBarFill, bar);
    draw_outline_rect(app->view.renderer, kBarEdge, bar);
    const kestro_locale locale = app->view.locale;
    const bool empty = app->text.find_query[0] == '\0';
    char count[96] = "";
    // While text is still being read, the count area shows reading progress instead of a match
    // count. A percent of UINT32_MAX is shown as 0.
    if (app->text.job != nullptr || !app_text_all_read(app)) {
        SDL_snprintf(count, sizeof count, kestro_text(locale, KESTRO_TEXT_READING_TEXT),
                     app->text.percent_shown == UINT32_MAX ? 0u : app->text.percent_shown);
    } else if (!empty) {
        const kestro_text_matches *matches = app_find_matches(app);
        if (matches->count == 0)
            SDL_strlcpy(count, kestro_text(locale, KESTRO_TEXT_FIND_NONE), sizeof count);
        else
            SDL_snprintf(count, sizeof count, kestro_text(locale, KESTRO_TEXT_FIND_COUNT),
                         app->text.current_match < matches->count ? app->text.current_match + 1 : size_t{0},
                         matches->count);
    }
    const float count_width = count[0] != '\0' ? app_text_width(app, count, kTextSize) : 0.0f;
    const float text_y = bar.y + (bar.h - app_text_height(app, "Ag", kTextSize)) / 2.0f;
    const char *shown = empty ? kestro_text(locale, KESTRO_TEXT_FIND_PROMPT) : app->text.find_query;
    // The three paddings are: left of the query, between the query and the count, and right of the
    // count. With no count, room is 380 - 30 = 350.
    const float room = bar.w - 3.0f * kPadding - count_width;
    // A query longer than the bar shows its end, where the typing is.
    while (*shown != '\0' && app_text_width(app, shown, kTextSize) > room) {
        // Moves one byte, then skips continuation bytes, so the cut always falls on a character
        // boundary.
        ++shown;
        while ((static_cast<unsigned char>(*shown) & 0xC0) == 0x80)
            ++shown;
    }
    // The caret is measured on this same cut copy, so it lands right after the drawn text.
    char line[sizeof app->text.find_query];
    SDL_strlcpy(line, shown, sizeof line);
    // The prompt is drawn light grey and a typed query near black.
    const uint8_t grey = empty ? 150 : 30;
    app_draw_text_sized(app, line, grey, grey, grey, bar.x + kPadding, text_y, kTextSize);
    if (!empty) {
        // The caret, after the query.
        const float caret_x = bar.x + kPadding + app_text_width(app, line, kTextSize) + 1.0f;
        draw_box(app, {caret_x, bar.y + 8.0f, 1.0f, bar.h - 16.0f}, SDL_Color{30, 30, 30, 255});
    }
    // The count is right-aligned, ending one padding inside the bar's right edge.
    if (count[0] != '\0')
        app_draw_text_sized(app, count, 110, 110, 110, bar.x + bar.w - kPadding - count_width, text_y,
                            kTextSize);
}

// Called per drawn slice with the visible column range and the slice's screen rectangle. Word
// boxes are mapped from image pixels into that rectangle.
void app_find_highlights_draw(App *app, const kestro_slice &slice, uint32_t first_column,
                              uint32_t column_count, const SDL_FRect &rect) {
    if (!app->view.find_bar_open || app->text.find_query[0] == '\0' || column_count == 0 ||
        slice.source_rows == 0)
        return;
    const kestro_text_matches *matches = app_find_matches(app);
    const kestro_source_words *words = app_text_words_of(app, slice.source);
    if (words == nullptr || matches->count == 0) return;
    // Scale per image pixel. With rect.w 300 over 600 columns, across is 0.5, so a word at column
    // 700 with first_column 100 starts at rect.x + 300.
    const double across = rect.w / column_count, down = rect.h / slice.source_rows;
    for (size_t m = 0; m < matches->count; ++m) {
        const kestro_text_match &match = matches->matches[m];
        if (match.source != slice.source) continue;
        const SDL_Color colour = m == app->text.current_match ? kCurrentMatch : kMatch;
        // Stops at the match's end or the word list's end, whichever comes first.
        for (size_t k = match.first_word; k < match.end_word && k < words->word_count; ++k) {
            const kestro_source_word &word = words->words[k];
            // A word belongs only to the slice holding its middle row, so a word cut by a slice
            // boundary is lit just once. Its top and bottom are clamped so the box never spills
            // into the next slice.
            const uint32_t middle = (word.top + word.bottom) / 2;
            if (middle < slice.source_y || middle >= slice.source_y + slice.source_rows ||
                !kestro_source_word_shown(&app->workspace.document->sources[slice.source], &word))
                continue;
            const double left = rect.x + (static_cast<double>(word.left) - first_column) * across;
            const double right = rect.x + (static_cast<double>(word.right) - first_column) * across;
            const double top = SDL_max(rect.y + (static_cast<double>(word.top) - slice.source_y) * down,
                                       static_cast<double>(rect.y));
            const double bottom = SDL_min(rect.y + (static_cast<double>(word.bottom) - slice.source_y) * down,
                                          static_cast<double>(rect.y) + rect.h);
            // Skips boxes left empty after clamping.
            if (right <= left || bottom <= top) continue;
            draw_box(app,
                     {static_cast<float>(left), static_cast<float>(top), static_cast<float>(right - left),
                      static_cast<float>(bottom - top)},
                     colour);
        }
    }
}
