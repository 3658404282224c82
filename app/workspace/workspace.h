// The workspace room: the document, the layout and the tile sets the window
// shows, and the ways every room above changes them: the one "add a decoded
// image", the one layout rebuild with an explicit scroll policy, merging
// overlapping screenshots, the settings file, the status line and frame
// requests. It uses export, decode, platform and the core.
#pragma once

#include "app.h"
#include "export.h"

// Status line and frames (status.cpp).
void app_set_status(App *app, const char *text);
void app_set_status_text(App *app, kestro_text_id id);
// Marks the picture as changed, so the loop's next turn draws it.
void app_request_frame(App *app);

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

// Tile sets (tile_sets.cpp).
// More strips than this for one image is a plan gone wrong.
inline constexpr size_t APP_TILE_COUNT_LIMIT = size_t{1} << 60;
// The tallest strip the renderer takes.
uint32_t app_renderer_max_texture_size(SDL_Renderer *renderer);
// Adds a decoded image to the workspace: strips uploaded from `surface`, a
// tile set and the document's source with its seam hints and row prints.
kestro_status app_commit_decoded_image(App *app, const char *path, const kestro_image_info *info,
                                       const SDL_Surface *surface);
// The same for an image whose strips are made already (one that came in
// bands): the tile set takes `tiles` over on success only.
kestro_status app_add_decoded_image(App *app, app_decoded_image *image, app_tile *tiles, size_t tile_count);
void app_destroy_texture_tiles(app_tile *tiles, size_t count);
void app_destroy_tile_sets(App *app);

// Settings file (settings_store.cpp).
void app_load_settings(App *app);
void app_save_settings(App *app);

// Merging overlapping screenshots (overlap_merge.cpp).
// Sets every source's shown rows for the current toggle; returns the joins made.
size_t app_merge_overlaps(App *app);
void app_toggle_merge_overlaps(App *app);
