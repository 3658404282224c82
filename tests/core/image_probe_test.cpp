/*
 * Tests the image header probe, which reports format, width and height from the first bytes of a
 * PNG, GIF, BMP, JPEG or WebP image. It also covers the format-name lookup, the pixel budget
 * formula and, on Linux, the available-memory figure. Helpers build each header byte by byte, big-
 * or little-endian as the format needs, so a case can set one field to an edge value or cut the
 * header short. run_cases probes every case both from a file and from memory and expects the same
 * result. A failed probe must leave the info zeroed.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#if defined(__linux__)
#include <sys/sysinfo.h>
#endif

#include "kestro.h"

namespace {

using bytes = std::vector<uint8_t>;

// --- Building headers by hand -------------------------------------------------

bytes operator+(bytes a, const bytes &b) {
    // Concatenation by value, so helpers can chain pieces with +.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

bytes text(const std::string &s) {
    return bytes(s.begin(), s.end());
}
bytes be16(uint32_t v) {
    return {uint8_t(v >> 8), uint8_t(v)};
}
bytes be32(uint32_t v) {
    // High half first: be32(13) gives 0, 0, 0, 13.
    return be16(v >> 16) + be16(v & 0xFFFF);
}
bytes le16(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8)};
}
bytes le24(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16)};
}
bytes le32(uint32_t v) {
    // Low half first: le32(1000) gives 0xE8, 0x03, 0, 0.
    return le16(v & 0xFFFF) + le16(v >> 16);
}
bytes zeros(size_t n) {
    return bytes(n, 0);
}
bytes first(bytes b, size_t n) {
    // Cuts a header to n bytes for truncation cases; an n past the end would pad with zeros.
    b.resize(n);
    return b;
}

const bytes kPngSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Passing another chunk name keeps every byte position and only changes the first chunk's type, so
// the probe must check the name itself.
bytes png(uint32_t width, uint32_t height, const std::string &chunk = "IHDR") {
    // Bit depth, colour type, compression, filter, interlace, then the CRC.
    return kPngSignature + be32(13) + text(chunk) + be32(width) + be32(height) + bytes{8, 6, 0, 0, 0} +
           zeros(4);
}

bytes gif(const std::string &signature, uint32_t width, uint32_t height) {
    // A six-character signature, then 16-bit little-endian width and height and three more bytes.
    return text(signature) + le16(width) + le16(height) + bytes{0x80, 0, 0};
}

bytes bmp_file_header() {
    // The 14-byte file header: "BM" and three 32-bit fields that stay the same in every BMP case.
    return text("BM") + le32(1000) + le32(0) + le32(54);
}

bytes bmp(uint32_t info_size, int32_t width, int32_t height) {
    // Whatever info_size declares, 40 info bytes follow: the size field, then width and height as
    // two's-complement bits, two 16-bit fields and 24 zeros. A declared 124 therefore still
    // supplies only the first 40 bytes.
    return bmp_file_header() + le32(info_size) + le32(uint32_t(width)) + le32(uint32_t(height)) + le16(1) +
           le16(32) + zeros(24);
}

bytes bmp_core(uint32_t width, uint32_t height) {
    // The 12-byte core header with unsigned 16-bit width and height, followed by 8 zero bytes.
    return bmp_file_header() + le32(12) + le16(width) + le16(height) + le16(1) + le16(24) + zeros(8);
}

const bytes kJpegStart = {0xFF, 0xD8};

bytes segment(uint8_t marker, const bytes &payload) {
    // The length field counts its own two bytes, so an empty payload gives a length of 2.
    return bytes{0xFF, marker} + be16(uint32_t(payload.size() + 2)) + payload;
}

bytes frame(uint8_t marker, uint32_t width, uint32_t height) {
    // Height comes before width, each 16-bit big-endian, after a leading byte of 8.
    return segment(marker,
                   bytes{8} + be16(height) + be16(width) + bytes{3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1});
}

bytes jpeg(std::initializer_list<bytes> parts) {
    bytes out = kJpegStart;
    for (const bytes &part : parts)
        out = out + part;
    return out;
}

const bytes kApp0 = segment(0xE0, text("JFIF") + bytes{0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
// A Huffman table whose bytes, misread as a frame header, would give a 0 size.
const bytes kHuffmanTable = segment(0xC4, zeros(20));
const bytes kStartOfScan = segment(0xDA, bytes{1, 1, 0, 0, 0x3F, 0});

bytes webp(const std::string &tag, uint32_t chunk_size, const bytes &payload) {
    // The RIFF size is the payload plus 12 for the form type, chunk tag and chunk size. chunk_size
    // is passed separately, so a test can declare less than the payload holds.
    return text("RIFF") + le32(uint32_t(payload.size() + 12)) + text("WEBP") + text(tag) + le32(chunk_size) +
           payload;
}

// A lossy key frame: 3-byte frame tag, start code, then 2 bits of scale above
// each 14-bit size.
bytes vp8(uint32_t width_field, uint32_t height_field) {
    // Only the low 14 bits of each 16-bit field are the size, so vp8(0xC000 | 291, 0x4000 | 5)
    // must read as 291 by 5.
    return webp("VP8 ", 10,
                bytes{0x30, 0x01, 0x00, 0x9D, 0x01, 0x2A} + le16(width_field) + le16(height_field));
}

// The lossless bit layout: width - 1 and height - 1 in 14 bits each, then
// the alpha bit and a 3-bit version, packed from the least significant bit.
bytes vp8l(uint32_t width, uint32_t height) {
    // vp8l(400, 300) packs 399 | 299 << 14 | 1 << 28; vp8l(1, 1) leaves both size fields 0.
    return webp("VP8L", 5, bytes{0x2F} + le32((width - 1) | (height - 1) << 14 | 1u << 28));
}

bytes vp8x(uint32_t width, uint32_t height) {
    // Four bytes of flags, then width - 1 and height - 1 in 24 bits each, so 1 << 24 is the
    // largest size and is stored as 0xFFFFFF.
    return webp("VP8X", 10, bytes{0x10, 0, 0, 0} + le24(width - 1) + le24(height - 1));
}

// --- Files ----------------------------------------------------------------------

std::filesystem::path temp_dir() {
    const std::filesystem::path dir = std::filesystem::path(TOLVANE_TEST_TMPDIR) / "image_probe";
    std::filesystem::create_directories(dir);
    return dir;
}

std::string write_file(const std::string &name, const bytes &content) {
    const std::string path = (temp_dir() / name).string();
    std::FILE *file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr) << path;
    // A failed open is already recorded as a failure; the path is still returned and the probes
    // run on it anyway.
    if (file == nullptr) return path;
    if (!content.empty()) {
        EXPECT_EQ(std::fwrite(content.data(), 1, content.size(), file), content.size());
    }
    std::fclose(file);
    return path;
}

// One probe case; format, width and height default to 0 and are checked only when status is kOk.
struct probe_case {
    const char *name;
    bytes content;
    kestro_status status;
    uint32_t format = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

constexpr uint32_t kPng = KESTRO_IMAGE_FORMAT_PNG, kJpeg = KESTRO_IMAGE_FORMAT_JPEG,
                   kGif = KESTRO_IMAGE_FORMAT_GIF, kBmp = KESTRO_IMAGE_FORMAT_BMP,
                   kWebp = KESTRO_IMAGE_FORMAT_WEBP;
constexpr kestro_status kOk = KESTRO_STATUS_OK, kCorrupt = KESTRO_STATUS_CORRUPT_IMAGE,
                        kUnsupported = KESTRO_STATUS_UNSUPPORTED_FORMAT;

// how names the entry point, so a failure message tells file and memory probes apart.
void expect_probe(const probe_case &c, kestro_status status, const kestro_image_info &info, const char *how) {
    EXPECT_EQ(status, c.status) << c.name << " (" << how << ")";
    if (c.status == kOk) {
        EXPECT_EQ(info.format, c.format) << c.name << " (" << how << ")";
        EXPECT_EQ(info.width, c.width) << c.name << " (" << how << ")";
        EXPECT_EQ(info.height, c.height) << c.name << " (" << how << ")";
    } else {
        EXPECT_TRUE(info.format == 0 && info.width == 0 && info.height == 0)
            << c.name << " (" << how << "): a failed probe must leave the info zeroed";
    }
}

void run_cases(const std::vector<probe_case> &cases) {
    for (const probe_case &c : cases) {
        const std::string path = write_file(std::string(c.name) + ".bin", c.content);
        // Pre-filled with 9s so a probe that leaves the info untouched on failure is caught.
        kestro_image_info info{9, 9, 9};
        expect_probe(c, kestro_image_probe_file(path.c_str(), &info), info, "file");
        info = kestro_image_info{9, 9, 9};
        expect_probe(c, kestro_image_probe_memory(c.content.data(), c.content.size(), &info), info, "memory");
    }
}

// --- Probing --------------------------------------------------------------------

TEST(ImageProbe, Png) {
    // png-23-bytes stops one byte short of the 24 that reach the end of the height. png-huge shows
    // that sizes across the full 32-bit range are accepted.
    run_cases({
        {"png", png(640, 480), kOk, kPng, 640, 480},
        {"png-huge", png(1u << 29, 0xFFFFFFFF), kOk, kPng, 1u << 29, 0xFFFFFFFF},
        {"png-23-bytes", first(png(640, 480), 23), kCorrupt},
        {"png-signature-only", kPngSignature, kCorrupt},
        {"png-width-0", png(0, 480), kCorrupt},
        {"png-height-0", png(640, 0), kCorrupt},
        {"png-first-chunk-not-ihdr", png(640, 480, "IDAT"), kCorrupt},
    });
}

TEST(ImageProbe, Gif) {
    // gif88a has the right prefix but an unknown version, so it is unsupported rather than
    // corrupt. Nine bytes stop one short of the height.
    run_cases({
        {"gif87a", gif("GIF87a", 300, 200), kOk, kGif, 300, 200},
        {"gif89a", gif("GIF89a", 65535, 1), kOk, kGif, 65535, 1},
        {"gif88a", gif("GIF88a", 300, 200), kUnsupported},
        {"gif-9-bytes", first(gif("GIF89a", 300, 200), 9), kCorrupt},
        {"gif-width-0", gif("GIF89a", 0, 200), kCorrupt},
    });
}

TEST(ImageProbe, Bmp) {
    // A negative height reads as its magnitude, but INT32_MIN has no positive int32 counterpart
    // and is refused. Info sizes 16 and 39 are unsupported, while 12, 40 and 124 are read. "BM"
    // alone already marks BMP, so it is corrupt, not unsupported.
    run_cases({
        {"bmp-info", bmp(40, 100, 50), kOk, kBmp, 100, 50},
        {"bmp-v5", bmp(124, 7, 3), kOk, kBmp, 7, 3},
        {"bmp-top-down", bmp(40, 100, -50), kOk, kBmp, 100, 50},
        {"bmp-height-min", bmp(40, 100, INT32_MIN), kCorrupt},
        {"bmp-height-max", bmp(40, 100, INT32_MAX), kOk, kBmp, 100, INT32_MAX},
        {"bmp-height-0", bmp(40, 100, 0), kCorrupt},
        {"bmp-width-negative", bmp(40, -100, 50), kCorrupt},
        {"bmp-info-16", bmp(16, 100, 50), kUnsupported},
        {"bmp-info-39", bmp(39, 100, 50), kUnsupported},
        {"bmp-core", bmp_core(65535, 300), kOk, kBmp, 65535, 300},
        {"bmp-core-width-0", bmp_core(0, 300), kCorrupt},
        {"bmp-25-bytes", first(bmp(40, 100, 50), 25), kCorrupt},
        {"bm-only", text("BM"), kCorrupt},
    });
}

TEST(ImageProbe, JpegMarkerScan) {
    // The probe walks markers until it finds a frame. Fill bytes, stray bytes, standalone markers,
    // the Huffman table and the two reserved markers are skipped, while 0xC0, 0xC1, 0xC2 and 0xCF
    // are read as frames. A scan or end marker met first is corrupt. jpeg-short-frame declares
    // length 6, so the width's low byte lies outside its segment though present in the data.
    run_cases({
        {"jpeg-baseline", jpeg({kApp0, frame(0xC0, 800, 600)}), kOk, kJpeg, 800, 600},
        {"jpeg-progressive", jpeg({kApp0, frame(0xC2, 1024, 77)}), kOk, kJpeg, 1024, 77},
        {"jpeg-frame-past-header", jpeg({segment(0xE1, zeros(5000)), frame(0xCF, 3, 4)}), kOk, kJpeg, 3, 4},
        {"jpeg-huffman-first", jpeg({kHuffmanTable, frame(0xC0, 8, 9)}), kOk, kJpeg, 8, 9},
        {"jpeg-reserved-c8-cc", jpeg({segment(0xC8, zeros(7)), segment(0xCC, zeros(7)), frame(0xC1, 5, 6)}),
         kOk, kJpeg, 5, 6},
        {"jpeg-fill-bytes", jpeg({bytes{0xFF, 0xFF, 0xFF}, frame(0xC0, 10, 20)}), kOk, kJpeg, 10, 20},
        {"jpeg-junk-between", jpeg({bytes{0x12, 0x34}, frame(0xC0, 10, 20)}), kOk, kJpeg, 10, 20},
        {"jpeg-standalone", jpeg({bytes{0xFF, 0xD0, 0xFF, 0x01}, frame(0xC0, 10, 20)}), kOk, kJpeg, 10, 20},
        {"jpeg-empty-segment", jpeg({segment(0xFE, {}), frame(0xC0, 10, 20)}), kOk, kJpeg, 10, 20},
        {"jpeg-scan-first", jpeg({kApp0, kStartOfScan, frame(0xC0, 10, 20)}), kCorrupt},
        {"jpeg-end-first", jpeg({bytes{0xFF, 0xD9}, frame(0xC0, 10, 20)}), kCorrupt},
        {"jpeg-start-only", kJpegStart, kCorrupt},
        {"jpeg-only-fill", jpeg({bytes(100, 0xFF)}), kCorrupt},
        {"jpeg-truncated-segment", first(jpeg({kApp0, frame(0xC0, 10, 20)}), 12), kCorrupt},
        {"jpeg-truncated-length", jpeg({bytes{0xFF, 0xE0, 0x00}}), kCorrupt},
        {"jpeg-truncated-frame", first(jpeg({frame(0xC0, 10, 20)}), 8), kCorrupt},
        {"jpeg-length-below-2", jpeg({bytes{0xFF, 0xE0, 0x00, 0x01}, frame(0xC0, 10, 20)}), kCorrupt},
        {"jpeg-short-frame", jpeg({bytes{0xFF, 0xC0, 0x00, 0x06, 8, 0, 20, 0, 10}}), kCorrupt},
        {"jpeg-width-0", jpeg({frame(0xC0, 0, 20)}), kCorrupt},
        {"jpeg-height-0", jpeg({frame(0xC0, 10, 0)}), kCorrupt},
    });
}

TEST(ImageProbe, WebP) {
    // Declared chunk sizes of 9 for VP8 and VP8X and 4 for VP8L are corrupt. Each cut file ends
    // one byte before its payload does (30, 25 and 30 bytes). A RIFF whose form type is not WEBP,
    // or is cut before it, is unsupported. A WebP cut to 19 bytes or with an unknown first chunk
    // is corrupt.
    run_cases({
        {"vp8", vp8(640, 480), kOk, kWebp, 640, 480},
        {"vp8-scale-bits-ignored", vp8(0xC000 | 291, 0x4000 | 5), kOk, kWebp, 291, 5},
        {"vp8-width-0", vp8(0xC000, 5), kCorrupt},
        {"vp8-bad-start-code", webp("VP8 ", 10, bytes{0x30, 1, 0, 0x9D, 0x01, 0x2B} + le16(8) + le16(8)),
         kCorrupt},
        {"vp8-small-chunk", webp("VP8 ", 9, bytes{0x30, 1, 0, 0x9D, 0x01, 0x2A} + le16(8) + le16(8)),
         kCorrupt},
        {"vp8-29-bytes", first(vp8(8, 8), 29), kCorrupt},
        {"vp8l", vp8l(400, 300), kOk, kWebp, 400, 300},
        {"vp8l-size-bits-0", vp8l(1, 1), kOk, kWebp, 1, 1},
        {"vp8l-largest", vp8l(16384, 16384), kOk, kWebp, 16384, 16384},
        {"vp8l-bad-signature", webp("VP8L", 5, bytes{0x2E} + le32(0)), kCorrupt},
        {"vp8l-small-chunk", webp("VP8L", 4, bytes{0x2F} + le32(0)), kCorrupt},
        {"vp8l-24-bytes", first(vp8l(4, 4), 24), kCorrupt},
        {"vp8x", vp8x(1920, 100000), kOk, kWebp, 1920, 100000},
        {"vp8x-largest", vp8x(1u << 24, 1u << 24), kOk, kWebp, 1u << 24, 1u << 24},
        {"vp8x-small-chunk", webp("VP8X", 9, zeros(10)), kCorrupt},
        {"vp8x-29-bytes", first(vp8x(4, 4), 29), kCorrupt},
        {"webp-unknown-chunk", webp("ALPH", 10, zeros(10)), kCorrupt},
        {"webp-19-bytes", first(vp8l(4, 4), 19), kCorrupt},
        {"riff-wave", text("RIFF") + le32(100) + text("WAVEfmt ") + zeros(20), kUnsupported},
        {"riff-11-bytes", text("RIFF") + le32(100) + text("WEB"), kUnsupported},
    });
}

TEST(ImageProbe, UnrecognisedAndEmpty) {
    // Anything without a known signature is unsupported rather than corrupt, including no bytes
    // and the first byte of kPngSignature alone.
    run_cases({
        {"empty", {}, kUnsupported},
        {"text", text("hello, this is not an image at all"), kUnsupported},
        {"one-byte", bytes{0x89}, kUnsupported},
    });
}

TEST(ImageProbe, FileErrors) {
    kestro_image_info info{9, 9, 9};
    const std::string missing = (temp_dir() / "no-such-file.png").string();
    EXPECT_EQ(kestro_image_probe_file(missing.c_str(), &info), KESTRO_STATUS_NOT_FOUND);
    EXPECT_EQ(info.format + info.width + info.height, 0u) << "the info is zeroed before the file is opened";

    // A folder is no image file, however it opens.
    info = kestro_image_info{9, 9, 9};
    EXPECT_EQ(kestro_image_probe_file(temp_dir().c_str(), &info), KESTRO_STATUS_IS_FOLDER);
    EXPECT_EQ(info.format + info.width + info.height, 0u);

    // Nobody writes to the pipe: a probe that waited for a writer would never return.
    const std::string fifo = (temp_dir() / "pipe.png").string();
    // Removes a leftover pipe from an earlier run, since mkfifo fails when the name exists.
    std::filesystem::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(kestro_image_probe_file(fifo.c_str(), &info), KESTRO_STATUS_IS_PIPE);
    std::filesystem::remove(fifo);
}

TEST(ImageProbe, RefusesMissingArguments) {
    kestro_image_info info{9, 9, 9};
    const bytes header = png(1, 1);
    EXPECT_EQ(kestro_image_probe_file(nullptr, &info), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(info.format + info.width + info.height, 0u) << "out-parameters are cleared first";
    EXPECT_EQ(kestro_image_probe_file("", &info), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_image_probe_file("/x.png", nullptr), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_image_probe_memory(nullptr, 4, &info), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_image_probe_memory(header.data(), header.size(), nullptr),
              KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_image_probe_memory(nullptr, 0, &info), KESTRO_STATUS_UNSUPPORTED_FORMAT)
        << "no bytes at all is an empty file, not a missing argument";
}

// --- Names and the memory budget ---------------------------------------------------

TEST(ImageFormatName, NamesEveryFormatAndUnknownBeyond) {
    const struct {
        uint32_t format;
        const char *name;
    } cases[] = {{0, "unknown"}, {1, "PNG"},  {2, "JPEG"},    {3, "GIF"},
                 {4, "BMP"},     {5, "WebP"}, {6, "unknown"}, {UINT32_MAX, "unknown"}};
    // Formats 1 to 5 have names; 0, 6 and UINT32_MAX all give "unknown".
    for (const auto &c : cases)
        EXPECT_STREQ(kestro_image_format_name(c.format), c.name) << "format " << c.format;
}

TEST(ImagePixelBudget, FollowsTheFormulaAtItsEdges) {
    constexpr uint64_t kGiB = uint64_t{1} << 30;
    // With only availability the budget is available / 2 / 12, and with only RAM it is RAM / 96.
    // With both, it is the smaller of available / 2 and RAM / 4, divided by 12. For RAM 9600 and
    // 96000 available, min(48000, 2400) / 12 gives 200. With UINT64_MAX for both, dividing first
    // keeps the result at UINT64_MAX / 4 / 12.
    const struct {
        const char *name;
        uint64_t ram;
        uint64_t available;
        uint64_t budget;
    } cases[] = {
        {"no figures at all", 0, 0, 0},
        {"availability only: half of it, 12 bytes a pixel", 0, 2400, 100},
        {"availability only, truncating", 0, 23, 0},
        {"availability only, just enough for one pixel", 0, 24, 1},
        {"RAM only: RAM / 96", 9600, 0, 100},
        {"RAM only, 8 GiB", 8 * kGiB, 0, 8 * kGiB / 96},
        {"both: half the availability", 9600, 2400, 100},
        {"both: capped at a quarter of RAM", 9600, 96000, 200},
        {"both: availability equal to half the RAM", 9600, 4800, 200},
        {"largest figures do not overflow", UINT64_MAX, UINT64_MAX, UINT64_MAX / 4 / 12},
        {"largest availability without RAM", 0, UINT64_MAX, UINT64_MAX / 2 / 12},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(kestro_image_pixel_budget(c.ram, c.available), c.budget) << c.name;
    }
}

#if defined(__linux__)
TEST(AvailableMemory, ReportsAFigureNoLargerThanTheMachine) {
    struct sysinfo machine {};
    ASSERT_EQ(sysinfo(&machine), 0);
    // totalram counts units of mem_unit bytes, so the product, widened to 64 bits first, is the
    // machine's RAM in bytes.
    const uint64_t total = uint64_t{machine.totalram} * machine.mem_unit;
    const uint64_t available = kestro_available_memory_bytes();
    EXPECT_GT(available, 0u) << "Linux always reports MemAvailable";
    EXPECT_LE(available, total);
    EXPECT_EQ(available % 1024, 0u) << "the figure is given in kibibytes";
}
#endif

}  // namespace
