// Statuses and the version, shared by every area of the core.
#pragma once

#include <cstddef>
#include <cstdint>

#define KESTRO_VERSION "3.0.19"

// Every fallible core operation answers with one of these; never an exception.
enum kestro_status {
    KESTRO_STATUS_OK = 0,
    KESTRO_STATUS_INVALID_ARGUMENT = 1,
    KESTRO_STATUS_OUT_OF_MEMORY = 2,
    KESTRO_STATUS_IO_ERROR = 3,
    KESTRO_STATUS_UNSUPPORTED_FORMAT = 4,
    KESTRO_STATUS_CORRUPT_IMAGE = 5,
    KESTRO_STATUS_INVALID_DATA = 6,
    KESTRO_STATUS_TOO_LARGE = 7,
    KESTRO_STATUS_NOT_FOUND = 8,
    KESTRO_STATUS_TRUNCATED = 9,
    KESTRO_STATUS_SOURCE_CHANGED = 10,
    KESTRO_STATUS_NOT_REGULAR_FILE = 11,
    KESTRO_STATUS_CANCELED = 12,
};
