// Pieces of the PDF writer reached only by its own tests and benchmark: the
// buffered output stream, the two run-length passes, Flate compression into
// the encoder's own buffer and the page writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "pdf_writer.h"

// Strictly sequential buffered output on a file descriptor the caller owns.
// The position is counted, not queried, so writing never seeks; a failed
// write sticks, and every later call reports it.
struct pdf_stream {
    int fd;
    uint8_t *buffer;
    size_t capacity;
    size_t used;
    uint64_t flushed_end;  // file offset just behind the bytes already handed to the file
    bool failed;
    int error;  // errno of the write the file refused; 0 for any other failure
};

// Starts a stream at the descriptor's current offset.
bool pdf_stream_open(pdf_stream *stream, int fd);
bool pdf_stream_flush(pdf_stream *stream);
bool pdf_stream_write(pdf_stream *stream, const void *bytes, size_t count);
bool pdf_stream_printf(pdf_stream *stream, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Flushes and frees the buffer; the descriptor stays open.
bool pdf_stream_close(pdf_stream *stream);

inline uint64_t pdf_stream_position(const pdf_stream *stream) {
    return stream->flushed_end + stream->used;
}

// Room for `count` more bytes at the end of the buffer (count at most the
// capacity), or null once the stream has failed.
inline uint8_t *pdf_stream_reserve(pdf_stream *stream, size_t count) {
    if (stream->failed) return nullptr;
    if (stream->capacity - stream->used < count && !pdf_stream_flush(stream)) return nullptr;
    return stream->buffer + stream->used;
}

// Bytes the encoded image takes, end-of-data byte included; false when the
// count would overflow.
bool pdf_run_length_size(std::span<const uint8_t> bytes, uint64_t *length);
// Writes the encoded image, end-of-data byte included.
bool pdf_write_run_length(pdf_stream *stream, const uint8_t *bytes, size_t count);
// The same two passes with the plain eight-byte scan that other platforms
// use, compiled everywhere so that its tests run everywhere.
bool pdf_run_length_size_portable(std::span<const uint8_t> bytes, uint64_t *length);
bool pdf_write_run_length_portable(pdf_stream *stream, const uint8_t *bytes, size_t count);

// The byte count of the page's pixels; false when it does not fit in 64 bits
// or in the address space.
bool pdf_rgb_byte_count(const kestro_pdf_page *page, size_t *count);

// Bytes of a row of three-byte pixels that differ from the same channel of
// the pixel to their left by 1 to 8: the mark of a photograph or gradient.
size_t pdf_gentle_slopes(const uint8_t *row, size_t row_bytes);
// The PNG Paeth filter of one row; `above` is null for the first row.
void pdf_paeth_row(const uint8_t *row, const uint8_t *above, size_t row_bytes, uint8_t *out);
// The same with the plain byte loops that other platforms use, compiled
// everywhere so that their tests run everywhere.
size_t pdf_gentle_slopes_portable(const uint8_t *row, size_t row_bytes);
void pdf_paeth_row_portable(const uint8_t *row, const uint8_t *above, size_t row_bytes, uint8_t *out);

// A page image compressed by kestro_pdf_flate_encode's own steps, left in the
// encoder's buffer: valid until the encoder is used again.
struct pdf_flate_image {
    std::span<const uint8_t> bytes;
    bool predicted;
};
// kestro_pdf_flate_encode without the copy into a caller's stream.
kestro_status pdf_flate_compress(kestro_pdf_flate_encoder *encoder, const kestro_pdf_page *page,
                                 pdf_flate_image *image);

// How the writer encodes the pages that arrive without an encoded stream.
struct pdf_page_encoder {
    kestro_pdf_encoding encoding;
    kestro_pdf_flate_encoder *flate;  // made for the first page that needs it; the owner destroys it
};

// Where the text layer's font goes and whether a page has referred to it.
struct pdf_text_font {
    size_t first_object;
    bool used;
};

// Writes the page, content and image objects of page `page_index`, recording
// their offsets in `offsets` (indexed by object number). Without an encoder,
// pixels are run-length encoded; without a font, the page's words are left out.
kestro_status pdf_write_page(pdf_stream *stream, int64_t *offsets, uint64_t page_index,
                             const kestro_pdf_page *page, pdf_page_encoder *encoder = nullptr,
                             pdf_text_font *font = nullptr);
