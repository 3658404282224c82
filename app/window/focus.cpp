// Keyboard focus: which of the toolbar's buttons, the sheets pane and the
// page strip the keys act on, how Tab and the arrows move it, and its ring.
// The ring shows only once a key moved the focus and hides at the next
// click, as in other desktop applications; the toolbar keeps the focus only
// while its ring shows, so that Space never presses a button nobody sees.
#include "window.h"

namespace {

constexpr float kRingThickness = 2.0f;
// Around a toolbar button, just clear of its hover fill.
constexpr float kButtonRingOutset = 3.0f;
constexpr float kButtonWidth = 34.0f;
constexpr float kButtonHeight = 40.0f;

// Every stop of the focus in Tab order has a rank: toolbar buttons by their
// place, the overflow button after them, then the panes. A stop that went
// away (a button disabled or folded) still has its rank, so Tab goes on from
// where it was.
constexpr int32_t kOverflowRank = static_cast<int32_t>(TOOLBAR_ITEM_COUNT);
constexpr int32_t kSheetsRank = kOverflowRank + 1;
constexpr int32_t kStripRank = kOverflowRank + 2;

struct FocusStop {
    int32_t rank;
    app_pane pane;
    int32_t button;  // the toolbar action, or 0 for a pane
};

bool previewing(const App *app) {
    return !app->import.busy && app->workspace.layout_ready && app->workspace.tile_set_count > 0;
}

int32_t button_rank(int32_t action) {
    for (size_t i = 0; i < TOOLBAR_ITEM_COUNT; ++i)
        if (toolbar_items[i].action == action) return static_cast<int32_t>(i);
    return kOverflowRank;
}

int32_t current_rank(const App *app) {
    if (app->view.focus == APP_PANE_TOOLBAR) return button_rank(app->view.focus_button);
    return app->view.focus == APP_PANE_STRIP ? kStripRank : kSheetsRank;
}

// The stops that exist now, in Tab order; `toolbar_only` leaves the panes out.
size_t focus_stops(const App *app, bool toolbar_only, FocusStop (&stops)[TOOLBAR_ITEM_COUNT + 3]) {
    float width = 0, height = 0;
    size_t count = 0;
    const size_t shown =
        app_output_size(app, &width, &height) ? app_toolbar_shown_count(width) : TOOLBAR_ITEM_COUNT;
    for (size_t i = 0; i < shown; ++i)
        if (toolbar_action_enabled(app, static_cast<uint32_t>(toolbar_items[i].action)))
            stops[count++] = {static_cast<int32_t>(i), APP_PANE_TOOLBAR, toolbar_items[i].action};
    if (shown < TOOLBAR_ITEM_COUNT) stops[count++] = {kOverflowRank, APP_PANE_TOOLBAR, TOOLBAR_MORE};
    if (!toolbar_only && previewing(app)) {
        stops[count++] = {kSheetsRank, APP_PANE_SHEETS, 0};
        stops[count++] = {kStripRank, APP_PANE_STRIP, 0};
    }
    return count;
}

void focus_on(App *app, const FocusStop &stop) {
    app->view.focus = stop.pane;
    app->view.focus_button = stop.button;
    if (stop.pane != APP_PANE_TOOLBAR) app->view.focus_last_pane = stop.pane;
    app->view.focus_ring_shown = true;
    app_request_frame(app);
}

// The next stop after the focus (or before it, `step` < 0), going round.
void move_focus(App *app, int32_t step, bool toolbar_only) {
    FocusStop stops[TOOLBAR_ITEM_COUNT + 3];
    const size_t count = focus_stops(app, toolbar_only, stops);
    if (count == 0) return;
    const int32_t rank = current_rank(app);
    if (step > 0) {
        for (size_t i = 0; i < count; ++i)
            if (stops[i].rank > rank) return focus_on(app, stops[i]);
        return focus_on(app, stops[0]);
    }
    for (size_t i = count; i-- > 0;)
        if (stops[i].rank < rank) return focus_on(app, stops[i]);
    focus_on(app, stops[count - 1]);
}

bool modifier_held(SDL_Keymod mod, SDL_Keymod which) {
    return (mod & which) != 0;
}

bool toolbar_key(App *app, SDL_Keycode key) {
    switch (key) {
        case SDLK_LEFT:
            move_focus(app, -1, true);
            return true;
        case SDLK_RIGHT:
            move_focus(app, +1, true);
            return true;
        case SDLK_SPACE:
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            app_run_toolbar_action(app, app->view.focus_button);
            return true;
        default:
            return false;
    }
}

SDL_FRect focused_rect(const App *app, float output_width, float output_height) {
    const float top = APP_TOOLBAR_HEIGHT;
    const float view_height = output_height - APP_TOOLBAR_HEIGHT - APP_STATUS_BAR_HEIGHT;
    if (app->view.focus == APP_PANE_TOOLBAR) {
        const float x = app_toolbar_button_x(output_width, app->view.focus_button);
        return {x - kButtonRingOutset, APP_BUTTON_TOP - kButtonRingOutset,
                kButtonWidth + 2 * kButtonRingOutset, kButtonHeight + 2 * kButtonRingOutset};
    }
    if (app->view.focus == APP_PANE_STRIP) {
        const app_strip_pane strip = app_page_strip_pane(app, output_width);
        return {strip.x, top, strip.width, view_height};
    }
    return {0, top, app->view.divider_ratio * output_width - APP_DIVIDER_HALF_WIDTH, view_height};
}

}  // namespace

app_pane app_focused_pane(const App *app) {
    return static_cast<app_pane>(app->view.focus);
}

bool app_focus_key(App *app, const SDL_KeyboardEvent &key) {
    if (modifier_held(key.mod, SDL_Keymod(SDL_KMOD_CTRL | SDL_KMOD_GUI | SDL_KMOD_ALT))) return false;
    if (key.key == SDLK_TAB) {
        move_focus(app, modifier_held(key.mod, SDL_KMOD_SHIFT) ? -1 : +1, false);
        return true;
    }
    return app->view.focus == APP_PANE_TOOLBAR && toolbar_key(app, key.key);
}

void app_focus_follow_click(App *app, float x, float y) {
    if (app->view.focus_ring_shown) app_request_frame(app);
    app->view.focus_ring_shown = false;
    float width = 0, height = 0;
    const bool in_panes = previewing(app) && !app_modal_panel_open(app) && !app->view.paper_menu_open &&
                          !app->view.toolbar_menu_open && !app->view.ocr_menu_open &&
                          app_output_size(app, &width, &height) && y > APP_TOOLBAR_HEIGHT &&
                          y < height - APP_STATUS_BAR_HEIGHT;
    if (in_panes) {
        app->view.focus = x < app->view.divider_ratio * width ? APP_PANE_SHEETS : APP_PANE_STRIP;
        app->view.focus_last_pane = app->view.focus;
    } else if (app->view.focus == APP_PANE_TOOLBAR) {
        app->view.focus = app->view.focus_last_pane;
    }
}

void app_focus_ring_rect(SDL_Renderer *renderer, const SDL_FRect &rect, float thickness) {
    draw_fill_rect(renderer, APP_ACCENT, {rect.x, rect.y, rect.w, thickness});
    draw_fill_rect(renderer, APP_ACCENT, {rect.x, rect.y + rect.h - thickness, rect.w, thickness});
    draw_fill_rect(renderer, APP_ACCENT, {rect.x, rect.y, thickness, rect.h});
    draw_fill_rect(renderer, APP_ACCENT, {rect.x + rect.w - thickness, rect.y, thickness, rect.h});
}

void app_focus_ring_draw(App *app, float output_width, float output_height) {
    if (!app->view.focus_ring_shown) return;
    if (app->view.focus != APP_PANE_TOOLBAR && !previewing(app)) return;
    app_focus_ring_rect(app->view.renderer, focused_rect(app, output_width, output_height), kRingThickness);
}
