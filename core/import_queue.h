// The drop queue, import generations, texture strip planning and progress.
#pragma once

#include "status.h"

struct kestro_import_queue {
    char **items;
    size_t count;
    size_t capacity;
    bool collecting;
};

void kestro_import_queue_init(kestro_import_queue *queue);
void kestro_import_queue_destroy(kestro_import_queue *queue);
kestro_status kestro_import_queue_begin(kestro_import_queue *queue);
kestro_status kestro_import_queue_add(kestro_import_queue *queue, const char *path);
kestro_status kestro_import_queue_complete(kestro_import_queue *queue);
const char *kestro_import_queue_path(const kestro_import_queue *queue, size_t index);

// One texture's part of an image. An image taller or wider than the
// largest texture is cut into bands of rows, each band into columns; the
// plan lists them band by band, each band's columns from the left.
struct kestro_tile_span {
    uint32_t y;
    uint32_t height;
    uint32_t x;
    uint32_t width;
};

kestro_status kestro_texture_plan(uint32_t width, uint32_t height, uint32_t max_texture_size,
                                  kestro_tile_span *spans, size_t span_capacity, size_t *out_count);
uint64_t kestro_import_generation_next(uint64_t generation);
bool kestro_import_result_should_commit(uint64_t app_generation, uint64_t job_generation, bool canceled);
uint32_t kestro_progress_percent(size_t done, size_t total);
