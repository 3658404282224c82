// The edit room: the undo history of document edits and the images an edit
// took out (the graveyard), and removing or moving one image. It uses the
// workspace and below.
#pragma once

#include "workspace.h"

// Undo and redo (edit_history.cpp).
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
// Move tile sets out of the document into the graveyard: all of them (the
// document keeps its sources), or image `index` (its source leaves the
// document too). False, with nothing moved, when the graveyard cannot grow.
bool app_bury_tile_sets(App *app);
bool app_bury_image(App *app, size_t index);

// After an edit of the images: overlaps merged anew and the layout rebuilt,
// the panes kept where they stand; a failed build is said in the status.
void app_rebuild_after_edit(App *app);
// Whether the order of images may change now: nothing imports, no dialog
// shows, a layout shows and no page break is being dragged.
bool app_image_order_editable(const App *app);
// Takes image `index` out of the document, as one undoable edit.
bool app_remove_image(App *app, size_t index);
// Moves image `index` one place earlier (direction < 0) or later, as one undoable edit.
bool app_move_image(App *app, size_t index, int32_t direction);
// Moves image `from` so that it becomes image `to`, as one undoable edit; false when nothing moves.
bool app_move_image_to(App *app, size_t from, size_t to);

// The shape of an image (image_shape.cpp), each an undoable edit with its status.
// Whether image `index` exists and may be cropped or blacked out now.
bool app_image_shape_editable(const App *app, size_t index);
// Cuts `crop` away from image `index`; false when nothing changed or the document refused it.
bool app_set_crop(App *app, size_t index, kestro_crop crop);
// How many other images have image `index`'s pixel size and another crop.
size_t app_crop_size_matches(const App *app, size_t index);
// Gives those images the crop of image `index`; returns how many changed.
size_t app_apply_crop_to_size(App *app, size_t index);
// Blacks out `area` (source pixels, clipped to the image) on image `index`.
bool app_add_black_out(App *app, size_t index, kestro_black_out area);
// Takes blacked-out rectangle `area` off image `index`.
bool app_remove_black_out(App *app, size_t index, size_t area);
