// The import room: batches of paths decoded on up to two decode threads,
// each result committed in batch order through the workspace's one "add a
// decoded image", a long PNG carried in bands, and the report of the files a
// batch skipped. A batch is one edit. It uses edit, workspace and below.
#pragma once

#include "edit.h"
#include "import_bands.h"

// The import room's part of the record (import.cpp).
// A new record's: the first generation, the decoders and an empty drop.
void app_import_init(App *app);
// Clear: the next generation, so that results still on their way are
// dropped; the jobs in flight canceled, the batch and the drop forgotten.
void app_import_reset(App *app);
// Shutdown: every job stopped and joined, the batch and the drop freed.
void app_import_destroy(App *app);
// A drop begins: the files dropped from now on form one batch.
void app_import_drop_begin(App *app);
// A file dropped; false when the drop cannot take it, which rejects the drop.
bool app_import_drop_add(App *app, const char *path);

// Import pipeline (import.cpp).
void app_complete_drop_batch(App *app);
void app_import_batch(App *app, const path_batch *batch);
// The same, with the batch's images placed before image `insert_at` once they are in (at the end when there
// is no such image).
void app_import_batch_at(App *app, const path_batch *batch, uint64_t insert_at);
// Imports the images of the last session (taken over, and emptied) followed
// by the files of `more` (may be null), as one batch: an image whose file has
// changed or gone since is skipped and named, the others come back in their
// order with their manual breaks, and the panes where they stood.
void app_import_restore(App *app, kestro_session *session, const path_batch *more);
// Ctrl+V (paste.cpp): files copied in a file manager, or image data copied
// from another program (kept as a file in the preference folder first), are
// imported as a dropped batch, placed before image `insert_at` (at the end
// when there is no such image); the status says when there is nothing to take.
void app_import_paste(App *app, uint64_t insert_at);
// Esc during an import: the files not yet committed are dropped, the images
// committed so far stay and are laid out. False when no import runs.
bool app_import_cancel(App *app);
void app_start_next_import(App *app);
int SDLCALL app_import_thread_main(void *job);
// Joins a returned decoder and commits, in batch order, what can be committed.
void app_handle_import_event(App *app, app_import_job *job);
// A job in flight whose decoder returned without posting its event; null when none.
app_import_job *app_lost_import_result(const App *app);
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

// Why an import skipped files (import_report.cpp): reset when a batch starts,
// the first skip kept with its reason, appended to the batch's summary.
void app_import_report_reset(App *app);
void app_import_report_skip(App *app, const char *path, kestro_status status);
void app_import_report_append(const App *app, char *text, size_t size);
