// Reading a source image's file once, whole, into memory: never in a way that
// can block (a FIFO or a device is refused before it is read), with the
// identity it had recorded as it was read; and checking later that the file
// is still what was read.
#pragma once

#include <SDL3/SDL.h>

#include "kestro.h"

struct app_source_bytes {
    uint8_t *data;  // SDL_malloc'd; null when empty
    size_t size;
    kestro_source_identity identity;
};

// Reads the regular file at `path`. KESTRO_STATUS_NOT_FOUND (or the status
// the open error names) when it cannot be opened, the status for what it is
// when it is not a regular file, KESTRO_STATUS_OUT_OF_MEMORY when it does not
// fit in memory, KESTRO_STATUS_IO_ERROR on a read error,
// KESTRO_STATUS_CANCELED when `cancel` (may be null) becomes non-zero while it
// is read. `out` is cleared first.
kestro_status app_source_read(const char *path, const SDL_AtomicInt *cancel, app_source_bytes *out);
void app_source_bytes_release(app_source_bytes *bytes);

// KESTRO_STATUS_SOURCE_CHANGED when the file at `path` is no longer the one
// `expected` describes: replaced, moved away, deleted or with other bytes;
// KESTRO_STATUS_CANCELED when canceled.
kestro_status app_source_check(const char *path, const kestro_source_identity *expected,
                               const SDL_AtomicInt *cancel);

// A stream over bytes in memory whose reads fail as soon as `cancel` (may be
// null) becomes non-zero, so a reader that pulls its input in pieces stops at
// its next piece. The bytes and the flag must outlive the stream.
SDL_IOStream *app_cancelable_memory_stream(const uint8_t *data, size_t size, const SDL_AtomicInt *cancel);

inline bool app_cancel_requested(const SDL_AtomicInt *cancel) {
    return cancel != nullptr && SDL_GetAtomicInt(const_cast<SDL_AtomicInt *>(cancel)) != 0;
}
