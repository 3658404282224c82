// The workspace room: the document, the layout and the tile sets the window
// shows, and the ways every room above changes them: the one "add a decoded
// image", the one layout rebuild with an explicit scroll policy, merging
// overlapping screenshots, the settings file, the session kept between runs,
// the status line and frame requests. It uses export, decode, platform and the core.
#pragma once

#include "app.h"
#include "export.h"

// The workspace's life (workspace.cpp).
// A new record's defaults.
void app_workspace_init(App *app);
// The layout options for the paper, and an empty document.
kestro_status app_workspace_open(App *app);
// The layout, the tile sets and the document freed.
void app_workspace_destroy(App *app);
// Clear: the layout and the tile sets left (an edit may have taken the tile
// sets already) freed, `fresh` the document, both panes at the top.
void app_workspace_reset(App *app, kestro_document *fresh);

// The settings the window's commands change (workspace.cpp); each caller
// saves the settings and says what changed.
// Other columns also put the sheets pane back at the top.
void app_set_columns(App *app, uint64_t columns);
void app_set_page_numbers(App *app, int32_t mode);
void app_set_margin(App *app, float margin);
void app_set_searchable_text(App *app, bool on);
// A kestro_ocr_choice; one out of range is automatic.
void app_set_ocr_choice(App *app, int32_t choice);
// Where a frame has put the panes, after clamping them to the content.
void app_set_pane_scrolls(App *app, float preview_scroll, float editor_scroll);
// The frame asked for is drawn.
void app_frame_drawn(App *app);
// From now on a changed setting is written to the settings file.
void app_settings_enable_saving(App *app);

// Status line and frames (status.cpp).
void app_set_status(App *app, const char *text);
void app_set_status_text(App *app, kestro_text_id id);
// Marks the picture as changed, so the loop's next turn draws it.
void app_request_frame(App *app);

// Light paper (light_paper_tiles.cpp).
// Turns the toggle over, saves the settings and says what it now does; the
// images follow in the steps after it.
void app_toggle_light_paper(App *app);
// Called on every turn of the loop: puts a finished read of an image's
// pixels in place (its tiles, its cut profile, the layout) and starts the
// next, off the main thread, for the first image that does not yet show as
// the toggle wants (a dark one inverted while it is on, as it is otherwise).
void app_light_paper_step(App *app);
// Whether a read is under way or an image still waits for one.
bool app_light_paper_pending(const App *app);
// Reads every image that waits, one after the other, and puts each in
// place: for an export, whose pages must be cut where light paper prints.
void app_light_paper_settle(App *app);
// Stops the read under way and waits for its thread.
void app_light_paper_stop(App *app);

// Layout (layout_rebuild.cpp).
// Where a rebuilt layout leaves the panes' scrolls.
enum app_layout_scroll : int32_t {
    // A new picture (an import, Auto split, another paper): both panes go to the top.
    APP_LAYOUT_SCROLL_TO_TOP = 0,
    // An edit in place (a moved break or image): the panes stay and the next
    // frame clamps their scrolls to the new content.
    APP_LAYOUT_SCROLL_KEPT = 1,
};
// What a failed build leaves on screen.
enum app_layout_failure : int32_t {
    APP_LAYOUT_FAILURE_KEEPS = 0,  // the previous layout, as it was
    APP_LAYOUT_FAILURE_HIDES = 1,  // the previous layout, no longer shown
    // Nothing: the previous layout names sources that have moved or gone.
    APP_LAYOUT_FAILURE_DROPS = 2,
};
// Replaces the layout with one built from the document, and shows it when it
// has pages. Without images the layout is dropped and both panes go to the
// top, whatever the policy. Returns the build's status; the caller says what
// a failure means to the user.
kestro_status app_rebuild_layout(App *app, app_layout_scroll scroll, app_layout_failure failure);
// Lays the document out on `paper` (normalized): layout options and layout.
void app_set_paper(App *app, uint32_t paper);
// The paper is the user's choice from now on, and the settings keep it.
void app_remember_paper_choice(App *app);

// Tile sets (tile_sets.cpp).
// More strips than this for one image is a plan gone wrong.
inline constexpr size_t APP_TILE_COUNT_LIMIT = size_t{1} << 60;
// The tallest strip the renderer takes.
uint32_t app_renderer_max_texture_size(SDL_Renderer *renderer);
// Adds a decoded image to the workspace: strips uploaded from `surface`, a
// tile set and the document's source with its row prints and cut profile.
kestro_status app_commit_decoded_image(App *app, const char *path, const kestro_image_info *info,
                                       const SDL_Surface *surface);
// The same for an image whose strips are made already (one that came in
// bands): the tile set takes `tiles` over on success only.
kestro_status app_add_decoded_image(App *app, app_decoded_image *image, app_tile *tiles, size_t tile_count);
void app_destroy_texture_tiles(app_tile *tiles, size_t count);
void app_destroy_tile_sets(App *app);
// What a file was when its image was added; compared before every export.
void app_set_source_identity(App *app, size_t index, const kestro_source_identity &identity);

// What the edit room changes the document and its images through (tile_sets.cpp).
// Takes image `index`'s extras (identity, row prints) out of the document.
void app_detach_source_extras(App *app, size_t index, kestro_source_extras *out_extras);
// The same, kept in the image's own tile set, for an image about to leave
// the document with it.
void app_keep_extras_in_tile_set(App *app, size_t index);
// Moves every tile set, their extras taken from the document, to `into`,
// which has room for them; the document keeps its sources.
void app_take_tile_sets(App *app, app_tile_set *into);
// Moves tile set `index`, its extras taken from the document, to `into` and
// removes its source from the document.
void app_take_image(App *app, size_t index, app_tile_set *into);
// Swaps two images: their sources and their tile sets.
void app_swap_images(App *app, size_t first, size_t second);
// Installs a document and its tile sets (`sets`, SDL_malloc'd, taken over)
// in place of the current ones; the old array and document are freed, the
// old tile sets are the caller's.
void app_install_document(App *app, kestro_document *document, app_tile_set *sets, uint64_t count);
// Manual page breaks (the split editor's).
kestro_status app_add_manual_break(App *app, size_t source, uint32_t row);
void app_remove_split_hint(App *app, size_t source, size_t hint);

// The shape of one image (source_shape.cpp): its crop and its blacked-out
// rectangles, in the document only; the caller rebuilds the layout.
kestro_status app_source_set_crop(App *app, size_t index, kestro_crop crop);
// Every image of `width` x `height` pixels takes the crop.
kestro_status app_source_apply_crop_to_size(App *app, uint32_t width, uint32_t height, kestro_crop crop);
kestro_status app_source_add_black_out(App *app, size_t index, kestro_black_out area);
kestro_status app_source_remove_black_out(App *app, size_t index, size_t area);

// The document's settings as the edit history records them (settings_store.cpp).
kestro_edit_settings app_edit_settings(const App *app);
// Puts recorded settings back; the caller rebuilds the layout.
void app_apply_edit_settings(App *app, const kestro_edit_settings &settings);

// Settings file (settings_store.cpp).
// The settings file decoded; false, with `out_settings` untouched, when
// there is none or it cannot be read.
bool app_read_settings(kestro_settings *out_settings);
// The document's settings among them (the window takes its own).
void app_apply_settings(App *app, const kestro_settings &settings);
void app_save_settings(App *app);

// The session kept between runs (session_store.cpp).
// The last session decoded; false, with `out_session` empty, when there is
// none or it cannot be read whole.
bool app_read_session(kestro_session *out_session);
// Writes the document as it stands (images, their files' identities, manual
// breaks, pane scrolls) over the last session, atomically. Called after every
// committed edit and at shutdown, never while an import runs.
void app_save_session(App *app);
// Places a restored image's saved manual breaks, crop and blacked-out rectangles in source `index`.
void app_restore_session_breaks(App *app, size_t index, const kestro_session_image &image);

// Merging overlapping screenshots (overlap_merge.cpp).
// Sets every source's shown rows for the current toggle; returns the joins made.
size_t app_merge_overlaps(App *app);
void app_toggle_merge_overlaps(App *app);
