// Typed front of kestro_grow_array for the core's own arrays.
#pragma once

#include "document.h"

// Goes through a void * of its own so that no T * is ever written as a void *.
template <typename T>
kestro_status grow_array(T **array, size_t needed, size_t *capacity) {
    void *raw = *array;
    const kestro_status status = kestro_grow_array(&raw, sizeof(T), needed, capacity);
    *array = static_cast<T *>(raw);
    return status;
}
