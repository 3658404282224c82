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
    KESTRO_STATUS_DISK_FULL = 9,
    KESTRO_STATUS_EXISTS = 10,
    KESTRO_STATUS_SAME_AS_SOURCE = 11,
    KESTRO_STATUS_IS_FOLDER = 12,
    KESTRO_STATUS_IS_PIPE = 13,
    KESTRO_STATUS_IS_DEVICE = 14,
    KESTRO_STATUS_NOT_REGULAR_FILE = 15,
    KESTRO_STATUS_SYMLINK_LOOP = 16,
    KESTRO_STATUS_OVER_MEMORY_BUDGET = 17,
    KESTRO_STATUS_TRUNCATED = 18,
    KESTRO_STATUS_SOURCE_CHANGED = 19,
    KESTRO_STATUS_CANCELED = 20,
    // The folder a file is to be written in is not there.
    KESTRO_STATUS_NO_SUCH_FOLDER = 21,
};
