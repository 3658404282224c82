// Paths collected during a drag-and-drop, the generation counter that lets
// Clear cancel an import in flight, texture tile planning and progress.
#include "import_queue.h"

#include <cstdlib>
#include <cstring>

namespace {

// Capacity grows 8, 16, 32 and so on by doubling. Stopping below 2^61 keeps capacity * sizeof(char
// *) inside a 64-bit size_t for 8-byte pointers, since 2^61 * 8 would reach 2^64.
constexpr size_t kFirstQueueCapacity = 8;
constexpr size_t kQueueCapacityLimit = size_t{1} << 61;

// Frees each path string but keeps the items array and its capacity, so the next collection reuses
// them.
void free_items(kestro_import_queue *queue) {
    for (size_t i = 0; i < queue->count; ++i)
        std::free(queue->items[i]);
    queue->count = 0;
}

// Grows the array only when it is full. The first check catches a doubling that wrapped around. On
// any failure, including a failed realloc, the old array and count stay as they were.
kestro_status make_room(kestro_import_queue *queue) {
    if (queue->count < queue->capacity) return KESTRO_STATUS_OK;
    const size_t capacity = queue->capacity == 0 ? kFirstQueueCapacity : queue->capacity * 2;
    if (capacity <= queue->capacity || capacity >= kQueueCapacityLimit) return KESTRO_STATUS_TOO_LARGE;
    void *items = std::realloc(queue->items, capacity * sizeof(char *));
    if (items == nullptr) return KESTRO_STATUS_OUT_OF_MEMORY;
    queue->items = static_cast<char **>(items);
    queue->capacity = capacity;
    return KESTRO_STATUS_OK;
}

// This is ceiling division: 5000 pixels with a 2048 limit gives (5000 + 2047) / 2048 = 3 pieces.
// The sum is formed in size_t rather than uint32_t.
size_t pieces(uint32_t length, uint32_t max_texture_size) {
    return (size_t{length} + max_texture_size - 1) / max_texture_size;
}

// The last piece takes what is left: for length 5000 at index 2 that is 5000 - 4096 = 904. Earlier
// pieces get the full max_texture_size.
uint32_t piece_length(uint32_t length, size_t index, uint32_t max_texture_size) {
    const uint32_t rest = length - static_cast<uint32_t>(index * max_texture_size);
    return rest < max_texture_size ? rest : max_texture_size;
}

}  // namespace

void kestro_import_queue_init(kestro_import_queue *queue) {
    if (queue != nullptr) *queue = kestro_import_queue{};
}

// Frees the strings before the array that holds their pointers. It then resets the struct, so a
// second destroy or a later add finds it empty.
void kestro_import_queue_destroy(kestro_import_queue *queue) {
    if (queue == nullptr) return;
    free_items(queue);
    std::free(queue->items);
    *queue = kestro_import_queue{};
}

kestro_status kestro_import_queue_begin(kestro_import_queue *queue) {
    if (queue == nullptr) return KESTRO_STATUS_INVALID_ARGUMENT;
    // Starting a collection drops the paths of the previous one.
    free_items(queue);
    queue->collecting = true;
    return KESTRO_STATUS_OK;
}

kestro_status kestro_import_queue_add(kestro_import_queue *queue, const char *path) {
    if (queue == nullptr || path == nullptr || path[0] == '\0') return KESTRO_STATUS_INVALID_ARGUMENT;
    // A file handed over outside a drag starts a collection of its own.
    if (!queue->collecting) kestro_import_queue_begin(queue);
    // Because begin empties the queue, a lone file replaces any paths left from an earlier drop.
    // The path is copied, so the caller's string need not outlive the call; the queue owns the
    // copy until begin or destroy frees it.
    if (kestro_status status = make_room(queue); status != KESTRO_STATUS_OK) return status;
    char *copy = strdup(path);
    if (copy == nullptr) return KESTRO_STATUS_OUT_OF_MEMORY;
    queue->items[queue->count++] = copy;
    return KESTRO_STATUS_OK;
}

kestro_status kestro_import_queue_complete(kestro_import_queue *queue) {
    if (queue == nullptr) return KESTRO_STATUS_INVALID_ARGUMENT;
    queue->collecting = false;
    return KESTRO_STATUS_OK;
}

// The returned string belongs to the queue and stays valid only until the next begin, destroy, or
// lone add that restarts collection.
const char *kestro_import_queue_path(const kestro_import_queue *queue, size_t index) {
    if (queue == nullptr || index >= queue->count) return nullptr;
    return queue->items[index];
}

kestro_status kestro_texture_plan(uint32_t width, uint32_t height, uint32_t max_texture_size,
                                  kestro_tile_span *spans, size_t span_capacity, size_t *out_count) {
    if (width == 0 || height == 0 || max_texture_size == 0 || out_count == nullptr)
        return KESTRO_STATUS_INVALID_ARGUMENT;
    // Both factors are below 2^32, so the product fits.
    const size_t bands = pieces(height, max_texture_size);
    const size_t columns = pieces(width, max_texture_size);
    const size_t count = bands * columns;
    *out_count = count;
    // Null spans with zero capacity only ask for the count, already stored in *out_count. For
    // example, 5000 x 3000 at 2048 gives 3 columns x 2 bands = 6 spans, with bands covering rows
    // 0-2047 and 2048-2999.
    if (spans == nullptr) return span_capacity == 0 ? KESTRO_STATUS_OK : KESTRO_STATUS_INVALID_ARGUMENT;
    // Nothing is written unless every span fits.
    if (span_capacity < count) return KESTRO_STATUS_TOO_LARGE;
    for (size_t band = 0; band < bands; ++band)
        for (size_t column = 0; column < columns; ++column)
            spans[band * columns + column] = {static_cast<uint32_t>(band * max_texture_size),
                                              piece_length(height, band, max_texture_size),
                                              static_cast<uint32_t>(column * max_texture_size),
                                              piece_length(width, column, max_texture_size)};
    return KESTRO_STATUS_OK;
}

// Wraps from the largest value to 1 rather than 0, so 0 never names a live import.
uint64_t kestro_import_generation_next(uint64_t generation) {
    const uint64_t next = generation + 1;
    return next == 0 ? 1 : next;
}

// A result is kept only when it was started under the current nonzero generation and was not
// canceled. After a Clear advances the generation, results from older jobs are dropped.
bool kestro_import_result_should_commit(uint64_t app_generation, uint64_t job_generation, bool canceled) {
    return app_generation != 0 && !canceled && app_generation == job_generation;
}

// Rounds down and reports 100 only once done reaches total; 0 of 0 gives 0. The 128-bit product
// keeps done * 100 from overflowing: done 1 with total 3 gives 33.
uint32_t kestro_progress_percent(size_t done, size_t total) {
    if (total == 0) return 0;
    if (done >= total) return 100;
    return static_cast<uint32_t>(static_cast<unsigned __int128>(done) * 100 / total);
}
