// Recognising image files by their headers without decoding them, and the
// memory figures that decide how large an image may be before it is decoded.
//
// The header logic reads through a small stream so that it runs on a file and
// on bytes in memory alike. It treats every byte as hostile: it never reads
// outside its 32-byte header buffer, allocates nothing, and its JPEG marker
// scan moves forward on every step, so it ends on any input.
#include "image_probe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>

#if defined(__APPLE__)
#include <mach/mach.h>
#endif

namespace {

// Bytes read into the header buffer. Every format except JPEG is judged from these alone, and
// fewer may arrive from a short input.
constexpr size_t kHeaderSize = 32;
// The scan begins past the two start bytes that is_jpeg has already matched.
constexpr uint64_t kJpegMarkerScanStart = 2;

// Indexed by the format value; kestro_image_format_name maps out-of-range values to entry 0.
constexpr const char *kFormatNames[] = {"unknown", "PNG", "JPEG", "GIF", "BMP", "WebP"};

constexpr uint8_t kPngSignature[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr uint8_t kJpegStart[] = {0xFF, 0xD8};
constexpr uint8_t kVp8StartCode[] = {0x9D, 0x01, 0x2A};
constexpr uint8_t kVp8lSignature = 0x2F;
constexpr int kJpegFill = 0xFF;

// --- Streams -----------------------------------------------------------------

class file_stream {
  public:
    explicit file_stream(std::FILE *file) : file_(file) {}

    // Reads up to `out.size()` bytes; false on a read error (a short read at
    // the end of the file is not one).
    bool read(std::span<uint8_t> out, size_t *out_count) {
        *out_count = std::fread(out.data(), 1, out.size(), file_);
        return std::ferror(file_) == 0;
    }
    // The next byte, or -1 at the end of the file or on a read error.
    int next_byte() {
        const int byte = std::fgetc(file_);
        return byte == EOF ? -1 : byte;
    }
    // Both seeks go through fseek. Seeking beyond the end succeeds, and the reads after it then
    // report the end.
    bool seek_to(uint64_t offset) { return std::fseek(file_, static_cast<long>(offset), SEEK_SET) == 0; }
    bool skip(uint32_t count) { return std::fseek(file_, static_cast<long>(count), SEEK_CUR) == 0; }

  private:
    std::FILE *file_;
};

// Seeking past the end is allowed, as with a file; later reads then find the end.
class memory_stream {
  public:
    explicit memory_stream(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    // Reads stop at the end of the bytes. A position already past the end, after a seek or skip,
    // yields 0 bytes and still succeeds.
    bool read(std::span<uint8_t> out, size_t *out_count) {
        const size_t left = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
        *out_count = out.size() < left ? out.size() : left;
        if (*out_count > 0) std::memcpy(out.data(), bytes_.data() + position_, *out_count);
        position_ += *out_count;
        return true;
    }
    int next_byte() { return position_ < bytes_.size() ? bytes_[position_++] : -1; }
    bool seek_to(uint64_t offset) {
        position_ = offset;
        return true;
    }
    bool skip(uint32_t count) {
        // Refuses only a position that would wrap past UINT64_MAX; moving beyond the data is
        // allowed, and next_byte then returns -1.
        if (position_ > UINT64_MAX - count) return false;
        position_ += count;
        return true;
    }

  private:
    std::span<const uint8_t> bytes_;
    uint64_t position_ = 0;
};

// --- Byte helpers ------------------------------------------------------------

uint32_t be16(const uint8_t *p) {
    // The be and le helpers read big- and little-endian fields. Example: be16 of bytes 01 02 is
    // 258, and le16 of the same bytes is 513.
    return static_cast<uint32_t>(p[0]) << 8 | p[1];
}
uint32_t be32(const uint8_t *p) {
    return be16(p) << 16 | be16(p + 2);
}
uint32_t le16(const uint8_t *p) {
    return static_cast<uint32_t>(p[1]) << 8 | p[0];
}
uint32_t le32(const uint8_t *p) {
    return le16(p + 2) << 16 | le16(p);
}
uint32_t le24(const uint8_t *p) {
    return le16(p) | static_cast<uint32_t>(p[2]) << 16;
}

// A header cut short never matches, so a probe's offsets are checked against its size before any
// memcmp.
bool has_bytes(std::span<const uint8_t> header, size_t offset, std::span<const uint8_t> expected) {
    return header.size() >= offset + expected.size() &&
           std::memcmp(header.data() + offset, expected.data(), expected.size()) == 0;
}

bool has_text(std::span<const uint8_t> header, size_t offset, std::string_view text) {
    return has_bytes(header, offset, {reinterpret_cast<const uint8_t *>(text.data()), text.size()});
}

// True only when the stream delivers every byte asked for; a short read counts as failure.
template <class Stream>
bool read_exactly(Stream &stream, std::span<uint8_t> out) {
    size_t count = 0;
    return stream.read(out, &count) && count == out.size();
}

kestro_status found(uint32_t format, uint32_t width, uint32_t height, kestro_image_info *info) {
    *info = kestro_image_info{format, width, height};
    return KESTRO_STATUS_OK;
}

// --- PNG and GIF -------------------------------------------------------------

bool is_png(std::span<const uint8_t> header) {
    return has_bytes(header, 0, kPngSignature);
}

kestro_status probe_png(std::span<const uint8_t> header, kestro_image_info *info) {
    // Width and height are the two big-endian 32-bit fields after the IHDR tag, at offsets 16 and
    // 20.
    if (header.size() < 24 || !has_text(header, 12, "IHDR")) return KESTRO_STATUS_CORRUPT_IMAGE;
    return found(KESTRO_IMAGE_FORMAT_PNG, be32(&header[16]), be32(&header[20]), info);
}

bool is_gif(std::span<const uint8_t> header) {
    return has_text(header, 0, "GIF87a") || has_text(header, 0, "GIF89a");
}

kestro_status probe_gif(std::span<const uint8_t> header, kestro_image_info *info) {
    // Width and height are little-endian 16-bit fields at offsets 6 and 8.
    if (header.size() < 10) return KESTRO_STATUS_CORRUPT_IMAGE;
    return found(KESTRO_IMAGE_FORMAT_GIF, le16(&header[6]), le16(&header[8]), info);
}

// --- BMP ---------------------------------------------------------------------

constexpr uint32_t kBmpCoreHeaderSize = 12;
constexpr uint32_t kBmpInfoHeaderSize = 40;

bool is_bmp(std::span<const uint8_t> header) {
    return has_text(header, 0, "BM");
}

kestro_status kestro_probe_bmp(std::span<const uint8_t> header, kestro_image_info *info) {
    if (header.size() < 26) return KESTRO_STATUS_CORRUPT_IMAGE;
    // The DIB header size picks the layout: 12 means 16-bit width and height, 40 or more means
    // signed 32-bit ones, and any other size is unsupported.
    const uint32_t dib_size = le32(&header[14]);
    if (dib_size == kBmpCoreHeaderSize) {
        return found(KESTRO_IMAGE_FORMAT_BMP, le16(&header[18]), le16(&header[20]), info);
    }
    if (dib_size < kBmpInfoHeaderSize) return KESTRO_STATUS_UNSUPPORTED_FORMAT;
    const auto width = static_cast<int32_t>(le32(&header[18]));
    const auto height = static_cast<int32_t>(le32(&header[22]));
    // INT32_MIN is refused because its negation does not fit in int32_t.
    if (width <= 0 || height == 0 || height == INT32_MIN) return KESTRO_STATUS_CORRUPT_IMAGE;
    // A negative height marks a bitmap stored top-down.
    const uint32_t rows = height < 0 ? static_cast<uint32_t>(-height) : static_cast<uint32_t>(height);
    return found(KESTRO_IMAGE_FORMAT_BMP, static_cast<uint32_t>(width), rows, info);
}

// --- JPEG --------------------------------------------------------------------

constexpr int kJpegEndOfImage = 0xD9;
constexpr int kJpegStartOfScan = 0xDA;
constexpr uint32_t kJpegFrameHeaderLength = 7;

bool is_jpeg(std::span<const uint8_t> header) {
    return has_bytes(header, 0, kJpegStart);
}

// These markers have no length field after them, so the scan goes straight on to the next marker.
bool is_standalone_marker(int marker) {
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

// C4 (Huffman tables), C8 (reserved) and CC (arithmetic conditioning) sit
// among the frame markers but carry no frame header.
bool is_start_of_frame(int marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// The byte after the next FF and its fill bytes, or -1 at the end.
template <class Stream>
int next_marker(Stream &stream) {
    // Skips to the next FF, then past any run of FF fill bytes. Example: 00 FF FF C0 returns C0.
    int byte = stream.next_byte();
    while (byte >= 0 && byte != kJpegFill)
        byte = stream.next_byte();
    while (byte == kJpegFill)
        byte = stream.next_byte();
    return byte;
}

template <class Stream>
kestro_status read_frame_size(Stream &stream, uint32_t length, kestro_image_info *info) {
    // The length includes its own two bytes, so 7 is the least that holds the precision byte and
    // the two 16-bit sizes.
    if (length < kJpegFrameHeaderLength) return KESTRO_STATUS_CORRUPT_IMAGE;
    uint8_t frame[5];  // precision, height, width
    if (!read_exactly(stream, frame)) return KESTRO_STATUS_CORRUPT_IMAGE;
    // The frame holds the height before the width: height is at frame offset 1 and width at 3.
    return found(KESTRO_IMAGE_FORMAT_JPEG, be16(&frame[3]), be16(&frame[1]), info);
}

// Every turn consumes at least the marker byte and never seeks backwards, so
// the scan ends at the frame header or at the end of any input.
template <class Stream>
kestro_status kestro_probe_jpeg(Stream &stream, kestro_image_info *info) {
    // A scan of memory or of a file always starts over from this fixed offset, whatever the header
    // read consumed.
    if (!stream.seek_to(kJpegMarkerScanStart)) return KESTRO_STATUS_IO_ERROR;
    for (;;) {
        const int marker = next_marker(stream);
        if (marker < 0 || marker == kJpegEndOfImage || marker == kJpegStartOfScan) {
            return KESTRO_STATUS_CORRUPT_IMAGE;
        }
        if (is_standalone_marker(marker)) continue;
        uint8_t length_bytes[2];
        if (!read_exactly(stream, length_bytes)) return KESTRO_STATUS_CORRUPT_IMAGE;
        const uint32_t length = be16(length_bytes);
        // The length counts its own two bytes, so anything below 2 is impossible.
        if (length < 2) return KESTRO_STATUS_CORRUPT_IMAGE;
        if (is_start_of_frame(marker)) return read_frame_size(stream, length, info);
        // Skips the rest of the segment. Example: a length of 16 skips 14 bytes. Skipping past the
        // end is allowed, and the next marker search then finds -1.
        if (!stream.skip(length - 2)) return KESTRO_STATUS_CORRUPT_IMAGE;
    }
}

// --- WebP --------------------------------------------------------------------

bool is_webp(std::span<const uint8_t> header) {
    // RIFF at 0 and WEBP at 8 mark the container; the chunk tag at 12 picks the codec.
    return header.size() >= 12 && has_text(header, 0, "RIFF") && has_text(header, 8, "WEBP");
}

kestro_status probe_vp8(std::span<const uint8_t> header, uint32_t chunk_size, kestro_image_info *info) {
    // The frame start code is at 23 and the sizes are at 26 and 28, so 30 header bytes are needed.
    if (header.size() < 30 || chunk_size < 10 || !has_bytes(header, 23, kVp8StartCode)) {
        return KESTRO_STATUS_CORRUPT_IMAGE;
    }
    // The top two bits of each 16-bit field are an upscaling hint, not size.
    const uint32_t width = header[26] | (header[27] & 0x3Fu) << 8;
    const uint32_t height = header[28] | (header[29] & 0x3Fu) << 8;
    return found(KESTRO_IMAGE_FORMAT_WEBP, width, height, info);
}

kestro_status probe_vp8l(std::span<const uint8_t> header, uint32_t chunk_size, kestro_image_info *info) {
    if (header.size() < 25 || chunk_size < 5 || header[20] != kVp8lSignature)
        return KESTRO_STATUS_CORRUPT_IMAGE;
    // Two 14-bit fields, each storing size - 1.
    const uint32_t width = header[21] + ((header[22] & 0x3Fu) << 8) + 1;
    const uint32_t height = (header[22] >> 6) + header[23] * 4u + ((header[24] & 0x0Fu) << 10) + 1;
    return found(KESTRO_IMAGE_FORMAT_WEBP, width, height, info);
}

kestro_status probe_vp8x(std::span<const uint8_t> header, uint32_t chunk_size, kestro_image_info *info) {
    // Canvas width and height are 24-bit little-endian fields at 24 and 27, so sizes run from 1 to
    // 2^24.
    if (header.size() < 30 || chunk_size < 10) return KESTRO_STATUS_CORRUPT_IMAGE;
    // Two 24-bit canvas fields, each storing size - 1.
    return found(KESTRO_IMAGE_FORMAT_WEBP, le24(&header[24]) + 1, le24(&header[27]) + 1, info);
}

kestro_status kestro_probe_webp(std::span<const uint8_t> header, kestro_image_info *info) {
    if (header.size() < 20) return KESTRO_STATUS_CORRUPT_IMAGE;
    // The chunk size is read once and then checked by each codec probe against the least it must
    // hold.
    const uint32_t chunk_size = le32(&header[16]);
    if (has_text(header, 12, "VP8 ")) return probe_vp8(header, chunk_size, info);
    if (has_text(header, 12, "VP8L")) return probe_vp8l(header, chunk_size, info);
    if (has_text(header, 12, "VP8X")) return probe_vp8x(header, chunk_size, info);
    return KESTRO_STATUS_CORRUPT_IMAGE;
}

// --- The probe ---------------------------------------------------------------

template <class Stream>
kestro_status probe_format(Stream &stream, std::span<const uint8_t> header, kestro_image_info *info) {
    // Each test looks only at the header's leading bytes. Only the JPEG probe reads on from the
    // stream, because its size can sit anywhere after the start.
    if (is_png(header)) return probe_png(header, info);
    if (is_gif(header)) return probe_gif(header, info);
    if (is_bmp(header)) return kestro_probe_bmp(header, info);
    if (is_jpeg(header)) return kestro_probe_jpeg(stream, info);
    if (is_webp(header)) return kestro_probe_webp(header, info);
    return KESTRO_STATUS_UNSUPPORTED_FORMAT;
}

// The info is written only on success, so a failure leaves it zeroed.
template <class Stream>
kestro_status probe_stream(Stream &stream, kestro_image_info *out_info) {
    // On a short input the span below covers only the bytes read, and each probe checks that size
    // before using an offset.
    uint8_t header[kHeaderSize];
    size_t count = 0;
    if (!stream.read(header, &count)) return KESTRO_STATUS_IO_ERROR;
    kestro_image_info info{};
    const kestro_status status = probe_format(stream, std::span<const uint8_t>(header, count), &info);
    if (status != KESTRO_STATUS_OK) return status;
    // A zero width or height from any format counts as corrupt, so a successful probe always
    // reports a nonzero size.
    if (info.width == 0 || info.height == 0) return KESTRO_STATUS_CORRUPT_IMAGE;
    *out_info = info;
    return KESTRO_STATUS_OK;
}

struct file_closer {
    void operator()(std::FILE *file) const { std::fclose(file); }
};

// --- Memory figures ----------------------------------------------------------

#if defined(__APPLE__) || defined(__linux__)
// 0 means "no figure", so a true figure of 0 bytes is reported as 1.
uint64_t memory_figure(uint64_t unit_bytes, uint64_t units) {
    // A product that overflows gives 0, which means no figure rather than a huge one.
    uint64_t bytes = 0;
    if (__builtin_mul_overflow(unit_bytes, units, &bytes)) return 0;
    return bytes == 0 ? 1 : bytes;
}
#endif

#if defined(__linux__)
constexpr uint64_t kKibibyte = 1024;

constexpr std::string_view kAvailableKey = "MemAvailable:";

// Bytes from the rest of a "MemAvailable:   123456 kB" line; 0 if unreadable.
uint64_t parse_available_figure(std::string_view line) {
    // Example: " 123456 kB" gives 123456 KiB, which is 126418944 bytes. A line with no digits or
    // no kB unit gives 0, and so does a number that overflows.
    while (!line.empty() && line.front() == ' ')
        line.remove_prefix(1);
    uint64_t kibibytes = 0;
    size_t digits = 0;
    for (; digits < line.size() && line[digits] >= '0' && line[digits] <= '9'; ++digits) {
        if (__builtin_mul_overflow(kibibytes, 10, &kibibytes) ||
            __builtin_add_overflow(kibibytes, static_cast<uint64_t>(line[digits] - '0'), &kibibytes)) {
            return 0;
        }
    }
    line.remove_prefix(digits);
    while (!line.empty() && line.front() == ' ')
        line.remove_prefix(1);
    if (digits == 0 || !line.starts_with("kB")) return 0;
    return memory_figure(kKibibyte, kibibytes);
}
#endif

// --- Extent of the pixel data --------------------------------------------------

constexpr uint32_t kBmpPixelOffsetAt = 10;
constexpr uint32_t kBmpRunLength8 = 1;
constexpr uint32_t kBmpRunLength4 = 2;
constexpr uint32_t kBmpBitfields = 3;
constexpr uint32_t kBmpAlphaBitfields = 6;
// Deflate never turns one byte into more than 1032; a little more leaves room for the zlib wrapper.
constexpr uint64_t kBestDeflateRatio = 1040;

struct bmp_layout {
    uint64_t pixel_offset;
    uint32_t bits_per_pixel;
    uint32_t compression;
};

// The pixel offset is at 10 in every layout; where the bit depth and compression are read depends
// on the DIB header size. A file too short for those fields fails.
bool read_bmp_layout(std::span<const uint8_t> file, bmp_layout *out) {
    if (file.size() < 30) return false;
    const uint32_t dib_size = le32(&file[14]);
    out->pixel_offset = le32(&file[kBmpPixelOffsetAt]);
    if (dib_size == kBmpCoreHeaderSize) {
        out->bits_per_pixel = le16(&file[24]);
        out->compression = 0;
        return true;
    }
    if (file.size() < 34) return false;
    out->bits_per_pixel = le16(&file[28]);
    out->compression = le32(&file[30]);
    return true;
}

// Rows the run-length codes reach before their end mark; -1 when the data
// stops before that mark.
int64_t bmp_run_length_rows(std::span<const uint8_t> codes, bool four_bit, uint32_t rows) {
    uint64_t at = 0;
    uint64_t row = 0;
    bool row_started = false;
    while (row < rows) {
        if (at + 2 > codes.size()) return -1;
        const uint8_t count = codes[at];
        const uint8_t code = codes[at + 1];
        at += 2;
        if (count > 0) {
            row_started = true;
            continue;
        }
        if (code == 0) {
            ++row;
            row_started = false;
        } else if (code == 1) {
            // A row that has data but no end-of-row code still counts as reached.
            return static_cast<int64_t>(row + (row_started ? 1 : 0));
        } else if (code == 2) {
            if (at + 2 > codes.size()) return -1;
            row += codes[at + 1];
            row_started = true;
            at += 2;
        } else {
            // A literal run, padded to a whole number of 16-bit words.
            const uint64_t literal_bytes = four_bit ? (code + 1u) / 2 : code;
            at += (literal_bytes + 1) & ~uint64_t{1};
            row_started = true;
        }
    }
    return static_cast<int64_t>(row);
}

kestro_status check_bmp_extent(std::span<const uint8_t> file, const kestro_image_info &info) {
    bmp_layout layout{};
    if (!read_bmp_layout(file, &layout)) return KESTRO_STATUS_TRUNCATED;
    // An offset past the end leaves no pixel data at all, so the file is truncated.
    if (layout.pixel_offset > file.size()) return KESTRO_STATUS_TRUNCATED;
    const std::span<const uint8_t> pixels = file.subspan(layout.pixel_offset);
    if (layout.compression == kBmpRunLength8 || layout.compression == kBmpRunLength4) {
        const int64_t reached =
            bmp_run_length_rows(pixels, layout.compression == kBmpRunLength4, info.height);
        return reached >= 0 && static_cast<uint64_t>(reached) >= info.height ? KESTRO_STATUS_OK
                                                                             : KESTRO_STATUS_TRUNCATED;
    }
    // Compressions other than none, run-length and bitfields are not measured and pass unchecked.
    if (layout.compression != 0 && layout.compression != kBmpBitfields &&
        layout.compression != kBmpAlphaBitfields)
        return KESTRO_STATUS_OK;
    // Rows are padded to whole 32-bit words.
    const uint64_t row_bytes = (uint64_t{info.width} * layout.bits_per_pixel + 31) / 32 * 4;
    uint64_t needed = 0;
    if (__builtin_mul_overflow(row_bytes, uint64_t{info.height}, &needed)) return KESTRO_STATUS_TRUNCATED;
    return needed <= pixels.size() ? KESTRO_STATUS_OK : KESTRO_STATUS_TRUNCATED;
}

// Example from the table: colour type 2 gives 3 channels, so depth 8 gives 24 bits. A colour type
// with a 0 entry or beyond the table gives 0, and the check is then skipped.
uint32_t png_bits_per_pixel(uint8_t bit_depth, uint8_t colour_type) {
    constexpr uint32_t kChannels[] = {1, 0, 3, 1, 2, 0, 4};
    const uint32_t channels = colour_type < std::size(kChannels) ? kChannels[colour_type] : 0;
    return channels * bit_depth;
}

kestro_status check_png_extent(std::span<const uint8_t> file, const kestro_image_info &info) {
    if (file.size() < 26) return KESTRO_STATUS_TRUNCATED;
    // Bit depth and colour type are the IHDR bytes right after width and height.
    const uint32_t bits = png_bits_per_pixel(file[24], file[25]);
    if (bits == 0) return KESTRO_STATUS_OK;
    // Each row is one filter byte and its samples, before compression.
    const uint64_t row_bytes = (uint64_t{info.width} * bits + 7) / 8 + 1;
    uint64_t raw = 0;
    if (__builtin_mul_overflow(row_bytes, uint64_t{info.height}, &raw)) return KESTRO_STATUS_TRUNCATED;
    // Deflate's best ratio gives a lower bound on the file size. Example: width 100 at 24 bits is
    // 301 bytes per row; 1000 rows make 301000 bytes, so any file of 289 bytes or more passes.
    return raw / kBestDeflateRatio <= file.size() ? KESTRO_STATUS_OK : KESTRO_STATUS_TRUNCATED;
}

}  // namespace

// Only a regular file is OK. Mode 0, left when fstat fails, falls through to NOT_REGULAR_FILE.
kestro_status kestro_status_of_file_mode(uint32_t mode) {
    if (S_ISREG(mode)) return KESTRO_STATUS_OK;
    if (S_ISDIR(mode)) return KESTRO_STATUS_IS_FOLDER;
    if (S_ISFIFO(mode)) return KESTRO_STATUS_IS_PIPE;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return KESTRO_STATUS_IS_DEVICE;
    return KESTRO_STATUS_NOT_REGULAR_FILE;
}

// Only errors with their own status are mapped; every other errno becomes IO_ERROR.
kestro_status kestro_status_of_open_error(int error) {
    if (error == ELOOP) return KESTRO_STATUS_SYMLINK_LOOP;
    if (error == EISDIR) return KESTRO_STATUS_IS_FOLDER;
    if (error == ENOENT || error == ENOTDIR) return KESTRO_STATUS_NOT_FOUND;
    return KESTRO_STATUS_IO_ERROR;
}

kestro_status kestro_image_probe_file(const char *path, kestro_image_info *out_info) {
    if (out_info != nullptr) *out_info = kestro_image_info{};
    if (path == nullptr || out_info == nullptr || path[0] == '\0') return KESTRO_STATUS_INVALID_ARGUMENT;
    // Without O_NONBLOCK an open of a FIFO waits for a writer that may never come.
    const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return kestro_status_of_open_error(errno);
    struct stat status {};
    // Folders, pipes and devices are refused before any byte is read. The descriptor is closed
    // here because no FILE owns it yet.
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(descriptor);
        return kestro_status_of_file_mode(status.st_mode);
    }
    // Once fdopen succeeds, the FILE owns the descriptor and fclose closes both. Only when it
    // fails is close needed.
    const std::unique_ptr<std::FILE, file_closer> file(fdopen(descriptor, "rb"));
    if (file == nullptr) {
        close(descriptor);
        return KESTRO_STATUS_IO_ERROR;
    }
    file_stream stream(file.get());
    return probe_stream(stream, out_info);
}

kestro_status kestro_image_probe_memory(const uint8_t *data, size_t size, kestro_image_info *out_info) {
    if (out_info != nullptr) *out_info = kestro_image_info{};
    // Null data with size 0 is an empty input: no format matches and the result is
    // UNSUPPORTED_FORMAT.
    if (out_info == nullptr || (data == nullptr && size > 0)) return KESTRO_STATUS_INVALID_ARGUMENT;
    memory_stream stream(std::span<const uint8_t>(data, size));
    return probe_stream(stream, out_info);
}

// data must be the whole file, since the BMP and PNG checks measure it against the sizes in info.
// Every other format passes.
kestro_status kestro_image_check_extent(const uint8_t *data, size_t size, const kestro_image_info *info) {
    if (info == nullptr || (data == nullptr && size > 0)) return KESTRO_STATUS_INVALID_ARGUMENT;
    const std::span<const uint8_t> file(data, size);
    if (info->format == KESTRO_IMAGE_FORMAT_BMP) return check_bmp_extent(file, *info);
    if (info->format == KESTRO_IMAGE_FORMAT_PNG) return check_png_extent(file, *info);
    return KESTRO_STATUS_OK;
}

const char *kestro_image_format_name(uint32_t format) {
    return format < std::size(kFormatNames) ? kFormatNames[format]
                                            : kFormatNames[KESTRO_IMAGE_FORMAT_UNKNOWN];
}

#if defined(__APPLE__)
// Counts free and inactive pages times the page size, and frees the host port on every path. Any
// failed query gives 0.
uint64_t kestro_available_memory_bytes(void) {
    const mach_port_t host = mach_host_self();
    vm_size_t page_size = 0;
    vm_statistics64_data_t statistics{};
    mach_msg_type_number_t count = HOST_VM_INFO64_COUNT;
    const bool answered =
        host_page_size(host, &page_size) == KERN_SUCCESS &&
        host_statistics64(host, HOST_VM_INFO64, reinterpret_cast<host_info64_t>(&statistics), &count) ==
            KERN_SUCCESS;
    mach_port_deallocate(mach_task_self(), host);
    if (!answered || page_size == 0) return 0;
    const uint64_t pages = static_cast<uint64_t>(statistics.free_count) + statistics.inactive_count;
    return memory_figure(page_size, pages);
}
#elif defined(__linux__)
// Returns the MemAvailable line's figure, or 0 when the file or the line cannot be read.
uint64_t kestro_available_memory_bytes(void) {
    const std::unique_ptr<std::FILE, file_closer> file(std::fopen("/proc/meminfo", "r"));
    if (file == nullptr) return 0;
    char line[256];
    while (std::fgets(line, sizeof line, file.get()) != nullptr) {
        const std::string_view text(line);
        if (text.starts_with(kAvailableKey)) return parse_available_figure(text.substr(kAvailableKey.size()));
    }
    return 0;
}
#else
// With no source for a figure, the result is 0, the same as a failed query.
uint64_t kestro_available_memory_bytes(void) {
    return 0;
}
#endif

// Reserves 12 bytes per pixel. The usable memory is half of what is available, or an eighth of the
// total when availability is unknown, and never more than a quarter of the total. Example: 16 GiB
// total with 10 GiB available gives 5 GiB, capped at 4 GiB, so 357913941 pixels. With both figures
// at 0 the budget is 0.
uint64_t kestro_image_pixel_budget(uint64_t total_ram_bytes, uint64_t available_bytes) {
    constexpr uint64_t kReservedBytesPerPixel = 12;
    if (total_ram_bytes == 0) return available_bytes / 2 / kReservedBytesPerPixel;
    const uint64_t usable = available_bytes != 0 ? available_bytes / 2 : total_ram_bytes / 8;
    const uint64_t ceiling = total_ram_bytes / 4;
    return (usable < ceiling ? usable : ceiling) / kReservedBytesPerPixel;
}
