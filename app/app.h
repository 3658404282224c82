// The application's chief header: the application record, the job records
// that travel with the custom events, and every app_ operation.
#pragma once

#include <SDL3/SDL.h>
#include <SDL3_ttf/SDL_ttf.h>

#include "export/destination.h"
#include "export/export_pipeline.h"
#include "import_bands.h"
#include "kestro.h"

inline constexpr int APP_TEXT_CACHE_SLOTS = 96;
// Copies of the interface font kept at the sizes texts were last drawn in.
inline constexpr int APP_TEXT_FONT_SLOTS = 6;
inline constexpr size_t APP_STATUS_TEXT_SIZE = 256;
inline constexpr size_t APP_PATH_SIZE = 4096;
inline constexpr size_t APP_SKIP_LIST_SIZE = 2048;

// Fixed interface metrics, in logical units (render output pixels at 1x).
inline constexpr float APP_TOOLBAR_HEIGHT = 58.0f;
inline constexpr float APP_STATUS_BAR_HEIGHT = 22.0f;

// The `state` of every record that travels with a custom event.
enum app_job_state : int {
    APP_JOB_RUNNING = 0,
    APP_JOB_POSTED = 1,
    APP_JOB_UNPOSTED = 2,
    APP_JOB_CONSUMED = 3,
};

// The `help` of an import job: whether a free decoder is asked to help its
// decode thread, and whether it came.
enum app_import_help : int {
    APP_IMPORT_HELP_NONE = 0,
    APP_IMPORT_HELP_WANTED = 1,
    APP_IMPORT_HELP_GIVEN = 2,
};

// An owned list of paths; a non-null `error` means its producer failed.
struct path_batch {
    char **items;
    uint64_t count;
    uint64_t capacity;
    char *error;
};

enum app_dialog_outcome : int32_t {
    APP_DIALOG_CHOSEN = 1,
    APP_DIALOG_CANCELLED = 2,
    APP_DIALOG_FAILED = 3,
    APP_DIALOG_UNAVAILABLE = 4,  // the system has no file chooser to show
};

// Handed to an SDL file dialog as its user pointer.
struct app_file_dialog_result {
    uint32_t event_type;
    SDL_AtomicInt state;
    int32_t result;
    path_batch paths;
    char *save_path;
};

struct app_import_intake;

// The largest image, in pixels, that decodes while another one waits to be
// committed: a tall screenshot, far from a long capture.
inline constexpr uint64_t APP_IMPORT_AHEAD_PIXELS = uint64_t{1} << 24;
// Files of a batch in flight at once: the oldest, whose bands the main thread
// takes, and up to two more that decode, or wait decoded, behind it, so that
// at most two images of at most APP_IMPORT_AHEAD_PIXELS wait decoded.
inline constexpr size_t APP_IMPORT_WINDOW = 3;

// One image being decoded on its decode thread.
struct app_import_job {
    SDL_Thread *thread;  // null once the decoder has returned and been joined
    bool oldest;         // the next to be committed, told so
    uint32_t event_type;
    uint64_t generation;
    SDL_AtomicInt canceled;
    SDL_AtomicInt state;
    char *path;
    kestro_image_info info;
    SDL_Surface *surface;
    kestro_status status;
    kestro_source_identity identity;
    // A long PNG arrives in bands through `bands` instead of as `surface`:
    // bands at most `band_rows` high that never cross a multiple of
    // `span_rows` (the renderer's largest texture). `streamed` says the decode
    // went that way; `intake` is the main thread's side of it.
    app_band_queue *bands;
    uint32_t band_rows;
    uint32_t span_rows;
    bool streamed;
    app_import_intake *intake;
    // Signalled when the job becomes the oldest in flight, the next to be
    // committed (and when it is canceled): an image too large to wait decoded
    // behind another one starts only then.
    SDL_Semaphore *turn;
    uint64_t ahead_pixel_limit;
    // A streamed image's row fingerprints, one a row, filled band by band on
    // the decode thread; null when they could not be allocated.
    kestro_row_print *prints;
    // A streamed image's cut profile, taken band by band on the decode
    // thread; an image it could not be taken for is cut without it.
    // `band_refused` when a band did not fit the image.
    kestro_cut_profile_scan profile;
    bool band_refused;
    // The format the strips keep, and whether the decode thread converts the
    // bands to it, into the strip itself when the main thread offers it one
    // (otherwise the main thread converts them, as it uploads them).
    SDL_PixelFormat strip_format;
    bool convert_bands;
    // Wanted by the main thread when a decoder is free and no file is left
    // for it; the decode thread then starts `helper`, which takes over its
    // bands' prints, profile and conversion through `handoff`, and joins it
    // before it returns.
    SDL_AtomicInt help;
    SDL_Thread *helper;
    app_band_queue *handoff;
};

// The one update check of a run, made by start-up and filled on the update
// thread.
struct app_update_job {
    uint32_t event_type;
    SDL_AtomicInt state;
    char current_version[KESTRO_UPDATE_VERSION_SIZE];
    char platform[16];
    char architecture[16];
    kestro_update_result result;
    kestro_status status;
    uint32_t http_status;  // 0 when no answer came
};

// One full-width strip of a source image on the GPU.
struct app_tile {
    SDL_Texture *texture;
    uint32_t y;
    uint32_t height;
};

struct app_tile_set {
    char *path;
    app_tile *tiles;
    size_t tile_count;
    uint32_t width;
    uint32_t height;
    uint64_t id;  // stable across removals and moves: how the edit history names the image
    // Empty while the image is in the document; an image an edit took out
    // keeps its source's extras here, for the undo that brings it back.
    kestro_source_extras extras;
};

// The interface font at one size. Resizing a font drops every glyph it has
// loaded, so each size keeps a font of its own.
struct text_font {
    TTF_Font *font;  // null marks an empty slot
    float size;
};

struct text_cache_entry {
    char *text;  // null marks an empty slot
    SDL_Texture *texture;
    uint8_t r, g, b, a;
    float size;
    float width;
    float height;
};

// What the pointer lights up in a frame: the toolbar button under it (its
// action, 0 for none), the pane divider, the page-break handle (-1 for none),
// and the status line while it names a skipped file and lists the others.
struct app_pointer_hover {
    int32_t toolbar_action;
    bool divider;
    int64_t split_handle;
    bool skip_list;
    int64_t image;          // the image whose control shows, or -1
    int32_t image_control;  // the control's button under the pointer, or -1
    bool operator==(const app_pointer_hover &) const = default;
};

struct App {
    SDL_Window *window;
    SDL_Renderer *renderer;
    kestro_document *document;
    kestro_layout layout;
    kestro_layout_options layout_options;
    app_tile_set *tile_sets;
    uint64_t tile_set_count;
    uint64_t tile_set_capacity;
    kestro_import_queue drop_queue;
    bool drop_rejected;
    path_batch import_paths;
    uint64_t import_next;
    uint64_t import_imported;
    uint64_t import_skipped;
    uint64_t import_generation;
    bool dialog_open;
    app_file_dialog_result *dialog;
    bool quit_pending;
    bool settings_ready;
    bool running;
    uint32_t dialog_event;
    uint32_t import_event;
    uint32_t export_event;
    uint32_t update_event;
    // Posted with every band a decoder hands over: it wakes the loop to take
    // the band, and asks for no frame.
    uint32_t band_event;
    SDL_Thread *update_thread;
    app_update_job *update_check;
    bool http_ready;
    bool about_open;
    kestro_locale locale;
    int32_t language_setting;
    bool language_picker_open;
    int32_t language_picker_highlight;
    bool ttf_ready;
    TTF_Font *ui_font;
    text_cache_entry text_cache[APP_TEXT_CACHE_SLOTS];
    uint64_t text_cache_cursor;
    text_font text_fonts[APP_TEXT_FONT_SLOTS];
    uint64_t text_font_cursor;
    float preview_scroll;
    float editor_scroll;
    float preview_scale;
    float divider_ratio;
    int32_t window_width;
    int32_t window_height;
    int32_t window_x;
    int32_t window_y;
    bool window_has_position;
    float margin;
    float pointer_x;
    float pointer_y;
    float split_drag_start_y;
    float split_drag_y;
    int64_t split_drag_index;
    bool divider_dragging;
    uint64_t columns;
    bool import_busy;
    bool layout_ready;
    uint64_t export_columns;
    float export_margin;
    int32_t export_page_numbers;
    char export_path[APP_PATH_SIZE];
    int32_t page_numbers;
    char status_text[APP_STATUS_TEXT_SIZE];
    // While an export or print file is written: sheets written and the sheet count; 0 of 0 otherwise.
    uint64_t export_sheets_done;
    uint64_t export_sheet_count;
    // Whether the loop's next turn draws (redraw.cpp).
    bool frame_requested;
    app_pointer_hover frame_hover;  // as the last frame drawn showed it
    // Whether frames wait for the display's refresh when no import runs, and whether they do now.
    bool vsync_at_rest;
    bool vsync_now;
    // An export whose name gained ".pdf" names a file that the save dialog
    // never asked about: it waits here for the answer of the "replace?" panel.
    bool replace_panel_open;
    char replace_path[APP_PATH_SIZE];
    // The first file the import batch skipped and why, in the user's words;
    // empty when none was. The others follow in the list, one a line.
    char import_skip_note[APP_STATUS_TEXT_SIZE];
    char import_skip_list[APP_SKIP_LIST_SIZE];
    // Exports carry a recognised, invisible text layer (when the language data is installed).
    bool searchable_text;
    // Undo and redo (edit_history.cpp). An edit under way keeps the state from
    // before it until it is committed; tile sets an edit took out of the
    // document wait in the graveyard while a history step can bring them back.
    kestro_history history;
    kestro_history_state edit_before;
    bool edit_pending;
    uint64_t next_source_id;
    app_tile_set *graveyard;
    uint64_t graveyard_count;
    uint64_t graveyard_capacity;
    uint32_t paper;  // a kestro_paper: the sheets, the layout's pages, export and print
    // Whether the user chose the paper (here or in an earlier run); until then
    // it is the locale's, and the settings leave it out so that it stays so.
    bool paper_chosen;
    // The paper menu under the paper button, and its row the keys move.
    bool paper_menu_open;
    int32_t paper_menu_highlight;
    // Whether consecutive screenshots that overlap show the shared rows once.
    bool merge_overlaps;
    // Device pixels per logical unit (display_scale.cpp); 1 on a 1x screen.
    float display_scale;
    // The batch's files in flight, oldest first; results are committed in
    // batch order. At most import_decoders (1 or 2) of them decode at once,
    // and the next file starts as soon as a decoder is free. An image of more
    // than import_ahead_pixels pixels waits to decode until its job is the
    // oldest, so two large images are never held at once. Jobs from before a
    // Clear stay at the front, canceled, until their decoders return.
    app_import_job *import_jobs[APP_IMPORT_WINDOW];
    size_t import_job_count;
    uint32_t import_decoders;
    uint64_t import_ahead_pixels;
    // The import's progress as the window shows it, and when it last moved
    // (SDL ticks): within an image it moves at most every few frames.
    uint32_t import_percent_shown;
    uint64_t import_progress_shown_at;
    // The pixel format the renderer keeps strips in, asked once a batch.
    SDL_PixelFormat import_strip_format;
};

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
};

struct toolbar_item {
    int32_t action;
    float x;  // left edge of the 34 x 40 button
};

inline constexpr size_t TOOLBAR_ITEM_COUNT = 16;
extern const toolbar_item toolbar_items[TOOLBAR_ITEM_COUNT];

// Start-up and shutdown (startup.cpp).
void app_init_record(App *app);
bool app_register_events(App *app);
kestro_locale app_system_locale(void);
TTF_Font *app_open_ui_font(void);
void app_apply_window_geometry(App *app);
void app_destroy(App *app);
// Runs the whole program for the given command line; `main` only calls this.
int app_main(int argc, char **argv);

// The window icon (window_icon.cpp).
// Gives the window the application icon; false when it cannot (the window works without it).
bool app_set_window_icon(SDL_Window *window);

// Event loop, routing and commands (event_loop.cpp).
void app_set_status(App *app, const char *text);
void app_set_status_text(App *app, kestro_text_id id);
bool toolbar_action_enabled(const App *app, uint32_t action);
void app_run_toolbar_action(App *app, int32_t action);
void app_open_dialog(App *app);
void SDLCALL app_dialog_callback(void *userdata, const char *const *filelist, int filter);
// Pushes the custom event of type `type` that carries a job record in data1;
// false when the queue refused it. Safe on any thread.
bool app_push_job_event(uint32_t type, void *record);
// A worker thread's last step: posts its job and records in `state` whether
// that worked. Storing after the push is safe only because the main thread
// joins the worker before it reads the job. True when the event went out.
bool app_post_worker_result(uint32_t type, void *job, SDL_AtomicInt *state);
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
bool app_output_size(const App *app, float *out_width, float *out_height);

// Redrawing (redraw.cpp). The loop draws only when the picture can have
// changed, and otherwise waits for the next event.
// Marks the picture as changed, so the loop's next turn draws it.
void app_request_frame(App *app);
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

// Modal panels (panels.cpp).
void app_open_language_picker(App *app);
void app_select_language(App *app, int32_t row);
void app_language_picker_input(App *app, const SDL_Event *event);
void app_about_input(App *app, const SDL_Event *event);
SDL_FRect app_language_picker_rect(float output_width, float output_height);
SDL_FRect app_language_picker_row_rect(const SDL_FRect &panel, int32_t row);
SDL_FRect app_about_rect(float output_width, float output_height);
void app_draw_drop_overlay(App *app, float output_width, float output_height);
void app_draw_about_panel(App *app, float output_width, float output_height);
void app_draw_language_picker(App *app, float output_width, float output_height);

// Settings file (settings_store.cpp).
void app_load_settings(App *app);
void app_save_settings(App *app);

// Searchable exports (searchable_text.cpp).
// True when the interface language's recognition data is installed; else
// false, with the package to install in `package` (may be null).
bool app_searchable_text_available(const App *app, char *package, size_t package_size);
// Turns the searchable text layer of exports on or off and saves the choice.
void app_toggle_searchable_text(App *app);
// Whether the next export recognises text: chosen and possible.
bool app_searchable_text_on(const App *app);

// Interface language (locale.cpp).
void app_apply_locale(App *app, kestro_locale locale);
// The paper a locale's LC_PAPER names ("" for the environment's): US Letter
// for the sizes glibc gives en_US or en_CA, A4 otherwise and wherever the
// system has no such category.
uint32_t app_paper_for_locale(const char *name);
uint32_t app_system_paper(void);
// Lays the document out on `paper` (normalized): layout options and layout.
void app_set_paper(App *app, uint32_t paper);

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

// Text cache (text_cache.cpp).
text_cache_entry *app_text_cache_get(App *app, const char *text, uint8_t r, uint8_t g, uint8_t b, float size);
void app_draw_text_sized(App *app, const char *text, uint8_t r, uint8_t g, uint8_t b, float x, float y,
                         float size);
void app_text_cache_flush(App *app);
float app_text_width(App *app, const char *text, float size);
float app_text_height(App *app, const char *text, float size);

// Decoding (decode.cpp).
kestro_status app_decode_image(const char *path, kestro_image_info *out_info, SDL_Surface **out_surface);
// For KESTRO_STATUS_OVER_MEMORY_BUDGET: the memory an image of this size
// needs to decode and what the budget allows now, in MB (rounded up, down).
void app_image_memory_figures(const kestro_image_info *info, uint64_t *out_needed_mb,
                              uint64_t *out_available_mb);
// The same, reading the file once: stops with status 12 soon after `cancel`
// (may be null) becomes non-zero, and fills `out_identity` (may be null) with
// what the file was as it was read. Over the memory budget (status 17),
// `out_info` still gives the size the header claims.
kestro_status app_decode_source(const char *path, const SDL_AtomicInt *cancel, kestro_image_info *out_info,
                                SDL_Surface **out_surface, kestro_source_identity *out_identity);
// The probe, the size limits, the memory budget and the extent check that
// app_decode_source applies to a file's bytes before any decoder starts;
// `out_info` is zeroed unless the image passes.
kestro_status app_check_image_bytes(const struct app_source_bytes *bytes, kestro_image_info *out_info);
// Decodes bytes that app_check_image_bytes passed as `checked`, as
// app_decode_source would; stops with status 12 soon after `cancel` (may be
// null) becomes non-zero.
kestro_status app_decode_checked_bytes(const struct app_source_bytes *bytes, const kestro_image_info *checked,
                                       const SDL_AtomicInt *cancel, SDL_Surface **out_surface);

// Memory (large_pages.cpp): SDL's allocations of 2 MiB and more go on the
// system's transparent large pages where it has them. False when SDL refused.
bool app_use_large_pages(void);

// Path batches (path_batch.cpp).
bool path_batch_append(path_batch *batch, const char *path);
void path_batch_destroy(path_batch *batch);

// Import pipeline (import.cpp).
void app_complete_drop_batch(App *app);
void app_import_batch(App *app, const path_batch *batch);
void app_start_next_import(App *app);
int SDLCALL app_import_thread_main(void *job);
// Joins a returned decoder and commits, in batch order, what can be committed.
void app_handle_import_event(App *app, app_import_job *job);
// A job in flight whose decoder returned without posting its event; null when none.
app_import_job *app_lost_import_result(const App *app);
kestro_status app_commit_decoded_image(App *app, const char *path, const kestro_image_info *info,
                                       const SDL_Surface *surface);
void app_destroy_texture_tiles(app_tile *tiles, size_t count);
void app_destroy_tile_sets(App *app);
void app_import_job_destroy(app_import_job *job);
// Takes the bands the decode thread has handed over since the last turn and
// uploads them; called every turn of the loop.
void app_take_decoded_bands(App *app);
// Stops the job at its next band: sets its canceled flag and wakes its decoder.
void app_cancel_import_job(app_import_job *job);
// The same for every job in flight.
void app_cancel_import_jobs(App *app);
// Cancels every job in flight, waits for their threads and frees them.
void app_stop_import_jobs(App *app);
// How far the batch is, in percent: the images finished before the current
// one, and the share of the current one's rows already taken in bands.
uint32_t app_import_percent(const App *app);
// The image of the current import that arrives in bands, as far as it has
// arrived: its strips in row order (those made so far), its size and the
// rows uploaded into them. False when no image is on its way in bands.
struct app_streamed_image {
    const app_tile *tiles;
    size_t tile_count;
    uint32_t width;
    uint32_t height;
    uint32_t rows_taken;
};
bool app_import_streamed_image(const App *app, app_streamed_image *out);
// How many files the import decodes at once: one a core, at most two.
uint32_t app_import_decoder_count(void);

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

// Layout (layout_rebuild.cpp).
void app_rebuild_layout(App *app);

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

// Preview navigation (preview_nav.cpp).
bool app_adjust_preview_scale(App *app, int32_t direction);
// Back to zoom 1, re-anchored like a zoom step; false when it already was.
bool app_reset_preview_scale(App *app);
bool app_divider_grab(App *app, float output_width, float output_height);
void app_divider_move(App *app);
void app_wheel_scroll(App *app, const SDL_MouseWheelEvent *wheel);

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

// Merging overlapping screenshots (overlap_merge.cpp).
// Fingerprints the rows of a just-imported image for later overlap searches.
void app_fingerprint_rows(App *app, size_t source_index, const SDL_Surface *surface);
// Sets every source's shown rows for the current toggle; returns the joins made.
size_t app_merge_overlaps(App *app);
void app_toggle_merge_overlaps(App *app);

// Toolbar (toolbar.cpp).
void app_draw_toolbar(App *app, float output_width);
// The button under (x, y), edges included; null for none.
const toolbar_item *app_toolbar_item_at(float x, float y);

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
void draw_circle(SDL_Renderer *renderer, int32_t cx, int32_t cy, int32_t radius);
// Whether a point hits a drawn rectangle, edges included.
inline bool draw_rect_contains(const SDL_FRect &rect, float x, float y) {
    const SDL_FPoint point{x, y};
    return SDL_PointInRectFloat(&point, &rect);
}

// Signals (signals.cpp). After SDL_Init: SIGHUP and SIGQUIT end the run as
// SIGTERM does, with its clean-up, unless they are ignored already.
void app_forward_hangup_signals(void);

// The "replace?" panel (replace_panel.cpp): asks before an export replaces a
// file the save dialog did not name. Replace exports to `replace_path`;
// Cancel and Escape leave everything as it was.
void app_open_replace_panel(App *app, const char *destination);
void app_replace_panel_input(App *app, const SDL_Event *event);
void app_draw_replace_panel(App *app, float output_width, float output_height);
SDL_FRect app_replace_panel_rect(float output_width, float output_height);
SDL_FRect app_replace_panel_button_rect(const SDL_FRect &panel, bool replace);
// Exports to a destination whose replacement the user has agreed to (export_print.cpp).
void app_export_replacing(App *app, const char *destination);

// Why an import skipped files (import_report.cpp): reset when a batch starts,
// the first skip kept with its reason, appended to the batch's summary.
void app_import_report_reset(App *app);
void app_import_report_skip(App *app, const char *path, kestro_status status);
void app_import_report_append(const App *app, char *text, size_t size);
// Whether the pointer rests on the status line while other skipped files are listed.
bool app_import_report_hovered(const App *app, float output_height);
// The other skipped files with their reasons, above the status line, while it is hovered.
void app_draw_import_report(App *app, float output_width, float output_height);
// Undo and redo (edit_history.cpp).
// The record of the settings that are document edits, as the window holds them now.
kestro_edit_settings app_edit_settings(const App *app);
void app_apply_edit_settings(App *app, const kestro_edit_settings &settings);
// Brackets one edit: begin keeps the state before it, commit records it in
// the history when something changed. A begin while another edit is pending
// commits that one first.
void app_edit_begin(App *app);
void app_edit_commit(App *app, uint32_t edit);
// Undoes or redoes one edit and says so in the status; false when there is
// nothing to undo or redo, or the window is busy.
bool app_undo(App *app);
bool app_redo(App *app);
// Releases the history and the graveyard's textures.
void app_history_destroy(App *app);
// Move tile sets out of the document into the graveyard (all of them, or the
// one at `index`); false, with nothing moved, when the graveyard cannot grow.
bool app_bury_tile_sets(App *app);
bool app_bury_tile_set(App *app, size_t index);

// The order of images (image_order.cpp).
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
// Takes image `index` out of the document, as one undoable edit.
bool app_remove_image(App *app, size_t index);
// Moves image `index` one place earlier (direction < 0) or later, as one undoable edit.
bool app_move_image(App *app, size_t index, int32_t direction);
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
// Window coordinates per logical unit: the scale on X11, 1 where the window system counts in points.
float app_window_units_per_logical(const App *app);
// The same for a window about to be made on the primary display.
float app_primary_display_units_per_logical(void);
int app_logical_to_window_units(const App *app, int logical);
int app_window_units_to_logical(const App *app, int window_units);
// The logical position nearest to `logical` that falls on a device pixel.
float app_snap_to_device_pixel(const App *app, float logical);
