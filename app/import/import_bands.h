// The bounded queue that carries a long image from the decode thread to the
// main thread in bands of rows, so the whole decoded image never exists at
// once: the decode thread waits while the queue is full, and the main thread
// takes bands between frames and frees each one once its rows are uploaded.
// The queue also carries the strip the main thread offers the decoder to
// write its bands into, where strips are plain memory. The same queue hands
// bands from a decoder to the thread that helps it, which waits for them.
#pragma once

#include <SDL3/SDL.h>

#include "kestro.h"

// One band: rows first_row .. first_row + rows - 1 of the image, RGBA in
// `pixels`; or, with `pixels` null, rows the decoder has already written into
// the strip the main thread offered it. An empty band with no pixels says that
// the image's size is known, so that its first strip can be made.
struct app_import_band {
    SDL_Surface *pixels;
    uint32_t first_row;
    uint32_t rows;
};

// Rows first_row .. first_row + rows - 1 of a strip's own memory, in the
// strips' pixel format, that the decoder may write bands into.
struct app_strip_destination {
    uint8_t *pixels;
    size_t pitch;
    uint32_t first_row;
    uint32_t rows;
};

// The bands a queue holds before its decoder waits; a small image may have
// all of its bands queued, up to the slots there are.
constexpr size_t APP_IMPORT_BANDS_WAITING = 4;
constexpr size_t APP_IMPORT_BAND_SLOTS = 8;

struct app_band_queue {
    SDL_Mutex *lock;
    SDL_Condition *space;   // signalled when a band is taken or the queue is canceled
    SDL_Condition *filled;  // signalled when a band is put in, or no more will come
    app_import_band slots[APP_IMPORT_BAND_SLOTS];
    size_t first;
    size_t count;
    size_t limit;  // bands held before a push waits
    bool canceled;
    bool finished;  // the producer has handed over its last band
    // 0, or an event type that every push posts (before it waits for room,
    // if it has to), so that the main thread takes each band as it comes
    // rather than at its next turn.
    uint32_t wake_event;
    // The strip the decoder may write its next bands into; no pixels while none is offered.
    app_strip_destination destination;
};

// Null when the lock or the condition cannot be made.
app_band_queue *app_band_queue_create();
// Frees the queue and any band still in it; accepts null.
void app_band_queue_destroy(app_band_queue *queue);
// Hands a band over, waiting while the queue is full. False, with the band
// freed, once the queue is canceled: the decoder then stops.
bool app_band_queue_push(app_band_queue *queue, app_import_band band);
// Takes the oldest band without waiting; false when there is none.
bool app_band_queue_pop(app_band_queue *queue, app_import_band *out_band);
// Takes the oldest band, waiting for one; false once the queue is canceled,
// or finished and empty.
bool app_band_queue_wait_pop(app_band_queue *queue, app_import_band *out_band);
// Says that no band will follow, waking a consumer waiting for one.
void app_band_queue_finish(app_band_queue *queue);
// Wakes a decoder waiting for room or a helper waiting for bands, and makes
// every later push and wait fail.
void app_band_queue_cancel(app_band_queue *queue);
// Lets the queue hold up to `bands` bands (at least APP_IMPORT_BANDS_WAITING,
// at most APP_IMPORT_BAND_SLOTS) before a push waits: a small image decoded
// ahead of its turn then hands over all of its rows and its decoder returns.
void app_band_queue_hold(app_band_queue *queue, size_t bands);
// Offers the decoder a strip to write its bands into, in place of the one offered before.
void app_band_queue_offer(app_band_queue *queue, const app_strip_destination &destination);
// The offered strip, when it holds every row from `first_row` to `first_row + rows - 1`.
bool app_band_queue_destination(app_band_queue *queue, uint32_t first_row, uint32_t rows,
                                app_strip_destination *out);
