// Image-only PDF files with run-length or Flate encoded RGB pages.
//
// Every page is one raster image covering the whole page. Pages are pulled
// from the caller one at a time (acquire, write, release), so only one page
// bitmap exists at any moment. The file is written under a temporary name
// beside the destination and renamed over it only when complete: the
// destination is either the whole new file or left as it was. A new file gets
// permission 0666 narrowed by the umask, as any new file does; an existing
// regular file keeps its permission bits.
#pragma once

#include "status.h"

// How a page image is compressed in the file. Run-length is quick to write
// and needs no buffer; Flate makes files several times smaller.
enum kestro_pdf_encoding : int32_t { KESTRO_PDF_ENCODING_RUN_LENGTH = 0, KESTRO_PDF_ENCODING_FLATE = 1 };

// An image stream already encoded by the caller, for example on a worker
// thread while the next page is being composed.
struct kestro_pdf_image_stream {
    uint8_t *bytes;  // owned: `capacity` bytes, of which the first `size` are the stream
    uint64_t size;
    uint64_t capacity;
    int32_t encoding;  // kestro_pdf_encoding of `bytes`
    bool predicted;    // PNG predictors used (Flate only): the writer adds the matching /DecodeParms
};
// Frees the bytes and zeroes the record; accepts null.
void kestro_pdf_image_stream_destroy(kestro_pdf_image_stream *stream);

struct kestro_pdf_text_layer;

// One page, filled by the acquire callback.
struct kestro_pdf_page {
    uint32_t width;           // pixels, not 0
    uint32_t height;          // pixels, not 0
    uint32_t page_width_pt;   // 1/72 inch; 0 means 595 (A4)
    uint32_t page_height_pt;  // 1/72 inch; 0 means 842 (A4)
    const uint8_t *rgb;       // borrowed: width * height pixels of R, G, B, rows top to bottom, no padding
    // Borrowed, may be null: the image already encoded, written as it is in
    // place of `rgb` (which may then be null). It must decode to exactly
    // width * height pixels; the writer cannot check that.
    const kestro_pdf_image_stream *encoded = nullptr;
    // Borrowed, may be null: words drawn invisibly over the image, so that
    // the page can be searched. Files whose pages have none get no font.
    const struct kestro_pdf_text_layer *text = nullptr;
};

// Fills `page` (cleared by the writer before each call) for the 0-based page
// index and returns KESTRO_STATUS_OK, or any other status to abort the file.
typedef kestro_status (*kestro_pdf_acquire_fn)(void *user, uint64_t page_index, kestro_pdf_page *page);
// Takes back whatever acquire handed out for the page; called after every
// acquire, also when acquire or the writing of the page failed.
typedef void (*kestro_pdf_release_fn)(void *user, uint64_t page_index, kestro_pdf_page *page);

// Writes `page_count` pages to `path` (UTF-8, not empty), encoding the pages
// that come without an `encoded` stream with `encoding`. `acquire` is
// required, `release` may be null; `user` is passed through to both. Stops at
// the first failure and returns its status: an acquire's own status,
// KESTRO_STATUS_INVALID_ARGUMENT for missing arguments, an unknown encoding or
// an invalid page or stream, KESTRO_STATUS_IO_ERROR for any file error
// (offsets of 10^10 or more included), KESTRO_STATUS_TOO_LARGE when a size
// does not fit, or KESTRO_STATUS_OUT_OF_MEMORY. A Flate page is compressed
// into memory first, since its length comes before it in the file; a
// run-length page goes straight to the file.
kestro_status kestro_pdf_write_stream(const char *path, uint64_t page_count, kestro_pdf_encoding encoding,
                                      kestro_pdf_acquire_fn acquire, kestro_pdf_release_fn release,
                                      void *user);
// Whether the finished file may take the place of a file already at the path.
enum kestro_pdf_replace : int32_t {
    KESTRO_PDF_REPLACE_EXISTING = 0,
    // A file at the path is kept, also one that appeared while the pages were
    // written: KESTRO_STATUS_EXISTS, and the new file is removed.
    KESTRO_PDF_KEEP_EXISTING = 1,
};
// The document information an exported file carries: what a PDF viewer shows
// as the window title and a file manager in its tooltip.
struct kestro_pdf_info {
    const char *title;      // UTF-8, may be null; written as a PDF text string, so any script survives
    const char *producer;   // UTF-8, may be null
    int64_t creation_time;  // seconds since 1970 (UTC); written as the /CreationDate
};
// kestro_pdf_write_stream with an Info dictionary after the pages; a null
// `info` writes exactly what kestro_pdf_write_stream writes. Titles and
// producers longer than 4096 bytes are refused with INVALID_ARGUMENT.
kestro_status kestro_pdf_write_stream_info(const char *path, uint64_t page_count,
                                           kestro_pdf_encoding encoding, const kestro_pdf_info *info,
                                           kestro_pdf_acquire_fn acquire, kestro_pdf_release_fn release,
                                           void *user);
// kestro_pdf_write_stream_info that replaces an existing file only when
// `replace` allows it. Either way the file and its folder are flushed to disk
// before the call returns, and a full disk or quota answers KESTRO_STATUS_DISK_FULL,
// a missing folder KESTRO_STATUS_NO_SUCH_FOLDER.
kestro_status kestro_pdf_write_stream_to(const char *path, kestro_pdf_replace replace, uint64_t page_count,
                                         kestro_pdf_encoding encoding, const kestro_pdf_info *info,
                                         kestro_pdf_acquire_fn acquire, kestro_pdf_release_fn release,
                                         void *user);
// kestro_pdf_write_stream with run-length encoding.
kestro_status kestro_pdf_write_rgb_stream(const char *path, uint64_t page_count,
                                          kestro_pdf_acquire_fn acquire, kestro_pdf_release_fn release,
                                          void *user);
// The same from an array of ready pages, which stays the caller's.
kestro_status kestro_pdf_write_rgb(const char *path, const kestro_pdf_page *pages, uint64_t page_count);

// Compressor state for Flate, one per thread; opaque.
struct kestro_pdf_flate_encoder;
// Sets *out to a new encoder; KESTRO_STATUS_INVALID_ARGUMENT for a null
// `out`, KESTRO_STATUS_OUT_OF_MEMORY.
kestro_status kestro_pdf_flate_encoder_create(kestro_pdf_flate_encoder **out);
// Accepts null.
void kestro_pdf_flate_encoder_destroy(kestro_pdf_flate_encoder *encoder);
// Encodes the page's `rgb` pixels as one zlib stream, with PNG predictors on
// the rows where they pay: those of photographs and gradients, not those of
// text and flat colour, which compress better as they are. `out` is either zeroed or a
// stream an earlier call filled: its buffer is reused, grown when too small.
// Its size is set to 0 first, so a failed call leaves no stream in it.
// KESTRO_STATUS_INVALID_ARGUMENT for a null argument, a zero width or height,
// null pixels or width * height above (2^64 - 1) / 3; KESTRO_STATUS_TOO_LARGE
// when the buffers would not fit the address space;
// KESTRO_STATUS_OUT_OF_MEMORY.
kestro_status kestro_pdf_flate_encode(kestro_pdf_flate_encoder *encoder, const kestro_pdf_page *page,
                                      kestro_pdf_image_stream *out);
