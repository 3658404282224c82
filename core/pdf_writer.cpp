// Image-only PDF files: one run-length or Flate encoded RGB image per page,
// pulled from the caller one page at a time, written front to back under a
// temporary name and renamed over the destination only once complete, so the
// destination is either the whole new file or exactly what it was before.
#include "pdf_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <span>
#include <string>

#include "pdf_text_internal.h"
#include "pdf_writer_internal.h"

namespace {

constexpr size_t kStreamCapacity = size_t{1} << 20;
constexpr size_t kFormattedCapacity = 512;
// A cross-reference entry holds an offset in ten decimal digits.
constexpr uint64_t kOffsetLimit = 10'000'000'000u;
constexpr uint32_t kA4WidthPt = 595;
constexpr uint32_t kA4HeightPt = 842;
constexpr size_t kContentCapacity = 128;
constexpr size_t kInfoTextLimit = 4096;
constexpr unsigned kTemporaryAttempts = 1000;
constexpr size_t kTemporaryNameSlack = 48;
constexpr mode_t kPermissionBits = 0777;
constexpr mode_t kPrivateMode = 0600;
constexpr mode_t kNewFileMode = 0666;
// Objects 1 and 2 are the catalog and the page tree; each page has three,
// and the text layer's font and the Info dictionary follow the last page.
constexpr uint64_t kMaxPageCount = (SIZE_MAX / sizeof(int64_t) - 4 - kPdfTextFontObjects) / 3;
// The four bytes above 127 tell transfer programs that the file is binary.
constexpr char kHeader[] = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";

size_t page_object(uint64_t page_index) {
    return static_cast<size_t>(3 * page_index + 3);
}
size_t content_object(uint64_t page_index) {
    return page_object(page_index) + 1;
}
size_t image_object(uint64_t page_index) {
    return page_object(page_index) + 2;
}

bool write_all(int fd, const uint8_t *bytes, size_t count) {
    while (count > 0) {
        const ssize_t written = ::write(fd, bytes, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

bool fail(pdf_stream *stream) {
    stream->failed = true;
    return false;
}

// The status a failed file call answers with: a full disk or quota is the
// user's to fix, so it is told apart from every other I/O error.
kestro_status file_error_status(int error) {
    if (error == ENOSPC || error == EDQUOT) return KESTRO_STATUS_DISK_FULL;
    if (error == EEXIST) return KESTRO_STATUS_EXISTS;
    return KESTRO_STATUS_IO_ERROR;
}

// A write that the file refused: its reason is kept for the status.
bool fail_with_errno(pdf_stream *stream) {
    stream->error = errno;
    return fail(stream);
}

// Where the next object or the cross-reference table begins; false when the
// stream has failed or the offset would not fit a cross-reference entry.
bool next_offset(pdf_stream *stream, int64_t *offset) {
    const uint64_t position = pdf_stream_position(stream);
    if (stream->failed || position >= kOffsetLimit) return fail(stream);
    *offset = static_cast<int64_t>(position);
    return true;
}

// Records where an object begins and writes its header line.
bool begin_object(pdf_stream *stream, int64_t *offsets, size_t object) {
    return next_offset(stream, &offsets[object]) && pdf_stream_printf(stream, "%zu 0 obj\n", object);
}

bool write_catalog_and_page_tree(pdf_stream *stream, int64_t *offsets, uint64_t page_count) {
    if (!pdf_stream_write(stream, kHeader, sizeof kHeader - 1) || !begin_object(stream, offsets, 1) ||
        !pdf_stream_printf(stream, "<< /Type /Catalog /Pages 2 0 R >>\nendobj\n") ||
        !begin_object(stream, offsets, 2) || !pdf_stream_printf(stream, "<< /Type /Pages /Kids ["))
        return false;
    for (uint64_t k = 0; k < page_count; ++k) {
        const char *separator = k + 1 == page_count ? "]" : " ";
        if (!pdf_stream_printf(stream, "%zu 0 R%s", page_object(k), separator)) return false;
    }
    return pdf_stream_printf(stream, " /Count %zu >>\nendobj\n", static_cast<size_t>(page_count));
}

bool info_text_fits(const char *text) {
    return text == nullptr || std::strlen(text) <= kInfoTextLimit;
}

bool write_cross_reference(pdf_stream *stream, const int64_t *offsets, size_t table_size, bool with_info) {
    int64_t start = 0;
    if (!next_offset(stream, &start) ||
        !pdf_stream_printf(stream, "xref\n0 %zu\n0000000000 65535 f \n", table_size))
        return false;
    for (size_t object = 1; object < table_size; ++object)
        if (!pdf_stream_printf(stream, "%010" PRId64 " 00000 n \n", offsets[object])) return false;
    if (with_info && !pdf_stream_printf(stream, "trailer\n<< /Size %zu /Root 1 0 R /Info %zu 0 R >>\n",
                                        table_size, table_size - 1))
        return false;
    if (!with_info && !pdf_stream_printf(stream, "trailer\n<< /Size %zu /Root 1 0 R >>\n", table_size))
        return false;
    // Readers look for the standard end-of-file marker "%%EOF" near the end of the file.
    return pdf_stream_printf(stream, "startxref\n%" PRId64 "\n%%%%EOF\n", start);
}

// The code point of the UTF-8 sequence at `bytes` (not at its end) into
// *code, U+FFFD for a malformed one; returns the bytes it took.
size_t pdf_utf8_decode(const unsigned char *bytes, uint32_t *code) {
    struct sequence {
        unsigned char first, last;  // lead bytes
        size_t length;
        unsigned char mask;
        uint32_t minimum;  // below it the sequence is overlong
    };
    static constexpr sequence kSequences[] = {{0x00, 0x7F, 1, 0x7F, 0},
                                              {0xC2, 0xDF, 2, 0x1F, 0x80},
                                              {0xE0, 0xEF, 3, 0x0F, 0x800},
                                              {0xF0, 0xF4, 4, 0x07, 0x10000}};
    *code = 0xFFFD;
    for (const sequence &kind : kSequences) {
        if (bytes[0] < kind.first || bytes[0] > kind.last) continue;
        uint32_t value = bytes[0] & kind.mask;
        for (size_t k = 1; k < kind.length; ++k) {
            if ((bytes[k] & 0xC0) != 0x80) return k;
            value = (value << 6) | (bytes[k] & 0x3Fu);
        }
        const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
        if (value >= kind.minimum && value <= 0x10FFFF && !surrogate) *code = value;
        return kind.length;
    }
    return 1;
}

// Writes `text` as a PDF text string: UTF-16BE with its byte order mark, in
// hex, which needs no escaping and carries every script. Malformed UTF-8
// becomes U+FFFD.
bool write_text_string(pdf_stream *stream, const char *text) {
    if (!pdf_stream_printf(stream, "<FEFF")) return false;
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    for (size_t i = 0; bytes[i] != 0;) {
        uint32_t code = 0xFFFD;
        const size_t length = pdf_utf8_decode(bytes + i, &code);
        i += length;
        if (code >= 0x10000) {
            code -= 0x10000;
            if (!pdf_stream_printf(stream, "%04X%04X", 0xD800 + (code >> 10), 0xDC00 + (code & 0x3FF)))
                return false;
        } else if (!pdf_stream_printf(stream, "%04X", code)) {
            return false;
        }
    }
    return pdf_stream_printf(stream, ">");
}

// The Info dictionary is the file's last object, `object`.
bool write_info(pdf_stream *stream, int64_t *offsets, size_t object, const kestro_pdf_info &info) {
    if (!begin_object(stream, offsets, object) || !pdf_stream_printf(stream, "<<")) return false;
    if (info.title != nullptr &&
        !(pdf_stream_printf(stream, " /Title ") && write_text_string(stream, info.title)))
        return false;
    if (info.producer != nullptr &&
        !(pdf_stream_printf(stream, " /Producer ") && write_text_string(stream, info.producer)))
        return false;
    const time_t when = static_cast<time_t>(info.creation_time);
    struct tm utc;
    if (gmtime_r(&when, &utc) != nullptr &&
        !pdf_stream_printf(stream, " /CreationDate (D:%04d%02d%02d%02d%02d%02dZ)", utc.tm_year + 1900,
                           utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec))
        return false;
    return pdf_stream_printf(stream, " >>\nendobj\n");
}

// Acquires, writes and releases every page in order, stopping at the first
// failure; release also sees the page whose acquire or write failed.
kestro_status write_pages(pdf_stream *stream, int64_t *offsets, uint64_t page_count,
                          pdf_page_encoder *encoder, pdf_text_font *font, kestro_pdf_acquire_fn acquire,
                          kestro_pdf_release_fn release, void *user) {
    for (uint64_t k = 0; k < page_count; ++k) {
        kestro_pdf_page page{};
        kestro_status status = acquire(user, k, &page);
        if (status == KESTRO_STATUS_OK) status = pdf_write_page(stream, offsets, k, &page, encoder, font);
        if (release != nullptr) release(user, k, &page);
        if (status != KESTRO_STATUS_OK) return status;
    }
    return KESTRO_STATUS_OK;
}

kestro_status write_document(int fd, int64_t *offsets, uint64_t page_count, const kestro_pdf_info *info,
                             pdf_page_encoder *encoder, kestro_pdf_acquire_fn acquire,
                             kestro_pdf_release_fn release, void *user) {
    pdf_stream stream;
    if (!pdf_stream_open(&stream, fd)) return KESTRO_STATUS_IO_ERROR;
    kestro_status status = KESTRO_STATUS_IO_ERROR;
    // Files without words end with their last page, byte for byte as before the text layer existed.
    pdf_text_font font{static_cast<size_t>(3 * page_count + 3), false};
    if (write_catalog_and_page_tree(&stream, offsets, page_count)) {
        status = write_pages(&stream, offsets, page_count, encoder, &font, acquire, release, user);
        if (status == KESTRO_STATUS_OK && font.used)
            status = pdf_text_write_font(&stream, offsets, font.first_object);
        size_t table_size = font.first_object + (font.used ? kPdfTextFontObjects : 0);
        if (status == KESTRO_STATUS_OK && info != nullptr) {
            if (!write_info(&stream, offsets, table_size, *info)) status = KESTRO_STATUS_IO_ERROR;
            ++table_size;
        }
        if (status == KESTRO_STATUS_OK &&
            !write_cross_reference(&stream, offsets, table_size, info != nullptr))
            status = KESTRO_STATUS_IO_ERROR;
    }
    if (!pdf_stream_close(&stream) && status == KESTRO_STATUS_OK) status = KESTRO_STATUS_IO_ERROR;
    if (status == KESTRO_STATUS_IO_ERROR && stream.error != 0) status = file_error_status(stream.error);
    return status;
}

// Permission bits an existing regular destination keeps across the rename.
std::optional<mode_t> destination_permissions(const char *path) {
    struct stat info;
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return info.st_mode & kPermissionBits;
}

struct temporary_file {
    char *name = nullptr;
    int fd = -1;
};

// The length of the folder part of `path`, its last slash included; 0 for a bare name.
size_t folder_length(const char *path) {
    const char *slash = std::strrchr(path, '/');
    return slash == nullptr ? 0 : static_cast<size_t>(slash - path) + 1;
}

// Creates ".tolvane-<pid>-<n>.tmp" in the destination's folder. The name is
// short whatever the destination's length, so a destination whose name is near
// the file system's limit still has room beside it. Exclusive creation keeps
// two writers aimed at one destination from sharing a file, and a name that
// exists already is never touched.
kestro_status create_temporary(const char *path, mode_t mode, temporary_file *temp) {
    const size_t folder = folder_length(path);
    if (folder > SIZE_MAX - kTemporaryNameSlack) return KESTRO_STATUS_IO_ERROR;
    const size_t capacity = folder + kTemporaryNameSlack;
    char *name = static_cast<char *>(std::malloc(capacity));
    if (name == nullptr) return KESTRO_STATUS_OUT_OF_MEMORY;
    const unsigned long pid = static_cast<unsigned long>(getpid());
    int error = 0;
    for (unsigned attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
        const int length = std::snprintf(name, capacity, "%.*s.tolvane-%lu-%u.tmp", static_cast<int>(folder),
                                         path, pid, attempt);
        if (length < 0 || static_cast<size_t>(length) >= capacity) break;
        const int fd = ::open(name, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, mode);
        if (fd >= 0) {
            *temp = temporary_file{name, fd};
            return KESTRO_STATUS_OK;
        }
        error = errno;
        if (error != EEXIST) break;
    }
    std::free(name);
    if (error == ENOENT || error == ENOTDIR) return KESTRO_STATUS_NO_SUCH_FOLDER;
    return error == EEXIST ? KESTRO_STATUS_IO_ERROR : file_error_status(error);
}

// Moves the finished file to `path` only when no file is there, however late
// that file appeared. Where the atomic call is missing (or the file system
// refuses it) a hard link does the same: it fails on an existing name.
bool rename_without_replacing(const char *from, const char *to) {
#if defined(__APPLE__)
    if (renamex_np(from, to, RENAME_EXCL) == 0) return true;
    if (errno != ENOTSUP) return false;
#elif defined(__linux__)
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
#endif
    if (::link(from, to) != 0) return false;
    ::unlink(from);
    return true;
}

// A rename is durable only once the folder that holds the new name is on disk.
void sync_folder_of(const char *path) {
    const size_t folder = folder_length(path);
    std::string name = folder == 0 ? std::string(".") : std::string(path, folder);
    const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    // Some file systems cannot sync a folder; the file itself is on disk already.
    (void)::fsync(fd);
    ::close(fd);
}

// Puts the complete temporary file in the destination's place, on disk first.
kestro_status commit_temporary(const temporary_file &temp, const char *path, kestro_pdf_replace replace) {
    kestro_status status = KESTRO_STATUS_OK;
    if (::fsync(temp.fd) != 0) status = file_error_status(errno);
    if (::close(temp.fd) != 0 && status == KESTRO_STATUS_OK) status = file_error_status(errno);
    if (status != KESTRO_STATUS_OK) return status;
    const bool moved = replace == KESTRO_PDF_REPLACE_EXISTING ? std::rename(temp.name, path) == 0
                                                              : rename_without_replacing(temp.name, path);
    if (!moved) return file_error_status(errno);
    sync_folder_of(path);
    return KESTRO_STATUS_OK;
}

// A page's image as it goes into the file: bytes encoded already, or pixels
// to be run-length encoded straight into the file.
struct page_image {
    int32_t encoding;  // kestro_pdf_encoding
    bool predicted;
    std::span<const uint8_t> encoded;
    std::span<const uint8_t> pixels;
    uint64_t length;  // of the encoded bytes
};

// A caller's stream, checked for what can be checked without decoding it.
kestro_status borrow_image(const kestro_pdf_image_stream *stream, page_image *image) {
    const bool known =
        stream->encoding == KESTRO_PDF_ENCODING_RUN_LENGTH || stream->encoding == KESTRO_PDF_ENCODING_FLATE;
    // PDF defines the PNG predictors for Flate (and LZW) only.
    const bool predictable = !stream->predicted || stream->encoding == KESTRO_PDF_ENCODING_FLATE;
    if (stream->bytes == nullptr || stream->size == 0 || stream->size > stream->capacity || !known ||
        !predictable)
        return KESTRO_STATUS_INVALID_ARGUMENT;
    if constexpr (SIZE_MAX < UINT64_MAX) {
        if (stream->size > SIZE_MAX) return KESTRO_STATUS_TOO_LARGE;
    }
    *image = page_image{stream->encoding,
                        stream->predicted,
                        {stream->bytes, static_cast<size_t>(stream->size)},
                        {},
                        stream->size};
    return KESTRO_STATUS_OK;
}

kestro_status flate_image(const kestro_pdf_page *page, pdf_page_encoder *encoder, page_image *image) {
    if (encoder->flate == nullptr) {
        if (const kestro_status status = kestro_pdf_flate_encoder_create(&encoder->flate);
            status != KESTRO_STATUS_OK)
            return status;
    }
    pdf_flate_image flate;
    if (const kestro_status status = pdf_flate_compress(encoder->flate, page, &flate);
        status != KESTRO_STATUS_OK)
        return status;
    *image = page_image{KESTRO_PDF_ENCODING_FLATE, flate.predicted, flate.bytes, {}, flate.bytes.size()};
    return KESTRO_STATUS_OK;
}

// Encodes the page's pixels with the writer's encoding. Run-length only
// measures here; its bytes are made while they are written.
kestro_status encode_image(const kestro_pdf_page *page, pdf_page_encoder *encoder, page_image *image) {
    size_t byte_count = 0;
    if (page->rgb == nullptr || !pdf_rgb_byte_count(page, &byte_count)) return KESTRO_STATUS_INVALID_ARGUMENT;
    if (encoder != nullptr && encoder->encoding == KESTRO_PDF_ENCODING_FLATE)
        return flate_image(page, encoder, image);
    const std::span<const uint8_t> pixels{page->rgb, byte_count};
    uint64_t length = 0;
    if (!pdf_run_length_size(pixels, &length)) return KESTRO_STATUS_TOO_LARGE;
    *image = page_image{KESTRO_PDF_ENCODING_RUN_LENGTH, false, {}, pixels, length};
    return KESTRO_STATUS_OK;
}

bool write_filter(pdf_stream *stream, const page_image &image, uint32_t width) {
    if (image.encoding == KESTRO_PDF_ENCODING_RUN_LENGTH)
        return pdf_stream_printf(stream, "/Filter /RunLengthDecode ");
    if (!image.predicted) return pdf_stream_printf(stream, "/Filter /FlateDecode ");
    return pdf_stream_printf(
        stream,
        "/Filter /FlateDecode /DecodeParms << /Predictor 15 /Colors 3 /BitsPerComponent 8 /Columns %u >> ",
        width);
}

bool write_image_data(pdf_stream *stream, const page_image &image) {
    if (!image.pixels.empty()) return pdf_write_run_length(stream, image.pixels.data(), image.pixels.size());
    return pdf_stream_write(stream, image.encoded.data(), image.encoded.size());
}

kestro_status pdf_array_acquire(void *user, uint64_t page_index, kestro_pdf_page *page) {
    *page = static_cast<const kestro_pdf_page *>(user)[page_index];
    return KESTRO_STATUS_OK;
}

}  // namespace

bool pdf_stream_open(pdf_stream *stream, int fd) {
    *stream = pdf_stream{fd, nullptr, 0, 0, 0, true, 0};
    const off_t start = ::lseek(fd, 0, SEEK_CUR);
    if (start < 0) return false;
    stream->buffer = static_cast<uint8_t *>(std::malloc(kStreamCapacity));
    if (stream->buffer == nullptr) return false;
    stream->capacity = kStreamCapacity;
    stream->flushed_end = static_cast<uint64_t>(start);
    stream->failed = false;
    return true;
}

bool pdf_stream_flush(pdf_stream *stream) {
    if (stream->failed) return false;
    if (!write_all(stream->fd, stream->buffer, stream->used)) return fail_with_errno(stream);
    stream->flushed_end += stream->used;
    stream->used = 0;
    return true;
}

bool pdf_stream_write(pdf_stream *stream, const void *bytes, size_t count) {
    if (stream->failed) return false;
    if (count > stream->capacity - stream->used) {
        if (!pdf_stream_flush(stream)) return false;
        if (count >= stream->capacity) {
            if (!write_all(stream->fd, static_cast<const uint8_t *>(bytes), count))
                return fail_with_errno(stream);
            stream->flushed_end += count;
            return true;
        }
    }
    std::memcpy(stream->buffer + stream->used, bytes, count);
    stream->used += count;
    return true;
}

bool pdf_stream_printf(pdf_stream *stream, const char *format, ...) {
    char text[kFormattedCapacity];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    if (length < 0 || static_cast<size_t>(length) >= sizeof text) return fail(stream);
    return pdf_stream_write(stream, text, static_cast<size_t>(length));
}

bool pdf_stream_close(pdf_stream *stream) {
    const bool flushed = stream->buffer != nullptr && pdf_stream_flush(stream);
    std::free(stream->buffer);
    stream->buffer = nullptr;
    stream->capacity = 0;
    stream->used = 0;
    return flushed;
}

bool pdf_rgb_byte_count(const kestro_pdf_page *page, size_t *count) {
    const uint64_t pixels = uint64_t{page->width} * page->height;
    if (pixels > UINT64_MAX / 3) return false;
    if constexpr (SIZE_MAX < UINT64_MAX) {
        if (pixels > SIZE_MAX / 3) return false;
    }
    *count = static_cast<size_t>(pixels * 3);
    return true;
}

kestro_status pdf_write_page(pdf_stream *stream, int64_t *offsets, uint64_t page_index,
                             const kestro_pdf_page *page, pdf_page_encoder *encoder, pdf_text_font *font) {
    if (stream == nullptr || offsets == nullptr || page == nullptr || page_index >= kMaxPageCount)
        return KESTRO_STATUS_INVALID_ARGUMENT;
    if (page->width == 0 || page->height == 0) return KESTRO_STATUS_INVALID_ARGUMENT;
    page_image image;
    const kestro_status status =
        page->encoded != nullptr ? borrow_image(page->encoded, &image) : encode_image(page, encoder, &image);
    if (status != KESTRO_STATUS_OK) return status;
    const uint32_t width_pt = page->page_width_pt != 0 ? page->page_width_pt : kA4WidthPt;
    const uint32_t height_pt = page->page_height_pt != 0 ? page->page_height_pt : kA4HeightPt;

    char content[kContentCapacity];
    const int content_length =
        std::snprintf(content, sizeof content, "q %u 0 0 %u 0 0 cm /Im0 Do Q\n", width_pt, height_pt);
    if (content_length < 0 || static_cast<size_t>(content_length) >= sizeof content)
        return KESTRO_STATUS_TOO_LARGE;

    pdf_text_buffer text{};
    if (font != nullptr && page->text != nullptr) {
        const kestro_status made =
            pdf_text_content(page->text, page->width, page->height, width_pt, height_pt, &text);
        if (made != KESTRO_STATUS_OK) {
            pdf_text_buffer_free(&text);
            return made;
        }
    }
    char font_resource[64] = "";
    if (text.size > 0) {
        std::snprintf(font_resource, sizeof font_resource, " /Font << /F0 %zu 0 R >>", font->first_object);
        font->used = true;
    }

    const bool written =
        begin_object(stream, offsets, page_object(page_index)) &&
        pdf_stream_printf(stream,
                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %u %u] /Resources << /XObject << /Im0 "
                          "%zu 0 R >>%s >> /Contents %zu 0 R >>\nendobj\n",
                          width_pt, height_pt, image_object(page_index), font_resource,
                          content_object(page_index)) &&
        begin_object(stream, offsets, content_object(page_index)) &&
        pdf_stream_printf(stream, "<< /Length %zu >>\nstream\n",
                          static_cast<size_t>(content_length) + text.size) &&
        pdf_stream_write(stream, content, static_cast<size_t>(content_length)) &&
        (text.size == 0 || pdf_stream_write(stream, text.bytes, text.size)) &&
        pdf_stream_printf(stream, "endstream\nendobj\n") &&
        begin_object(stream, offsets, image_object(page_index)) &&
        pdf_stream_printf(stream,
                          "<< /Type /XObject /Subtype /Image /Width %u /Height %u /ColorSpace /DeviceRGB "
                          "/BitsPerComponent 8 ",
                          page->width, page->height) &&
        write_filter(stream, image, page->width) &&
        pdf_stream_printf(stream, "/Length %" PRIu64 " >>\nstream\n", image.length) &&
        write_image_data(stream, image) && pdf_stream_printf(stream, "\nendstream\nendobj\n");
    pdf_text_buffer_free(&text);
    return written ? KESTRO_STATUS_OK : KESTRO_STATUS_IO_ERROR;
}

kestro_status kestro_pdf_write_stream_to(const char *path, kestro_pdf_replace replace, uint64_t page_count,
                                         kestro_pdf_encoding encoding, const kestro_pdf_info *info,
                                         kestro_pdf_acquire_fn acquire, kestro_pdf_release_fn release,
                                         void *user) {
    if (path == nullptr || path[0] == '\0' || acquire == nullptr || page_count == 0)
        return KESTRO_STATUS_INVALID_ARGUMENT;
    if (info != nullptr && (!info_text_fits(info->title) || !info_text_fits(info->producer)))
        return KESTRO_STATUS_INVALID_ARGUMENT;
    if (encoding != KESTRO_PDF_ENCODING_RUN_LENGTH && encoding != KESTRO_PDF_ENCODING_FLATE)
        return KESTRO_STATUS_INVALID_ARGUMENT;
    if (replace != KESTRO_PDF_REPLACE_EXISTING && replace != KESTRO_PDF_KEEP_EXISTING)
        return KESTRO_STATUS_INVALID_ARGUMENT;
    if (page_count > kMaxPageCount) return KESTRO_STATUS_TOO_LARGE;
    const size_t table_size = static_cast<size_t>(3 * page_count + 3) + kPdfTextFontObjects + 1;
    int64_t *offsets = static_cast<int64_t *>(std::calloc(table_size, sizeof(int64_t)));
    if (offsets == nullptr) return KESTRO_STATUS_OUT_OF_MEMORY;

    const std::optional<mode_t> permissions = destination_permissions(path);
    pdf_page_encoder encoder{encoding, nullptr};
    temporary_file temp;
    // A new file is created as any new file is, 0666 less the umask, so a PDF saved into a shared folder can
    // be read there; one that replaces a file starts private and takes that file's bits.
    kestro_status status =
        create_temporary(path, permissions.has_value() ? kPrivateMode : kNewFileMode, &temp);
    if (status == KESTRO_STATUS_OK) {
        if (permissions.has_value() && ::fchmod(temp.fd, *permissions) != 0)
            status = KESTRO_STATUS_IO_ERROR;
        else
            status = write_document(temp.fd, offsets, page_count, info, &encoder, acquire, release, user);
        if (status == KESTRO_STATUS_OK)
            status = commit_temporary(temp, path, replace);
        else
            ::close(temp.fd);
        if (status != KESTRO_STATUS_OK) ::unlink(temp.name);
        std::free(temp.name);
    }
    kestro_pdf_flate_encoder_destroy(encoder.flate);
    std::free(offsets);
    return status;
}

kestro_status kestro_pdf_write_stream(const char *path, uint64_t page_count, kestro_pdf_encoding encoding,
                                      kestro_pdf_acquire_fn acquire, kestro_pdf_release_fn release,
                                      void *user) {
    return kestro_pdf_write_stream_to(path, KESTRO_PDF_REPLACE_EXISTING, page_count, encoding, nullptr,
                                      acquire, release, user);
}

kestro_status kestro_pdf_write_stream_info(const char *path, uint64_t page_count,
                                           kestro_pdf_encoding encoding, const kestro_pdf_info *info,
                                           kestro_pdf_acquire_fn acquire, kestro_pdf_release_fn release,
                                           void *user) {
    return kestro_pdf_write_stream_to(path, KESTRO_PDF_REPLACE_EXISTING, page_count, encoding, info, acquire,
                                      release, user);
}

kestro_status kestro_pdf_write_rgb_stream(const char *path, uint64_t page_count,
                                          kestro_pdf_acquire_fn acquire, kestro_pdf_release_fn release,
                                          void *user) {
    return kestro_pdf_write_stream(path, page_count, KESTRO_PDF_ENCODING_RUN_LENGTH, acquire, release, user);
}

kestro_status kestro_pdf_write_rgb(const char *path, const kestro_pdf_page *pages, uint64_t page_count) {
    if (pages == nullptr) return KESTRO_STATUS_INVALID_ARGUMENT;
    return kestro_pdf_write_rgb_stream(path, page_count, pdf_array_acquire, nullptr,
                                       const_cast<kestro_pdf_page *>(pages));
}
