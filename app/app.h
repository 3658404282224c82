// The application record: the state of the window's application, one
// record that every room of app/ above the export room reads, and the job
// records that travel with its custom events. The operations are declared
// in the rooms' own headers (workspace.h, edit.h, import.h, window.h).
//
// Index of the record's parts; each is written only by the room that owns
// it, and read by the rooms above it:
//   app->view        app_view_state        app/window/      the window, loop, dialogs, panels, pointer, text
//   cache app->workspace   app_workspace_state   app/workspace/   the document, layout, tile sets, settings,
//   status app->edit        app_edit_state        app/edit/        the undo history and the graveyard
//   app->import      app_import_state      app/import/      the batch, its jobs, the drop, the report
//   app->text        app_text_state        app/text/        the words read in each image, find
#pragma once

#include <SDL3/SDL.h>
#include <SDL3_ttf/SDL_ttf.h>

#include "kestro.h"
#include "platform.h"

struct app_band_queue;

inline constexpr int APP_TEXT_CACHE_SLOTS = 96;
// Copies of the interface font kept at the sizes texts were last drawn in.
inline constexpr int APP_TEXT_FONT_SLOTS = 6;
inline constexpr size_t APP_STATUS_TEXT_SIZE = 256;
inline constexpr size_t APP_SKIP_LIST_SIZE = 2048;

// Fixed interface metrics, in logical units (render output pixels at 1x).
inline constexpr float APP_TOOLBAR_HEIGHT = 58.0f;
// The status bar: a line of text, and beneath it a line of its own for the
// progress of an import or export.
inline constexpr float APP_STATUS_TEXT_LINE = 24.0f;
inline constexpr float APP_STATUS_PROGRESS_LINE = 4.0f;
inline constexpr float APP_STATUS_BAR_HEIGHT = APP_STATUS_TEXT_LINE + APP_STATUS_PROGRESS_LINE;

// The `help` of an import job: whether a free decoder is asked to help its
// decode thread, and whether it came.
enum app_import_help : int {
    APP_IMPORT_HELP_NONE = 0,
    APP_IMPORT_HELP_WANTED = 1,
    APP_IMPORT_HELP_GIVEN = 2,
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

// One tile of a source image on the GPU: a strip of rows, the full width
// of the image unless the image is wider than the largest texture, when
// each strip is split into columns. Tiles lie strip by strip, each strip's
// columns from the left.
struct app_tile {
    SDL_Texture *texture;
    uint32_t y;
    uint32_t height;
    uint32_t x;
    uint32_t width;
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
    // The tiles and the source's cut profile were made from the pixels with
    // their lightness inverted, as light paper prints a dark image.
    bool light = false;
    // The strips were being filled with the other print when this record
    // was taken: some hold one, some the other, until they are filled again.
    bool light_partial = false;
    // Its file could not give the pixels again (changed or gone): the tiles
    // stay as they are and no further attempt is made.
    bool light_failed = false;
};

struct app_light_paper_job;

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
    int64_t image;            // the image whose control shows, or -1
    int32_t image_control;    // the control's button under the pointer, or -1
    int32_t crop_handle;      // the crop handle under the pointer (an app_crop_edge), or -1
    int64_t black_out_image;  // the image of the blacked-out rectangle under the pointer, or -1
    int64_t black_out_area;   // that rectangle, or -1
    bool black_out_remove;    // the pointer is on that rectangle's remove button
    bool crop_size_button;    // the pointer is on the button that crops the images of one size alike
    bool operator==(const app_pointer_hover &) const = default;
};

// The import room's part of the record (app/import/): the files dropped so
// far, the batch, its jobs in flight and its report.
struct app_import_state {
    // Files dropped on the window, collected until the drop ends.
    kestro_import_queue drop_queue;
    bool drop_rejected;
    // The batch: its paths, the next to be decided, and how many were
    // imported and skipped. A Clear moves to the next generation, and results
    // of an older one are dropped.
    path_batch paths;
    uint64_t next;
    uint64_t imported;
    uint64_t skipped;
    uint64_t generation;
    bool busy;
    // The first file the batch skipped and why, in the user's words; empty
    // when none was. The others follow in the list, one a line.
    char skip_note[APP_STATUS_TEXT_SIZE];
    char skip_list[APP_SKIP_LIST_SIZE];
    // The batch's files in flight, oldest first; results are committed in
    // batch order. At most `decoders` (1 or 2) of them decode at once, and the
    // next file starts as soon as a decoder is free. An image of more than
    // `ahead_pixels` pixels waits to decode until its job is the oldest, so
    // two large images are never held at once. Jobs from before a Clear stay
    // at the front, canceled, until their decoders return.
    app_import_job *jobs[APP_IMPORT_WINDOW];
    size_t job_count;
    uint32_t decoders;
    uint64_t ahead_pixels;
    // The import's progress as the window shows it, and when it last moved
    // (SDL ticks): within an image it moves at most every few frames.
    uint32_t percent_shown;
    uint64_t progress_shown_at;
    // The pixel format the renderer keeps strips in, asked once a batch.
    SDL_PixelFormat strip_format;
    // While a batch brings the last session back: its images, batch index for
    // batch index ahead of any other files, each with the identity its file
    // must still have and the breaks it had, and where the panes stood.
    // Empty otherwise.
    kestro_session restore;
    // Where the batch's images go once they are in: before the image at
    // `insert_at` of those there were when it started (`batch_first`); the end
    // when that is past them.
    uint64_t insert_at;
    uint64_t batch_first;
};

// The workspace room's part of the record (app/workspace/): what the window
// shows and every room edits through the workspace's functions.
struct app_workspace_state {
    kestro_document *document;
    kestro_layout layout;
    kestro_layout_options layout_options;
    // The layout has pages to show.
    bool layout_ready;
    // Where the panes stand over the layout; each frame clamps them.
    float preview_scroll;
    float editor_scroll;
    // The images on the renderer, index for index with the document's sources.
    app_tile_set *tile_sets;
    uint64_t tile_set_count;
    uint64_t tile_set_capacity;
    uint64_t next_source_id;  // the id the next tile set takes
    // The document's settings, which the edit history restores.
    uint64_t columns;
    float margin;
    int32_t page_numbers;
    uint32_t paper;  // a kestro_paper: the sheets, the layout's pages, export and print
    // Whether the user chose the paper (here or in an earlier run); until then
    // it is the locale's, and the settings leave it out so that it stays so.
    bool paper_chosen;
    // Whether consecutive screenshots that overlap show the shared rows once.
    bool merge_overlaps;
    // Exports carry a recognised, invisible text layer (when the language data is installed).
    bool searchable_text;
    // The languages that text is read in: a kestro_ocr_choice, automatic unless the user chose one.
    int32_t ocr_choice;
    // Dark images are printed with their lightness inverted and their hues kept.
    bool light_paper;
    // The image whose pixels are read again to show it as light paper prints
    // it (or as it is again); null while every image shows as it should.
    app_light_paper_job *light_job;
    // Settings are written only once start-up has read them.
    bool settings_ready;
    char status_text[APP_STATUS_TEXT_SIZE];
    // Whether the loop's next turn draws.
    bool frame_requested;
    // Bumped by every layout rebuild: what depends on where the images lie looks again.
    uint64_t layout_generation;
};

// The edit room's part of the record (app/edit/): undo and redo. An edit
// under way keeps the state from before it until it is committed; tile sets
// an edit took out of the document wait in the graveyard while a history
// step can bring them back.
struct app_edit_state {
    kestro_history history;
    kestro_history_state before;
    bool pending;
    app_tile_set *graveyard;
    uint64_t graveyard_count;
    uint64_t graveyard_capacity;
};

// The window room's part of the record (app/window/): the window and its
// renderer, the loop and its events, dialogs, panels, the text cache, the
// update check, where the pointer is and what it drags, and how the panes
// and a running export look.
struct app_view_state {
    SDL_Window *window;
    SDL_Renderer *renderer;
    bool dialog_open;
    app_file_dialog_result *dialog;
    bool quit_pending;
    bool running;
    uint32_t dialog_event;
    uint32_t import_event;
    uint32_t export_event;
    uint32_t update_event;
    // Posted with every band a decoder hands over: it wakes the loop to take
    // the band, and asks for no frame.
    uint32_t band_event;
    // Posted when an image's pixels, read again for light paper, are ready:
    // it wakes the loop to upload them.
    uint32_t light_paper_event;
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
    float preview_scale;
    float divider_ratio;
    int32_t window_width;
    int32_t window_height;
    int32_t window_x;
    int32_t window_y;
    bool window_has_position;
    float pointer_x;
    float pointer_y;
    float split_drag_start_y;
    float split_drag_y;
    int64_t split_drag_index;
    bool divider_dragging;
    uint64_t export_columns;
    float export_margin;
    int32_t export_page_numbers;
    char export_path[APP_PATH_SIZE];
    // While an export or print file is written: sheets written and the sheet count; 0 of 0 otherwise.
    uint64_t export_sheets_done;
    uint64_t export_sheet_count;
    app_pointer_hover frame_hover;  // as the last frame drawn showed it
    // Whether frames wait for the display's refresh when no import runs, and whether they do now.
    bool vsync_at_rest;
    bool vsync_now;
    // An export whose name gained ".pdf" names a file that the save dialog
    // never asked about: it waits here for the answer of the "replace?" panel.
    bool replace_panel_open;
    char replace_path[APP_PATH_SIZE];
    // The paper menu under the paper button, and its row the keys move.
    bool paper_menu_open;
    int32_t paper_menu_highlight;
    // The menu of the toolbar's folded commands, and its row the keys move.
    bool toolbar_menu_open;
    int32_t toolbar_menu_highlight;
    // The languages menu of the searchable text button, and its row the keys move.
    bool ocr_menu_open;
    int32_t ocr_menu_highlight;
    // Device pixels per logical unit (display_scale.cpp); 1 on a 1x screen.
    float display_scale;
    // Keyboard focus (focus.cpp): where keys act (an app_pane), the pane it
    // goes back to when the toolbar loses it, the toolbar button it is on, and
    // whether its ring shows: only once keys moved it, until the next click.
    int32_t focus;
    int32_t focus_last_pane;
    int32_t focus_button;
    bool focus_ring_shown;
    // The image selected in the page strip, by its tile set's id (which moves
    // with it and is never reused); 0 for none.
    uint64_t selected_image_id;
    // The panel listing every key.
    bool shortcuts_open;
    // An image pressed in the page strip (-1 for none), where the press was,
    // and whether the pointer has since moved far enough to drag it.
    int64_t image_drag_index;
    float image_drag_start_y;
    bool image_drag_moving;
    // A crop handle of the selected image being dragged (crop_editor.cpp):
    // the image (-1 for none) and its edge (an app_crop_edge), where the press
    // was along the drag, the crop then and the rows or columns the edge hid
    // then, the source pixels one logical unit stands for, and the crop the
    // preview shows now.
    int64_t crop_drag_image;
    int32_t crop_drag_edge;
    float crop_drag_start;
    kestro_crop crop_drag_from;
    uint32_t crop_drag_hidden;
    double crop_drag_pixels_per_unit;
    kestro_crop crop_drag_now;
    // The resize cursors shown over the handles (across, up and down), made
    // when first needed, and which one shows (-1 for the default arrow).
    SDL_Cursor *crop_cursors[2];
    int32_t crop_cursor_shown;
    // Where the last frame drew the button that crops the images of one size alike; empty when it did not.
    SDL_FRect crop_size_button_drawn;
    // A rectangle being drawn to black out (black_out_editor.cpp): the image
    // (-1 for none), the corner pressed in its pixels and on screen, and
    // whether the pointer has since moved far enough to draw.
    int64_t black_out_drag_image;
    double black_out_from_column;
    double black_out_from_row;
    float black_out_start_x;
    float black_out_start_y;
    bool black_out_drawing;
    // The sheets pane's scroll across, while zoomed sheets are wider than it.
    float preview_scroll_x;
    // The scrollbar whose thumb is dragged (an app_scrollbar_kind, 0 for
    // none) and how far below (or right of) the thumb's start it was taken.
    int32_t scrollbar_drag;
    float scrollbar_grab;
    // The find bar over the preview (find_bar.cpp).
    bool find_bar_open;
};

struct app_text_job;

// The words read in one image, by its tile set's id (which follows it through
// moves, removal and undo), with the languages they were read in.
struct app_image_words {
    uint64_t image_id;
    char languages[32];
    kestro_source_words words;
};

// The text room's part of the record (app/text/): the words read so far,
// the one image being read in the background, and the find.
struct app_text_state {
    app_image_words *images;
    uint64_t image_count;
    uint64_t image_capacity;
    // Bumped whenever words are added or dropped, so that finds are looked for again.
    uint64_t words_generation;
    app_text_job *job;  // null when nothing is being read
    // A find wants the text, so it is read even with searchable text off.
    bool wanted_for_find;
    // The reading's progress as the status shows it; UINT32_MAX when it shows none.
    uint32_t percent_shown;
    // The find: its query (UTF-8), its matches in document order and the one
    // shown (SIZE_MAX for none), and what they were looked for in.
    char find_query[256];
    kestro_text_matches matches;
    size_t current_match;
    uint64_t matches_words_generation;
    uint64_t matches_layout_generation;
    bool matches_valid;
};

struct App {
    app_view_state view;            // written by app/window/ only
    app_workspace_state workspace;  // written by app/workspace/ only
    app_edit_state edit;            // written by app/edit/ only
    app_import_state import;        // written by app/import/ only
    app_text_state text;            // written by app/text/ only
};
