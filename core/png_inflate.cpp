// Gathering and inflating a PNG's IDAT chunks with libdeflate, and with zlib
// when the stream holds more than the image.
#include "png_inflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kChunkHeaderSize = 8;  // length, type
constexpr size_t kChunkCrcSize = 4;
constexpr uint32_t kMaxChunkLength = 0x7FFFFFFF;

uint32_t read_be32(const uint8_t *p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

struct idat_chunk {
    const uint8_t *data;
    uint32_t length;
};

// The IDAT chunk at `offset`, its CRC checked; false at the end of the run.
// `damaged` says the chunk is an IDAT that fails its CRC; `cut`, that the file
// ends inside the chunk or where a chunk should begin (IEND always follows).
bool next_idat(const uint8_t *file, size_t size, size_t offset, idat_chunk *chunk, bool *damaged, bool *cut) {
    *damaged = false;
    *cut = false;
    if (offset > size) return false;
    if (size - offset < kChunkHeaderSize) {
        *cut = true;
        return false;
    }
    const uint8_t *header = file + offset;
    if (std::memcmp(header + 4, "IDAT", 4) != 0) return false;
    const uint32_t length = read_be32(header);
    if (length > kMaxChunkLength) {
        *damaged = true;
        return false;
    }
    if (size - offset - kChunkHeaderSize < size_t{length} + kChunkCrcSize) {
        *cut = true;
        return false;
    }
    // The CRC covers the type and the data.
    const uint32_t crc = libdeflate_crc32(0, header + 4, size_t{4} + length);
    if (crc != read_be32(header + kChunkHeaderSize + length)) {
        *damaged = true;
        return false;
    }
    *chunk = idat_chunk{header + kChunkHeaderSize, length};
    return true;
}

// The stream's bytes, gathered: a view into the file when there is one chunk, a copy otherwise.
struct gathered_stream {
    const uint8_t *data = nullptr;
    size_t size = 0;
    uint8_t *owned = nullptr;
};

kestro_status gather(const uint8_t *file, size_t size, size_t offset, gathered_stream *stream) {
    size_t total = 0;
    size_t chunks = 0;
    idat_chunk chunk{};
    bool damaged = false;
    bool cut = false;
    size_t at = offset;
    for (; next_idat(file, size, at, &chunk, &damaged, &cut);
         at += kChunkHeaderSize + chunk.length + kChunkCrcSize) {
        total += chunk.length;
        ++chunks;
        if (chunks == 1) stream->data = chunk.data;
    }
    if (cut) return KESTRO_STATUS_TRUNCATED;
    if (damaged || chunks == 0) return KESTRO_STATUS_CORRUPT_IMAGE;
    stream->size = total;
    if (chunks == 1) return KESTRO_STATUS_OK;

    stream->owned = static_cast<uint8_t *>(std::malloc(total));
    if (stream->owned == nullptr) return KESTRO_STATUS_OUT_OF_MEMORY;
    size_t filled = 0;
    for (at = offset; next_idat(file, size, at, &chunk, &damaged, &cut);
         at += kChunkHeaderSize + chunk.length + kChunkCrcSize) {
        std::memcpy(stream->owned + filled, chunk.data, chunk.length);
        filled += chunk.length;
    }
    stream->data = stream->owned;
    return KESTRO_STATUS_OK;
}

// libdeflate inflates whole streams only. A stream that goes on past the
// image's last byte (more rows than the image has, or anything after them) is
// read as libpng reads it, up to that byte: libpng calls what follows a
// warning and shows the image, so every kind of PNG gets the same answer.
kestro_status inflate_image_part(const gathered_stream &stream, uint8_t *out, size_t out_size) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return KESTRO_STATUS_OUT_OF_MEMORY;
    size_t read = 0, written = 0;
    int result = Z_OK;
    while (written < out_size && result == Z_OK) {
        // zlib counts in 32 bits; a bigger stream is handed over in pieces.
        z.next_in = const_cast<Bytef *>(stream.data + read);
        z.avail_in = static_cast<uInt>(std::min<size_t>(stream.size - read, UINT32_MAX));
        z.next_out = out + written;
        z.avail_out = static_cast<uInt>(std::min<size_t>(out_size - written, UINT32_MAX));
        const uInt offered_in = z.avail_in, offered_out = z.avail_out;
        result = inflate(&z, Z_NO_FLUSH);
        read += offered_in - z.avail_in;
        written += offered_out - z.avail_out;
        if (result == Z_BUF_ERROR && read < stream.size) result = Z_OK;
    }
    inflateEnd(&z);
    if (written < out_size)
        return result == Z_MEM_ERROR ? KESTRO_STATUS_OUT_OF_MEMORY : KESTRO_STATUS_CORRUPT_IMAGE;
    return result == Z_OK || result == Z_STREAM_END ? KESTRO_STATUS_OK : KESTRO_STATUS_CORRUPT_IMAGE;
}

}  // namespace

kestro_status kestro_png_inflate_image_data(const uint8_t *file, size_t size, size_t offset, uint8_t *out,
                                            size_t out_size) {
    if (file == nullptr || out == nullptr) return KESTRO_STATUS_INVALID_ARGUMENT;
    gathered_stream stream;
    kestro_status status = gather(file, size, offset, &stream);
    libdeflate_decompressor *decompressor = nullptr;
    if (status == KESTRO_STATUS_OK) {
        decompressor = libdeflate_alloc_decompressor();
        if (decompressor == nullptr) status = KESTRO_STATUS_OUT_OF_MEMORY;
    }
    // Without a place for the actual size, libdeflate succeeds only when the stream fills `out` exactly.
    if (status == KESTRO_STATUS_OK) {
        const libdeflate_result inflated =
            libdeflate_zlib_decompress(decompressor, stream.data, stream.size, out, out_size, nullptr);
        // A stream that ends early lacks rows; any other failure may lie past the image's end.
        if (inflated == LIBDEFLATE_SHORT_OUTPUT)
            status = KESTRO_STATUS_CORRUPT_IMAGE;
        else if (inflated != LIBDEFLATE_SUCCESS)
            status = inflate_image_part(stream, out, out_size);
    }
    libdeflate_free_decompressor(decompressor);
    std::free(stream.owned);
    return status;
}
