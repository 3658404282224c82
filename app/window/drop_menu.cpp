// What the toolbar's drop-down menus share: their frame and colours, and how
// they take the keys, the pointer and clicks while they show. Each menu says
// what its rows are and what choosing one does.
#include "window.h"

namespace {

constexpr SDL_Color kShadow{122, 36, 28, 40};
constexpr SDL_Color kFill{255, 248, 240, 255};
constexpr SDL_Color kOutline{105, 105, 105, 255};

// Wraps in both directions. Adding rows before the modulo keeps the sum non-negative for a step of
// -1: with 4 rows, highlight 0 goes to (0 - 1 + 4) % 4 = 3, and 3 with a step of 1 goes to 0. It
// needs at least one row, which menu_key checks before calling it.
void move_highlight(const app_drop_menu &menu, int32_t step) {
    *menu.highlight = (*menu.highlight + step + menu.rows) % menu.rows;
}

void menu_key(App *app, const app_drop_menu &menu, SDL_Keycode key) {
    // With no rows there is nothing to highlight or choose, and the modulo in move_highlight would
    // divide by zero, so any key closes the menu.
    if (menu.rows <= 0) {
        menu.close(app);
        return;
    }
    switch (key) {
        case SDLK_TAB:
        case SDLK_DOWN:
            move_highlight(menu, 1);
            break;
        case SDLK_UP:
            move_highlight(menu, -1);
            break;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
        case SDLK_SPACE:
            menu.choose(app, *menu.highlight);
            break;
        case SDLK_ESCAPE:
            menu.close(app);
            break;
        // Keys the menu does not use are dropped without asking for a frame.
        default:
            return;
    }
    app_request_frame(app);
}

void menu_click(App *app, const app_drop_menu &menu, float x, float y) {
    // A release outside the menu's frame closes it without choosing. A release inside but on no
    // row (row -1) leaves the menu open.
    if (!draw_rect_contains(menu.rect, x, y)) {
        menu.close(app);
        return;
    }
    const int32_t row = app_drop_menu_row_at(menu, x, y);
    if (row >= 0) menu.choose(app, row);
}

// The pointer is recorded on every move. A frame is asked for only when the move lands on a row
// other than the highlighted one.
void menu_motion(App *app, const app_drop_menu &menu, float x, float y) {
    app->view.pointer_x = x;
    app->view.pointer_y = y;
    const int32_t row = app_drop_menu_row_at(menu, x, y);
    if (row < 0 || row == *menu.highlight) return;
    *menu.highlight = row;
    app_request_frame(app);
}

}  // namespace

// Returns the first row whose rectangle, placed by the menu's own row_rect within its frame, holds
// the point. Returns -1 when none does or the menu has no rows.
int32_t app_drop_menu_row_at(const app_drop_menu &menu, float x, float y) {
    for (int32_t row = 0; row < menu.rows; ++row)
        if (draw_rect_contains(menu.row_rect(menu.rect, row), x, y)) return row;
    return -1;
}

// Clicks act on the left button's release. Presses and other buttons are ignored while the menu
// shows.
void app_drop_menu_input(App *app, const app_drop_menu &menu, const SDL_Event *event) {
    switch (event->type) {
        case SDL_EVENT_KEY_DOWN:
            menu_key(app, menu, event->key.key);
            break;
        case SDL_EVENT_MOUSE_MOTION:
            menu_motion(app, menu, event->motion.x, event->motion.y);
            break;
        case SDL_EVENT_MOUSE_BUTTON_UP:
            if (event->button.button != SDL_BUTTON_LEFT) break;
            app->view.pointer_x = event->button.x;
            app->view.pointer_y = event->button.y;
            menu_click(app, menu, event->button.x, event->button.y);
            break;
        default:
            break;
    }
}

void app_drop_menu_draw_frame(SDL_Renderer *renderer, const SDL_FRect &menu) {
    // The shadow is drawn first, offset 3 right and 5 down, so the fill covers all of it except a
    // band along the right and bottom edges.
    draw_fill_rect(renderer, kShadow, {menu.x + 3, menu.y + 5, menu.w, menu.h});
    draw_fill_rect(renderer, kFill, menu);
    draw_outline_rect(renderer, kOutline, menu);
}
