// The band queue between the decode thread and the main thread.
#include "import_bands.h"

// SDL_calloc leaves count, first, both flags, wake_event and the offered strip at zero; the limit
// starts at the smallest hold, four bands.
app_band_queue *app_band_queue_create() {
    auto *queue = static_cast<app_band_queue *>(SDL_calloc(1, sizeof(app_band_queue)));
    if (queue == nullptr) return nullptr;
    queue->limit = APP_IMPORT_BANDS_WAITING;
    queue->lock = SDL_CreateMutex();
    queue->space = SDL_CreateCondition();
    queue->filled = SDL_CreateCondition();
    // On a partial failure count is still zero, so destroy frees no band, only the objects made so
    // far.
    if (queue->lock == nullptr || queue->space == nullptr || queue->filled == nullptr) {
        app_band_queue_destroy(queue);
        return nullptr;
    }
    return queue;
}

void app_band_queue_destroy(app_band_queue *queue) {
    if (queue == nullptr) return;
    // Walks only the count live slots from first, wrapping round the ring of
    // APP_IMPORT_BAND_SLOTS.
    for (size_t i = 0; i < queue->count; ++i)
        SDL_DestroySurface(queue->slots[(queue->first + i) % APP_IMPORT_BAND_SLOTS].pixels);
    SDL_DestroyCondition(queue->filled);
    SDL_DestroyCondition(queue->space);
    SDL_DestroyMutex(queue->lock);
    SDL_free(queue);
}

bool app_band_queue_push(app_band_queue *queue, app_import_band band) {
    SDL_LockMutex(queue->lock);
    // Posted before any wait, so the main thread is woken to take bands even when this push then
    // has to wait for room.
    if (queue->wake_event != 0) {
        SDL_Event wake{};
        wake.type = queue->wake_event;
        SDL_PushEvent(&wake);
    }
    while (queue->count >= queue->limit && !queue->canceled)
        SDL_WaitCondition(queue->space, queue->lock);
    // A cancel seen after the wait wins over room: the band is not queued and its surface is freed
    // below, so the caller gives up the band either way.
    const bool taken = !queue->canceled;
    if (taken) {
        // The limit never exceeds the slot count, so first + count modulo the slot count never
        // lands on a slot still in use.
        queue->slots[(queue->first + queue->count) % APP_IMPORT_BAND_SLOTS] = band;
        ++queue->count;
    }
    SDL_UnlockMutex(queue->lock);
    if (taken) SDL_SignalCondition(queue->filled);
    if (!taken) SDL_DestroySurface(band.pixels);
    return taken;
}

namespace {

// With the lock held.
bool take_oldest(app_band_queue *queue, app_import_band *out_band) {
    if (queue->count == 0) return false;
    *out_band = queue->slots[queue->first];
    queue->first = (queue->first + 1) % APP_IMPORT_BAND_SLOTS;
    --queue->count;
    return true;
}

}  // namespace

bool app_band_queue_pop(app_band_queue *queue, app_import_band *out_band) {
    SDL_LockMutex(queue->lock);
    const bool found = take_oldest(queue, out_band);
    SDL_UnlockMutex(queue->lock);
    // Signalled after unlocking, to wake a push waiting for room.
    if (found) SDL_SignalCondition(queue->space);
    return found;
}

bool app_band_queue_wait_pop(app_band_queue *queue, app_import_band *out_band) {
    SDL_LockMutex(queue->lock);
    while (queue->count == 0 && !queue->finished && !queue->canceled)
        SDL_WaitCondition(queue->filled, queue->lock);
    // After a cancel, bands still queued are left for destroy to free; after finish, bands keep
    // coming out until the queue is empty.
    const bool found = !queue->canceled && take_oldest(queue, out_band);
    SDL_UnlockMutex(queue->lock);
    if (found) SDL_SignalCondition(queue->space);
    return found;
}

void app_band_queue_finish(app_band_queue *queue) {
    if (queue == nullptr) return;
    SDL_LockMutex(queue->lock);
    queue->finished = true;
    SDL_UnlockMutex(queue->lock);
    SDL_BroadcastCondition(queue->filled);
}

void app_band_queue_cancel(app_band_queue *queue) {
    if (queue == nullptr) return;
    SDL_LockMutex(queue->lock);
    queue->canceled = true;
    SDL_UnlockMutex(queue->lock);
    SDL_BroadcastCondition(queue->space);
    SDL_BroadcastCondition(queue->filled);
}

void app_band_queue_hold(app_band_queue *queue, size_t bands) {
    if (queue == nullptr) return;
    SDL_LockMutex(queue->lock);
    // A hold of 2 becomes 4 and one of 20 becomes 8; a limit lowered below the current count only
    // makes the next pushes wait.
    queue->limit = SDL_clamp(bands, APP_IMPORT_BANDS_WAITING, APP_IMPORT_BAND_SLOTS);
    SDL_UnlockMutex(queue->lock);
}

void app_band_queue_offer(app_band_queue *queue, const app_strip_destination &destination) {
    if (queue == nullptr) return;
    SDL_LockMutex(queue->lock);
    queue->destination = destination;
    SDL_UnlockMutex(queue->lock);
}

bool app_band_queue_destination(app_band_queue *queue, uint32_t first_row, uint32_t rows,
                                app_strip_destination *out) {
    *out = app_strip_destination{};
    if (queue == nullptr) return false;
    SDL_LockMutex(queue->lock);
    // The strip is copied under the lock and checked on the copy.
    const app_strip_destination offered = queue->destination;
    SDL_UnlockMutex(queue->lock);
    // Compared as an offset into the strip, so no sum can overflow: with an offer of rows 100 to
    // 163, first_row 150 gives an offset of 50, so up to 14 rows fit and 15 do not.
    const bool holds = offered.pixels != nullptr && first_row >= offered.first_row &&
                       first_row - offered.first_row <= offered.rows &&
                       rows <= offered.rows - (first_row - offered.first_row);
    if (holds) *out = offered;
    return holds;
}
