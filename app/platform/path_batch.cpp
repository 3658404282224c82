// Owned lists of paths, as handed from a producer to the import pipeline.
#include "platform.h"

namespace {

// The first allocation holds 8 paths, and each later growth doubles the capacity: 8, 16, 32 and so
// on.
constexpr uint64_t kFirstCapacity = 8;
// Growth stops below 2^61 entries, so the allocation size in bytes, capacity * sizeof(char *),
// stays inside uint64_t for 8-byte pointers.
constexpr uint64_t kCapacityLimit = uint64_t{1} << 61;

}  // namespace

bool path_batch_append(path_batch *batch, const char *path) {
    if (batch == nullptr || path == nullptr) return false;
    if (batch->count == batch->capacity) {
        const uint64_t capacity = batch->capacity == 0 ? kFirstCapacity : batch->capacity * 2;
        if (capacity <= batch->capacity || capacity >= kCapacityLimit) return false;
        void *items = SDL_realloc(batch->items, capacity * sizeof(char *));
        if (items == nullptr) return false;
        batch->items = static_cast<char **>(items);
        batch->capacity = capacity;
    }
    char *copy = SDL_strdup(path);
    // If the copy fails, the grown array is kept and count is unchanged, so the batch stays
    // usable.
    if (copy == nullptr) return false;
    batch->items[batch->count++] = copy;
    return true;
}

void path_batch_destroy(path_batch *batch) {
    if (batch == nullptr) return;
    for (uint64_t i = 0; i < batch->count; ++i)
        SDL_free(batch->items[i]);
    SDL_free(batch->items);
    SDL_free(batch->error);
    *batch = path_batch{};
}
