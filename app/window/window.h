// The window room: start-up and shutdown, the event loop and its commands,
// file dialogs, drawing every frame (toolbar, panes, panels, the split
// editor's handles and the image controls), the text cache, display
// density and the update check. It is the one room that may use every room
// below it: import, edit, workspace, export, decode and platform.
#pragma once

#include <span>

#include "text.h"

// Between the panes: the divider's half width, in logical units.
inline constexpr float APP_DIVIDER_HALF_WIDTH = 3.0f;
// The colours every panel shares.
inline constexpr SDL_Color APP_ACCENT{230, 74, 59, 255};
inline constexpr SDL_Color APP_PANEL_FILL{255, 248, 240, 255};
// The top of the toolbar's buttons, in logical units.
inline constexpr float APP_BUTTON_TOP = 9.0f;

// Nothing under the pointer lights up.
inline constexpr app_pointer_hover APP_POINTER_HOVER_NONE{0,  false, -1, false, -1,   -1,
                                                          -1, -1,    -1, false, false};

// Toolbar commands, in the order of the toolbar.
enum toolbar_action : int32_t {
    TOOLBAR_OPEN = 1,
    TOOLBAR_CLEAR = 2,
    TOOLBAR_EXPORT = 3,
    TOOLBAR_PRINT = 4,
    TOOLBAR_LAYOUT = 5,
    TOOLBAR_PAGE_NUMBERS = 6,
    TOOLBAR_AUTO_SPLIT = 7,
    TOOLBAR_LESS_MARGIN = 8,
    TOOLBAR_MORE_MARGIN = 9,
    TOOLBAR_ZOOM_IN = 10,
    TOOLBAR_ZOOM_OUT = 11,
    TOOLBAR_ABOUT = 12,
    TOOLBAR_LANGUAGE = 13,
    TOOLBAR_SEARCHABLE_TEXT = 14,
    TOOLBAR_PAPER = 15,
    TOOLBAR_MERGE_OVERLAPS = 16,
    TOOLBAR_LIGHT_PAPER = 17,
    // The overflow button: not a command of its own, it opens the menu of the
    // commands the window is too narrow to show.
    TOOLBAR_MORE = 18,
};

struct toolbar_item {
    int32_t action;
    float x;  // left edge of the 34 x 40 button
};

inline constexpr size_t TOOLBAR_ITEM_COUNT = 17;
extern const toolbar_item toolbar_items[TOOLBAR_ITEM_COUNT];

// Start-up and shutdown (startup.cpp).
// Reads the settings file and hands each room its settings.
void app_load_settings(App *app);
void app_init_record(App *app);
bool app_register_events(App *app);
kestro_locale app_system_locale(void);
TTF_Font *app_open_ui_font(void);
void app_apply_window_geometry(App *app);
// The smallest size, in logical units, at which every control can be reached:
// the toolbar folds what does not fit, and the largest panel (About) fits.
inline constexpr int APP_MINIMUM_WINDOW_WIDTH = 560;
inline constexpr int APP_MINIMUM_WINDOW_HEIGHT = 440;
// Holds the window to that size at its display scale, or to the display's
// usable area where that is smaller.
void app_apply_minimum_window_size(App *app);
void app_destroy(App *app);
// Runs the whole program for the given command line; `main` only calls this.
int app_main(int argc, char **argv);

// The window icon (window_icon.cpp).
// Gives the window the application icon; false when it cannot (the window works without it).
bool app_set_window_icon(SDL_Window *window);

// Event loop, routing and commands (event_loop.cpp).
bool toolbar_action_enabled(const App *app, uint32_t action);
// The sheet margin in whole percent, as the margin buttons step it.
int32_t app_margin_percent(const App *app);
void app_run_toolbar_action(App *app, int32_t action);
void app_open_dialog(App *app);
void SDLCALL app_dialog_callback(void *userdata, const char *const *filelist, int filter);
// What a file dialog that gave no file list at all means: no chooser exists on
// this system, or the one that exists failed. Call it in the dialog's callback.
app_dialog_outcome app_dialog_failure_outcome(void);
// Hands a filled dialog record to the main thread: posted, or left UNPOSTED
// for the loop to find. The caller must not touch the record afterwards.
void app_post_file_dialog_result(app_file_dialog_result *result);
// Takes a dialog's result back on the main thread: false when it is not the
// dialog that shows, or when a pending quit has taken it (record freed, loop
// ended); true when the caller goes on to act on it and then frees it.
bool app_claim_file_dialog_result(App *app, app_file_dialog_result *result);
void app_handle_dialog_event(App *app, app_file_dialog_result *result);
void app_file_dialog_result_destroy(app_file_dialog_result *result);
// Makes the record of a file dialog about to show and marks it as the one showing; null when it cannot be
// allocated (nothing changes then).
app_file_dialog_result *app_begin_file_dialog(App *app, uint32_t event_type);
void app_clear_document(App *app);
void app_handle_event(App *app, SDL_Event *event);
void app_pick_up_lost_results(App *app);
void app_run_loop_turn(App *app);
void app_run_loop(App *app);

// Redrawing (redraw.cpp). The loop draws only when the picture can have
// changed, and otherwise waits for the next event.
// What the pointer lights up now, by the hit tests the frame draws with.
app_pointer_hover app_pointer_hover_now(const App *app);
// Whether the next turn must draw: a frame was requested, a drag is in
// progress, or the pointer lights up something else.
bool app_frame_needed(const App *app);
// Draws one frame and records what it showed.
void app_draw_frame(App *app);
// The longest the loop waits for an event before its next turn, in milliseconds.
int32_t app_wait_timeout_ms(const App *app);
// Blocks until an event arrives or app_wait_timeout_ms passes.
void app_wait_for_next_turn(const App *app);

// Keyboard focus (focus.cpp). Tab and Shift+Tab go round the toolbar's
// buttons, the sheets pane and the page strip; within the toolbar Left and
// Right move too, and Space or Enter press the button.
enum app_pane : int32_t {
    APP_PANE_SHEETS = 0,  // left of the divider
    APP_PANE_STRIP = 1,   // the page strip, right of it
    APP_PANE_TOOLBAR = 2,
};
// The pane the keys act on: scrolling keys move it.
app_pane app_focused_pane(const App *app);
// The focus keys; false when the key is none of them here.
bool app_focus_key(App *app, const SDL_KeyboardEvent &key);
// A press of the pointer at (x, y): the ring hides, a pane takes the focus,
// and a toolbar that had it gives it back to the pane it came from.
void app_focus_follow_click(App *app, float x, float y);
// The accent ring around the focused button or pane, while it shows.
void app_focus_ring_draw(App *app, float output_width, float output_height);
// Draws a ring `thickness` logical units wide just inside `rect`.
void app_focus_ring_rect(SDL_Renderer *renderer, const SDL_FRect &rect, float thickness);

// The selected image (image_selection.cpp).
// Its index in the document; -1 when none is selected or it was removed.
int64_t app_selection_image(const App *app);
// A click in the page strip selects the image under it, or none on no image.
void app_selection_click(App *app);
// The image Delete and Alt+Up/Down act on: the one under the pointer, else the selected one; -1 for none.
int64_t app_selection_key_target(const App *app);

// Keys for the document's settings (setting_keys.cpp): Ctrl+1/2/3, Ctrl+[ and
// Ctrl+], and Ctrl+Shift with N, P, A, T or M. False when the key is none of them.
bool app_setting_keys_handle(App *app, const SDL_KeyboardEvent &key);
// `columns` columns, as one undoable edit with its status, as the layout button does.
void app_choose_columns(App *app, uint64_t columns);

// The panel listing every key (shortcuts_panel.cpp), modal like About.
void app_shortcuts_panel_open(App *app);
void app_shortcuts_panel_input(App *app, const SDL_Event *event);
void app_shortcuts_panel_draw(App *app, float output_width, float output_height);
SDL_FRect app_shortcuts_panel_rect(float output_width, float output_height);
// Where row `row` of `panel` says what its keys do: beside the widest key of its column.
SDL_FRect app_shortcuts_panel_does_rect(App *app, const SDL_FRect &panel, size_t row);
// Its rows: the keys and what they do.
struct app_shortcut_row {
    const char *keys;
    kestro_text_id does;
};
inline constexpr size_t APP_SHORTCUT_ROW_COUNT = 36;
extern const app_shortcut_row app_shortcut_rows[APP_SHORTCUT_ROW_COUNT];

// Modal panels (panels.cpp).
void app_open_language_picker(App *app);
void app_select_language(App *app, int32_t row);
void app_language_picker_input(App *app, const SDL_Event *event);
void app_about_input(App *app, const SDL_Event *event);
// The pointer's side of a modal panel's input: motion moves the pointer, and a
// release of the left button there is a click at it.
void app_panel_pointer_input(App *app, const SDL_Event *event, void (*click)(App *app, float x, float y));
// Whether a panel that dims the window (About, the language picker, the
// "replace?" panel) shows: nothing under it, tooltips included, is drawn over it.
bool app_modal_panel_open(const App *app);
SDL_FRect app_language_picker_rect(float output_width, float output_height);
SDL_FRect app_language_picker_row_rect(const SDL_FRect &panel, int32_t row);
SDL_FRect app_about_rect(float output_width, float output_height);
// The About panel's link to the shortcuts panel.
SDL_FRect app_about_shortcuts_link_rect(App *app, const SDL_FRect &panel);
void app_draw_drop_overlay(App *app, float output_width, float output_height);
void app_draw_about_panel(App *app, float output_width, float output_height);
void app_draw_language_picker(App *app, float output_width, float output_height);

// Searchable exports (searchable_text.cpp).
// The languages exports read in: the choice of the languages menu, or the
// interface language's when "auto" lacks its script detection data.
const char *app_ocr_languages_chosen(const App *app);
// True when the chosen languages' recognition data is installed; else
// false, with the package to install in `package` (may be null).
bool app_searchable_text_available(const App *app, char *package, size_t package_size);
// Turns the searchable text layer of exports on or off, says what exports will carry now and saves
// the choice.
void app_toggle_searchable_text(App *app);
// Whether the next export recognises text: chosen and possible.
bool app_searchable_text_on(const App *app);
// Reads searchable text in `choice` (a kestro_ocr_choice) from now on, says
// so and saves it.
void app_choose_ocr_languages(App *app, int32_t choice);
// The languages menu: the arrow right of the button (empty while the button
// is folded away) opens it, as does a right click (`secondary`) on the button.
SDL_FRect app_ocr_menu_arrow_rect(float output_width);
bool app_ocr_menu_opens_at(const App *app, float x, float y, bool secondary);
void app_open_ocr_menu(App *app);
void app_ocr_menu_input(App *app, const SDL_Event *event);
void app_draw_ocr_menu_arrow(App *app, float output_width);
void app_draw_ocr_menu(App *app, float output_width);

// Interface language (interface_language.cpp).
void app_apply_locale(App *app, kestro_locale locale);

// The toolbar's drop-down menus (drop_menu.cpp): a menu as it shows now,
// its rows, the row the keys move, and what choosing a row and closing do.
struct app_drop_menu {
    SDL_FRect rect;
    int32_t rows;
    int32_t *highlight;
    SDL_FRect (*row_rect)(const SDL_FRect &menu, int32_t row);
    void (*choose)(App *app, int32_t row);
    void (*close)(App *app);
};
// The row under a point, or -1.
int32_t app_drop_menu_row_at(const app_drop_menu &menu, float x, float y);
// While a menu shows it takes the keys and clicks: the arrows and Tab move,
// Enter and Space choose, Escape and a click elsewhere close it.
void app_drop_menu_input(App *app, const app_drop_menu &menu, const SDL_Event *event);
void app_drop_menu_draw_frame(SDL_Renderer *renderer, const SDL_FRect &menu);

// The paper menu (paper_menu.cpp): the sizes, then the orientations, one row
// each. While it shows it takes the keys and clicks, as a panel does.
void app_open_paper_menu(App *app);
void app_paper_menu_input(App *app, const SDL_Event *event);
void app_draw_paper_menu(App *app, float output_width);
SDL_FRect app_paper_menu_rect(float output_width);
SDL_FRect app_paper_menu_row_rect(const SDL_FRect &menu, int32_t row);
int32_t app_paper_menu_row_count(void);
// Lays the document out on `paper` as one undoable edit, says so in the
// status line and remembers it in the settings.
void app_choose_paper(App *app, uint32_t paper);

// The find bar (find_bar.cpp). Ctrl+F opens it and asks for the text to be read.
void app_find_bar_open(App *app);
void app_find_bar_close(App *app);
// Ctrl+F, F3, and while the bar is open Esc, Enter, Backspace and Delete; false for other keys.
bool app_find_bar_key(App *app, const SDL_KeyboardEvent &key);
// Typed (or composed by the input method) text, added to the query.
void app_find_bar_text_input(App *app, const char *text);
void app_find_bar_draw(App *app, float output_width);
// Lights the matches of the slice drawn at `rect`, which shows the image's
// columns [first_column, first_column + column_count).
void app_find_highlights_draw(App *app, const kestro_slice &slice, uint32_t first_column,
                              uint32_t column_count, const SDL_FRect &rect);

// Copying the recognised text (text_copy.cpp): of the selected image, or of
// the whole document, to the clipboard, saying so in the status line.
void app_copy_text(App *app, bool whole_document);

// Text cache (text_cache.cpp).
text_cache_entry *app_text_cache_get(App *app, const char *text, uint8_t r, uint8_t g, uint8_t b, float size);
void app_draw_text_sized(App *app, const char *text, uint8_t r, uint8_t g, uint8_t b, float x, float y,
                         float size);
void app_text_cache_flush(App *app);
float app_text_width(App *app, const char *text, float size);
float app_text_height(App *app, const char *text, float size);
// The length in bytes of the longest prefix of `text` that is at most
// `max_width` wide at `size`, ending on a character boundary.
size_t app_text_fit_length(App *app, const char *text, float size, float max_width);

// Update check (update.cpp).
// A zero-filled job for this build's version, platform and architecture; null
// when it cannot be allocated.
app_update_job *app_update_job_create(uint32_t event_type);
void app_update_job_destroy(app_update_job *job);
// Starts the run's one check on its own thread when the HTTPS client is ready
// and no check exists; a thread that cannot start only loses the check.
void app_start_update_check(App *app);
int SDLCALL app_update_thread_main(void *job);
// The thread's work over the given transport: the check, then the job's event.
// 0 when the event could be posted, 1 when it was lost.
int app_update_run(app_update_job *job, kestro_http_post_fn transport, void *user);
void app_handle_update_event(App *app, app_update_job *job);
// The text of the offer box for a finished check, or false when nothing is to
// be offered. The release notes are cut to their first 800 bytes in every
// language, on a character boundary.
bool app_update_offer_message(const app_update_job *job, kestro_locale locale, char *message, size_t size);

// Sheets (sheets_place.cpp).
bool app_grid_destination(const App *app, size_t sheet, size_t columns, size_t slot, SDL_FRect *out_rect,
                          float column_x, float content_top, float column_width, float content_height);
// Where slice `index` of the unit starting at slice `first` goes inside that unit's rectangle.
bool app_grid_slice_part(const App *app, size_t first, size_t index, const SDL_FRect &unit_rect,
                         SDL_FRect *out_rect);

// Export and print (export_print.cpp).
void app_open_export_dialog(App *app);
void SDLCALL app_export_dialog_callback(void *userdata, const char *const *filelist, int filter);
void app_handle_export_event(App *app, app_file_dialog_result *result);
// Writes the layout as a PDF at `destination`; `out_stats` (may be null)
// receives the sheets' statistics on success only.
kestro_status app_export_pdf(App *app, const char *destination, uint64_t columns, int32_t page_number_mode,
                             int32_t for_print, float margin, app_pdf_stats *out_stats);
void app_start_print(App *app);

// The page strip (page_strip.cpp): the pane right of the divider, in an
// output `output_width` wide.
struct app_strip_pane {
    float x;
    float width;
};
app_strip_pane app_page_strip_pane(const App *app, float output_width);
// The strip of pages in `pane` as the last frame drew it: the frame stores
// its clamped scroll back, so the stored scroll is where the pages stood on
// screen.
kestro_page_strip app_page_strip_drawn(const App *app, const app_strip_pane &pane);

// Preview navigation (preview_nav.cpp).
// Both panes as the frame lays them out now: the sheets pane with its scroll
// across, the page strip, the sheets and the workspace's height.
struct app_preview_panes {
    float pane_width;  // the sheets pane's
    float view_height;
    size_t sheet_count;
    kestro_sheets_pane sheets;
    app_strip_pane strip_pane;
    kestro_page_strip strip;
};
// False without an output or a workspace at least a pixel tall.
bool app_preview_panes_now(const App *app, app_preview_panes *out_panes);
// The zoom's factor in the sheets pane as it is now (the fit resolved).
float app_preview_zoom_factor(const App *app);
// Whether a zoom step that way would change the zoom.
bool app_preview_zoom_can_step(const App *app, int32_t direction);
// One zoom level up or down, re-anchored so the view stays on its content;
// false at either end.
bool app_adjust_preview_scale(App *app, int32_t direction);
// To the fit (a whole sheet in view), re-anchored like a zoom step; false when it already was.
bool app_reset_preview_scale(App *app);
bool app_divider_grab(App *app, float output_width, float output_height);
void app_divider_move(App *app);
// A wheel moves the pane under the pointer by a fixed distance a notch, across
// with Shift or a sideways wheel; the other pane follows.
void app_wheel_scroll(App *app, const SDL_MouseWheelEvent *wheel);
// The pane under the pointer; the sheets pane when the pointer is on neither.
app_pane app_pane_under_pointer(const App *app);
// Page Up/Down, Home/End and the arrows (without Alt or Ctrl) scroll `pane`,
// and the other pane follows; false for any other key.
bool app_navigation_key(App *app, const SDL_KeyboardEvent &key, app_pane pane);
// Scrolls one pane (down, and across for the sheets pane) and brings the
// other to the same place.
void app_scroll_pane(App *app, app_pane pane, float scroll);
void app_scroll_sheets_across(App *app, float scroll_x);
// The place at the top of the sheets pane: "Page 3 of 20", or an empty text
// without a preview.
void app_preview_page_text(const App *app, char *text, size_t size);
// Undo, redo, removing and moving an image, each keeping the view on the
// place edited: the image at the top of the page strip (or the moved one)
// stays where it showed, and the sheets pane follows.
bool app_undo_keeping_view(App *app);
bool app_redo_keeping_view(App *app);
bool app_remove_image_keeping_view(App *app, size_t index);
bool app_move_image_keeping_view(App *app, size_t index, int32_t direction);

// Scrollbars of the preview panes (scrollbars.cpp): thin bars drawn over each
// pane's edge while its content is longer (or, across, wider) than the pane.
enum app_scrollbar_kind : int32_t {
    APP_SCROLLBAR_NONE = 0,
    APP_SCROLLBAR_SHEETS = 1,
    APP_SCROLLBAR_STRIP = 2,
    APP_SCROLLBAR_SHEETS_ACROSS = 3,
};
struct app_scrollbar {
    bool vertical;
    SDL_FRect track;
    SDL_FRect thumb;
    float scroll;
    float max_scroll;
};
// The bar as the frame draws it now; false when it does not show.
bool app_scrollbar_now(const App *app, const app_preview_panes &panes, app_scrollbar_kind kind,
                       app_scrollbar *out_bar);
// A left press: on a thumb it starts a drag, on a track it pages toward the
// pointer. True when the press was on a bar.
bool app_scrollbar_press(App *app);
// While a thumb is dragged the pane follows the pointer.
void app_scrollbar_motion(App *app);
void app_draw_scrollbars(App *app, const app_preview_panes &panes);

// Manual split editing (split_editor.cpp).
// One page-break handle: active while dragged, else hovered or idle.
void app_paint_split_handle(App *app, const SDL_FRect &rect, bool active, bool hovered);
// Index of the page-break handle under (x, y) in the page strip starting at
// pane_x, pane_width wide, where the last frame drew it; -1 for none.
int64_t editor_split_at(const App *app, float x, float y, float pane_x, float pane_width);
// The left button's page-break gestures in the preview, at the pointer
// position: the press starts a drag on the handle under it, motion follows it,
// and the release moves the break there (manual split hint, rebuilt layout,
// status) and ends the drag.
void app_split_press(App *app);
void app_split_motion(App *app);
void app_split_release(App *app);
// Index of the page-break handle under the pointer, where the last frame drew
// it; -1 for none.
int64_t app_split_handle_under_pointer(const App *app);

// Toolbar (toolbar.cpp).
void app_draw_toolbar(App *app, float output_width);
// The action of the button under (x, y) as drawn now, edges included
// (TOOLBAR_MORE for the overflow button); 0 for none.
int32_t app_toolbar_action_at(const App *app, float x, float y);
// How many of toolbar_items, from the first, show in an output this wide;
// the rest fold into the overflow button.
size_t app_toolbar_shown_count(float output_width);
SDL_FRect app_toolbar_overflow_rect(float output_width);
// The left edge of the button that stands for `action`: its own, or the overflow button's when it is folded.
float app_toolbar_button_x(float output_width, int32_t action);
// The colour of the icon of `action`: blue while switched on, else dark or light grey as it is available.
SDL_Color app_toolbar_icon_colour(const App *app, int32_t action);
// Draws the icon of `action` in the colour set, for a button whose top left corner is (x, top).
void app_toolbar_draw_icon(App *app, int32_t action, float x, float top);
// What the button of `action` says it does, in the interface language.
void app_toolbar_command_tooltip(const App *app, int32_t action, char *text, size_t size);
// "Margin 8 %" in the interface language.
void app_toolbar_margin_text(const App *app, char *text, size_t size);

// The menu of the folded toolbar commands (toolbar_menu.cpp). Like the paper
// menu, it takes the keys and clicks while it shows.
void app_open_toolbar_menu(App *app);
void app_close_toolbar_menu(App *app);
void app_toolbar_menu_input(App *app, const SDL_Event *event);
void app_draw_toolbar_menu(App *app, float output_width);
// The menu's rows are the folded commands, in toolbar order; -1 beyond them.
int32_t app_toolbar_menu_row_count(float output_width);
int32_t app_toolbar_menu_action(float output_width, int32_t row);
SDL_FRect app_toolbar_menu_rect(App *app, float output_width);
SDL_FRect app_toolbar_menu_row_rect(const SDL_FRect &menu, int32_t row);

// Frame (render.cpp).
void app_render(App *app);
// A frame for while the workspace cannot change (an export runs): the
// workspace is drawn once into `*snapshot` (made, or made again when the
// output's size has changed; the caller destroys it) and every frame after
// that only redraws the status bar over it.
void app_render_over_snapshot(App *app, SDL_Texture **snapshot);
// Whether the pointer is on the drawn pane divider of an output this size.
bool app_divider_hovered(const App *app, float output_width, float output_height);
void draw_dashed_rect(SDL_Renderer *renderer, const SDL_FRect *rect, float dash, float gap);
void draw_set_colour(SDL_Renderer *renderer, SDL_Color colour);
void draw_fill_rect(SDL_Renderer *renderer, SDL_Color colour, const SDL_FRect &rect);
void draw_outline_rect(SDL_Renderer *renderer, SDL_Color colour, const SDL_FRect &rect);
// Whether a point hits a drawn rectangle, edges included.
inline bool draw_rect_contains(const SDL_FRect &rect, float x, float y) {
    const SDL_FPoint point{x, y};
    return SDL_PointInRectFloat(&point, &rect);
}

// Smooth shapes (shapes.cpp), in the renderer's draw colour: edges fade out
// over one device pixel at every display scale. Strokes are one logical unit wide.
void draw_line(SDL_Renderer *renderer, float x1, float y1, float x2, float y2);
void draw_circle(SDL_Renderer *renderer, float cx, float cy, float radius);
void draw_disc(SDL_Renderer *renderer, float cx, float cy, float radius);
void draw_convex_fill(SDL_Renderer *renderer, std::span<const SDL_FPoint> points);

// The "replace?" panel (replace_panel.cpp): asks before an export replaces a
// file the save dialog did not name. Cancel and Escape leave everything as
// it was.
void app_open_replace_panel(App *app, const char *destination);
// What the user answered, if anything.
enum app_replace_choice : int32_t {
    APP_REPLACE_UNANSWERED = 0,
    APP_REPLACE_CHOSEN = 1,
    APP_REPLACE_DECLINED = 2,
};
// Takes the panel's input. Replace and Cancel close it; on Replace the
// destination is copied to `destination` for the loop to export to, on
// Cancel the status says so.
app_replace_choice app_replace_panel_input(App *app, const SDL_Event *event,
                                           char (&destination)[APP_PATH_SIZE]);
void app_draw_replace_panel(App *app, float output_width, float output_height);
SDL_FRect app_replace_panel_rect(float output_width, float output_height);
SDL_FRect app_replace_panel_button_rect(const SDL_FRect &panel, bool replace);
// Exports to a destination whose replacement the user has agreed to (export_print.cpp).
void app_export_replacing(App *app, const char *destination);

// The import's report of skipped files, as the status line shows it (import_report_view.cpp).
// Whether the pointer rests on the status line while other skipped files are listed.
bool app_import_report_hovered(const App *app, float output_height);
// The other skipped files with their reasons, above the status line, while it is hovered.
void app_draw_import_report(App *app, float output_width, float output_height);

// The image under the pointer in the page strip (image_controls.cpp): which
// it is, where its slice on the pointer's page lies on screen, and the row of
// the image under the pointer. False over anything else, a page-break handle included.
struct app_strip_image_hit {
    size_t image;
    float top;     // of the slice
    float bottom;  // of the slice
    float page_x;
    float page_width;
    double source_row;
};
bool app_strip_image_hit_now(const App *app, app_strip_image_hit *out_hit);

// Dragging an image in the page strip to another place in the order
// (image_drag.cpp). A press on an image arms it; once the pointer has moved a
// few units it is a drag, with a marker where the image would go; the release
// moves it there as one undoable edit. A press and release without the move is a click.
void app_image_drag_press(App *app);
// Follows the pointer; true while a drag is under way.
bool app_image_drag_motion(App *app);
// Ends the drag; true when there was one (the release is then no click).
bool app_image_drag_release(App *app);
// Escape: the drag ends and nothing moves.
bool app_image_drag_cancel(App *app);
// The place in the order the dragged image would take now: the index of the
// image it would go before (the image count for the end); -1 when no drag is under way.
int64_t app_image_drag_slot(const App *app);
void app_draw_image_drag_marker(App *app);

// The control on the image under the pointer (image_controls.cpp).
// The buttons of the control on the image under the pointer, left to right.
enum app_image_control : int32_t {
    APP_IMAGE_CONTROL_UP = 0,
    APP_IMAGE_CONTROL_DOWN = 1,
    APP_IMAGE_CONTROL_REMOVE = 2,
    APP_IMAGE_CONTROL_COUNT = 3,
};
struct app_image_controls {
    int64_t image;  // the image they act on; -1 when none shows
    SDL_FRect buttons[APP_IMAGE_CONTROL_COUNT];
    bool enabled[APP_IMAGE_CONTROL_COUNT];
};
// The control as the frame draws it now; false (image -1) when none shows.
bool app_image_controls_now(const App *app, app_image_controls *out_controls);
// The button under (x, y), or -1.
int32_t app_image_control_hovered(const app_image_controls &controls, float x, float y);
// Acts on a release over a button; true when the release was on the control.
bool app_image_control_click(App *app);
// Draws the control, with the hovered button's tooltip, over the page strip.
void app_draw_image_controls(App *app);
// Index of the image under the pointer in the page strip; -1 for none.
int64_t app_image_under_pointer(const App *app);

// The slices of the page strip where the last frame drew them (crop_editor.cpp).
struct app_strip_piece {
    size_t image;
    SDL_FRect rect;  // on screen, the image's kept columns across the page's width
    uint32_t source_y;
    uint32_t source_rows;
};
// Calls `visit` with `context` for every slice of every page, top down.
void app_strip_pieces_visit(const App *app, void (*visit)(void *context, const app_strip_piece &piece),
                            void *context);
// The columns of image `image` its crop keeps: the first and how many.
void app_kept_columns(const App *app, size_t image, uint32_t *out_first, uint32_t *out_count);

// Crop handles on the edges of the selected image (crop_editor.cpp). A drag
// crops live as the pointer moves, in the image's own pixels at any zoom;
// the release makes it one undoable edit, Escape puts the crop back.
enum app_crop_edge : int32_t {
    APP_CROP_LEFT = 0,
    APP_CROP_TOP = 1,
    APP_CROP_RIGHT = 2,
    APP_CROP_BOTTOM = 3,
};
// The edge whose handle is under the pointer, or -1.
int32_t app_crop_handle_under_pointer(const App *app);
// A left press: true when it took a handle.
bool app_crop_press(App *app);
// Motion during a drag asks for a frame; the frame shows the crop at the
// pointer, so a burst of motion events re-lays the document out once.
void app_crop_motion(App *app);
void app_crop_show_drag(App *app);
// Ends a drag; true when there was one (the release is then no click).
bool app_crop_release(App *app);
bool app_crop_cancel(App *app);
// The resize cursor over a handle and while dragging one, the arrow elsewhere.
void app_crop_follow_cursor(App *app);
void app_crop_cursors_destroy(App *app);
// The button offering the selected image's crop to the other images of its
// size, with its label; false while it does not show.
bool app_crop_size_button_now(App *app, SDL_FRect *out_rect, char *label, size_t label_size);
// Acts on a release over that button; true when the release was on it.
bool app_crop_size_button_click(App *app);
// Handles and the button over the selected image, in the page strip.
void app_draw_crop_handles(App *app);

// Blacked-out rectangles drawn on images in the page strip
// (black_out_editor.cpp): Shift and a drag on an image draws one, released
// it is blacked out as one undoable edit; the one under the pointer shows a
// button that removes it, as Delete does.
struct app_black_out_hover {
    size_t image;
    size_t area;
    SDL_FRect remove;  // its remove button on screen
};
// The rectangle under the pointer, the last drawn of those there; false for none.
bool app_black_out_under_pointer(const App *app, app_black_out_hover *out_hover);
// A left press: with Shift on an image it starts a rectangle; true then.
bool app_black_out_press(App *app);
void app_black_out_motion(App *app);
// Ends a rectangle; true when one was drawn (the release is then no click).
bool app_black_out_release(App *app);
bool app_black_out_cancel(App *app);
// A release on the remove button of the rectangle under the pointer removes it; true then.
bool app_black_out_remove_click(App *app);
// Delete over a rectangle removes it; true then.
bool app_black_out_delete_hovered(App *app);
// The rectangle being drawn, and the remove button of the one under the pointer.
void app_draw_black_out_editor(App *app);

// Display density (display_scale.cpp). Everything above draws and hit-tests in
// logical units; only these turn them into device pixels.
// The window's display scale, kept within the range the interface supports; 1 without a window.
float app_window_display_scale(SDL_Window *window);
// Makes `scale` the record's display scale: renderer scale, text rasterised anew, a frame requested.
void app_set_display_scale(App *app, float scale);
// Takes the display scale the window has now, after start-up or a move to another screen.
void app_follow_display_scale(App *app);
// Applies the display scale to whatever target drawing is about to go to.
void app_begin_scaled_drawing(const App *app);
// Window coordinates per logical unit for a window about to be made on the primary display.
float app_primary_display_units_per_logical(void);
// The render output's size in logical units; false without a renderer.
bool app_output_size(const App *app, float *out_width, float *out_height);
// The logical position nearest to `logical` that falls on a device pixel.
float app_snap_to_device_pixel(const App *app, float logical);
