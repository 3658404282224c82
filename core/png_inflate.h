// A PNG's image data in one step: its IDAT chunks are one zlib stream, and
// inflating that stream whole into a buffer of the known filtered size is
// several times faster than inflating it piece by piece as rows are needed.
#pragma once

#include "status.h"

// Gathers the run of IDAT chunks whose first chunk (its length field) starts
// at `offset` in the whole file `file` of `size` bytes, checks each chunk's
// CRC, and inflates their zlib stream into `out`, which it must fill:
// `out_size` is the image's filtered size, a filter byte and the row's bytes
// for every row. What the stream holds past those bytes is ignored, as libpng
// ignores it. KESTRO_STATUS_TRUNCATED when the file ends inside the run or
// where the chunk after it should begin, KESTRO_STATUS_CORRUPT_IMAGE when a
// chunk is damaged or the stream gives fewer than `out_size` bytes,
// KESTRO_STATUS_OUT_OF_MEMORY when memory runs out,
// KESTRO_STATUS_INVALID_ARGUMENT for missing arguments.
kestro_status kestro_png_inflate_image_data(const uint8_t *file, size_t size, size_t offset, uint8_t *out,
                                            size_t out_size);
