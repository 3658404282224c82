// Recognising image files by their headers, and the memory budget for decoding.
#pragma once

#include "status.h"

enum kestro_image_format : uint32_t {
    KESTRO_IMAGE_FORMAT_UNKNOWN = 0,
    KESTRO_IMAGE_FORMAT_PNG = 1,
    KESTRO_IMAGE_FORMAT_JPEG = 2,
    KESTRO_IMAGE_FORMAT_GIF = 3,
    KESTRO_IMAGE_FORMAT_BMP = 4,
    KESTRO_IMAGE_FORMAT_WEBP = 5,
};

struct kestro_image_info {
    uint32_t format;
    uint32_t width;
    uint32_t height;
};

// Reads the header of the file at `path` to learn its format and pixel size
// without decoding it. The info is zeroed first and filled only on success.
// Without waiting, the status that names what it is for anything but a
// regular file (KESTRO_STATUS_IS_PIPE, KESTRO_STATUS_IS_DEVICE,
// KESTRO_STATUS_IS_FOLDER, ...).
kestro_status kestro_image_probe_file(const char *path, kestro_image_info *out_info);
// OK for a regular file; otherwise the status that names what the file is
// instead (folder, pipe, device, or any other kind). `mode` is a stat mode.
kestro_status kestro_status_of_file_mode(uint32_t mode);
// The status that names why opening or examining a file failed with `error`.
kestro_status kestro_status_of_open_error(int error);
// The same probe over the bytes of a whole file held in memory.
kestro_status kestro_image_probe_memory(const uint8_t *data, size_t size, kestro_image_info *out_info);
// Whether the whole file held in memory, already probed as `info`, can hold
// the rows its header claims, judged without decoding: a BMP's pixel rows or
// run-length codes, and a PNG's rows at the best ratio compression can reach.
// KESTRO_STATUS_TRUNCATED when the file is too short for them.
kestro_status kestro_image_check_extent(const uint8_t *data, size_t size, const kestro_image_info *info);
const char *kestro_image_format_name(uint32_t format);
// Bytes the host reports as free or reclaimable; 0 when it gives no figure.
uint64_t kestro_available_memory_bytes(void);
// The largest pixel count an image may have; either figure may be 0 (unknown).
uint64_t kestro_image_pixel_budget(uint64_t total_ram_bytes, uint64_t available_bytes);
