// What an export may write to and read from: the file a destination's
// symbolic links lead to, refused when it is not a regular file or is one of
// the images being exported, and sources refused before anything opens them
// when they are not regular files.
#pragma once

#include <cstddef>

#include "kestro.h"

// Where an export writes, once its destination has been checked.
struct app_export_target {
    // The destination, or the file its symbolic links lead to: writing there
    // replaces that file and keeps the links.
    char path[4096];
    // The name is taken: a regular file is there now, or a symbolic link,
    // even one to a file that is not there yet.
    bool exists;
};

// Follows `destination`'s symbolic links and checks what it names. `out` and
// `out_source` (may be null) are cleared first. KESTRO_STATUS_SAME_AS_SOURCE,
// with `out_source` set to its index, when it is the same file as one of the
// `source_paths` (same device and inode, or the same resolved path);
// KESTRO_STATUS_IS_FOLDER, KESTRO_STATUS_IS_PIPE, KESTRO_STATUS_IS_DEVICE or
// KESTRO_STATUS_NOT_REGULAR_FILE for anything but a regular file;
// KESTRO_STATUS_SYMLINK_LOOP when the links never end;
// KESTRO_STATUS_NO_SUCH_FOLDER when nothing is there and the folder it would
// be made in is missing; KESTRO_STATUS_TOO_LARGE when the resolved path does
// not fit.
kestro_status app_export_check_destination(const char *destination, const char *const *source_paths,
                                           size_t source_count, app_export_target *out, size_t *out_source);

// Whether `path` can be read as an image, asked without opening it, so that
// a pipe never blocks the caller: KESTRO_STATUS_NOT_FOUND,
// KESTRO_STATUS_SYMLINK_LOOP, or the status for what it is instead of a
// regular file.
kestro_status app_check_source_file(const char *path);
