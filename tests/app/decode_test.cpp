/*
 * Checks the image decoders end to end. Each test writes a file into a shared temp folder, decodes
 * it through app_decode_image or a lower-level entry point, and compares the status, the reported
 * format and size, and the RGBA pixels of the returned surface. Files come from the SDL_image,
 * libwebp and libjpeg encoders, from the external convert command, or are put together byte by
 * byte as GIFs, PNG headers and spoiled JPEG or WebP streams. Most are built from one shared 16 x
 * 16 four-quadrant picture or a two-colour GIF palette, and decode wraps every result so that the
 * surface is freed. Refusals must come back with no surface and zeroed info, and some tests also
 * watch the memory peak, SDL's log or a cancel flag.
 */
#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <SDL3_image/SDL_image.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <webp/encode.h>
#include <webp/mux.h>

// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "decode.h"
#include "gif_decode.h"
#include "jpeg_decode.h"
#include "png_decode.h"
#include "source_file.h"
#include "webp_decode.h"

namespace {

using bytes = std::vector<uint8_t>;

// Lets unique_ptr own an SDL surface. The deleter runs only for a non-null pointer, so an empty
// surface_ptr from a failed decode needs no check.
struct surface_deleter {
    void operator()(SDL_Surface *surface) const { SDL_DestroySurface(surface); }
};
using surface_ptr = std::unique_ptr<SDL_Surface, surface_deleter>;

// Four channel bytes in the order R, G, B, A. It is used both for expected colours and for bytes
// read back from memory in that order.
struct rgba {
    uint8_t r, g, b, a;
};

// Every written file lives in a "decode" folder under the test temp directory, created on each
// call if absent. Tests reuse names such as "cut" or "frames.gif", so each write replaces the
// previous case's file.
std::filesystem::path temp_dir() {
    const std::filesystem::path dir = std::filesystem::path(TOLVANE_TEST_TMPDIR) / "decode";
    std::filesystem::create_directories(dir);
    return dir;
}

std::string temp_path(const std::string &name) {
    return (temp_dir() / name).string();
}

// A failed save is recorded as a test failure, but the path is still returned, so the decode that
// follows reports the problem as well.
std::string write_bytes(const std::string &name, const bytes &content) {
    const std::string path = temp_path(name);
    EXPECT_TRUE(SDL_SaveFile(path.c_str(), content.data(), content.size())) << path << ": " << SDL_GetError();
    return path;
}

// On a load failure the failure is recorded and an empty vector is returned. Otherwise SDL's
// buffer is copied and freed, so callers get plain bytes of their own.
bytes read_bytes(const std::string &path) {
    size_t size = 0;
    void *data = SDL_LoadFile(path.c_str(), &size);
    EXPECT_NE(data, nullptr) << path;
    if (data == nullptr) return {};
    bytes out(static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + size);
    SDL_free(data);
    return out;
}

// Writes v big-endian into four existing bytes starting at `at`, as PNG stores its integers. The
// vector must already hold at + 4 bytes.
void put_be32(bytes &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (24 - 8 * i));
}
// These helpers append little-endian integers, as GIF and RIFF store them. For example,
// append_le24 of 0x0F0010 adds the bytes 0x10, 0x00, 0x0F.
void append_le16(bytes &b, uint32_t v) {
    b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)});
}
void append_le24(bytes &b, uint32_t v) {
    b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16)});
}
void append_le32(bytes &b, uint32_t v) {
    b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
}
void append_text(bytes &b, const char *text) {
    b.insert(b.end(), text, text + std::strlen(text));
}

// --- The test picture: four 8 x 8 quadrants, one of them half transparent ---

constexpr int kSide = 16;
constexpr rgba kQuadrants[4] = {
    {220, 20, 20, 255}, {20, 200, 40, 255}, {30, 40, 210, 255}, {240, 220, 30, 128}};

// Picks the quadrant from the two halves: the index is 2 for the lower half plus 1 for the right
// half. So (12, 4) gives index 1, green, and (12, 12) gives index 3, the half-transparent yellow.
rgba quadrant_colour(int x, int y) {
    return kQuadrants[(y >= kSide / 2) * 2 + (x >= kSide / 2)];
}

// Fills the picture byte by byte, so each pixel's bytes in memory are R, G, B, A, the same order
// in which decoded output is read back. Rows step by pitch, not by 64 bytes. If creation fails,
// the failure is recorded and an empty pointer is returned.
surface_ptr make_picture() {
    surface_ptr surface(SDL_CreateSurface(kSide, kSide, SDL_PIXELFORMAT_RGBA32));
    EXPECT_NE(surface, nullptr) << SDL_GetError();
    if (surface == nullptr) return surface;
    for (int y = 0; y < kSide; ++y) {
        auto *row = static_cast<uint8_t *>(surface->pixels) + y * surface->pitch;
        for (int x = 0; x < kSide; ++x) {
            const rgba c = quadrant_colour(x, y);
            row[x * 4 + 0] = c.r;
            row[x * 4 + 1] = c.g;
            row[x * 4 + 2] = c.b;
            row[x * 4 + 3] = c.a;
        }
    }
    return surface;
}

using picture_saver = bool (*)(SDL_Surface *surface, const char *path);

// The saver runs only when the picture was made. Its failure is recorded, but the path is returned
// anyway.
std::string save_picture(const std::string &name, picture_saver save) {
    const std::string path = temp_path(name);
    const surface_ptr picture = make_picture();
    EXPECT_TRUE(picture && save(picture.get(), path.c_str())) << name << ": " << SDL_GetError();
    return path;
}

// Quality 95 is the setting the format test's tolerance of 12 is checked against. JPEG stores no
// alpha channel.
bool save_jpeg(SDL_Surface *surface, const char *path) {
    return IMG_SaveJPG(surface, path, 95);
}

// Encodes losslessly so that WebP decodes can be compared with tolerance 0. libwebp's buffer is
// copied and released with WebPFree; a size of zero leaves an empty vector.
bytes encode_webp() {
    const surface_ptr picture = make_picture();
    if (picture == nullptr) return {};
    uint8_t *output = nullptr;
    const size_t size = WebPEncodeLosslessRGBA(static_cast<const uint8_t *>(picture->pixels), kSide, kSide,
                                               picture->pitch, &output);
    EXPECT_GT(size, 0u) << "libwebp could not encode the test picture";
    bytes out(output, output + size);
    WebPFree(output);
    return out;
}

std::string save_webp(const std::string &name) {
    return write_bytes(name, encode_webp());
}

// The same lossless stream behind an extended header whose canvas is given
// separately from the bitstream's own size.
std::string save_webp_with_canvas(const std::string &name, uint32_t width, uint32_t height) {
    // A simple WebP is 12 bytes of "RIFF", size and "WEBP", followed by the VP8L chunk, which is
    // copied whole. The new RIFF size counts "WEBP" (4 bytes), the VP8X chunk (8 header + 10
    // payload = 18 bytes) and that chunk. The payload is four zero bytes of flags and reserved
    // space, then width - 1 and height - 1 in 24 bits each; a 17-wide canvas is written as 16.
    const bytes simple = encode_webp();
    const bytes vp8l_chunk(simple.begin() + 12, simple.end());
    bytes out;
    append_text(out, "RIFF");
    append_le32(out, uint32_t(4 + 18 + vp8l_chunk.size()));
    append_text(out, "WEBPVP8X");
    append_le32(out, 10);
    append_le32(out, 0);
    append_le24(out, width - 1);
    append_le24(out, height - 1);
    out.insert(out.end(), vp8l_chunk.begin(), vp8l_chunk.end());
    return write_bytes(name, out);
}

// --- A GIF written by hand -------------------------------------------------------

// LZW codes of 3 bits, least significant bit first. With a clear code before
// every pair of pixels the code table never outgrows 3 bits.
bytes pack_codes(const std::vector<int> &codes) {
    // Example: codes {4, 0, 1} give bits = 4 + (0 << 3) + (1 << 6) = 68 with count 9. One byte,
    // 0x44, is pushed and 1 bit stays pending. A final partial byte is pushed with its high bits
    // zero.
    bytes out;
    uint32_t bits = 0;
    int count = 0;
    for (int code : codes) {
        bits |= uint32_t(code) << count;
        count += 3;
        while (count >= 8) {
            out.push_back(uint8_t(bits));
            bits >>= 8;
            count -= 8;
        }
    }
    if (count > 0) out.push_back(uint8_t(bits));
    return out;
}

constexpr rgba kGifRed = {255, 0, 0, 255};
constexpr rgba kGifBlue = {0, 0, 255, 255};

// The header of a GIF with a global palette of the two colours, on a logical
// screen of the given size.
bytes gif_header(uint32_t screen_width, uint32_t screen_height) {
    // The packed byte 0x80 sets the global colour table flag with a size field of 0, which means
    // two entries; the background index and aspect ratio are 0. The two RGB triples that follow
    // make palette index 0 red and index 1 blue.
    bytes out;
    append_text(out, "GIF89a");
    append_le16(out, screen_width);
    append_le16(out, screen_height);
    out.insert(out.end(), {0x80, 0, 0});
    out.insert(out.end(), {kGifRed.r, kGifRed.g, kGifRed.b, kGifBlue.r, kGifBlue.g, kGifBlue.b});
    return out;
}

// An image block of the given size whose data is a 2 x 2 checkerboard, red at
// the top left. A code size above 12 is one the decoder gives up on.
bytes gif_frame(uint32_t width, uint32_t height, uint8_t code_size = 2) {
    // With a minimum code size of 2, code 4 is the clear code, 5 is the end code, and codes start
    // 3 bits wide. The block is 0x2C, an origin of (0, 0), the width and height, a packed byte of
    // 0 (no local palette, not interlaced), the code size, one sub-block with its length byte, and
    // a zero terminator. The data decodes to indices 0, 1, 1, 0, which fill a 2 x 2 frame row by
    // row as red, blue, blue, red.
    constexpr int kClear = 4, kEnd = 5;
    const bytes data = pack_codes({kClear, 0, 1, kClear, 1, 0, kEnd});
    bytes out{0x2C};
    append_le16(out, 0);
    append_le16(out, 0);
    append_le16(out, width);
    append_le16(out, height);
    out.insert(out.end(), {0, code_size, uint8_t(data.size())});
    out.insert(out.end(), data.begin(), data.end());
    out.push_back(0);
    return out;
}

// Writes the header, then the blocks in the order given, then 0x3B, the GIF trailer byte.
bytes gif_file(uint32_t screen_width, uint32_t screen_height, const std::vector<bytes> &blocks) {
    bytes out = gif_header(screen_width, screen_height);
    for (const bytes &block : blocks)
        out.insert(out.end(), block.begin(), block.end());
    out.push_back(0x3B);
    return out;
}

// On a 3 x 3 screen the single 2 x 2 frame leaves some screen pixels uncovered. The refusal test
// expects that to be reported as a corrupt image.
bytes gif_checkerboard(uint32_t screen_width, uint32_t screen_height) {
    return gif_file(screen_width, screen_height, {gif_frame(2, 2)});
}

// --- PNG headers -----------------------------------------------------------------

uint32_t crc32(const uint8_t *data, size_t size) {
    // The CRC-32 used by PNG, computed bit by bit with the reflected polynomial 0xEDB88320. `0u -
    // (crc & 1)` is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied only in that case.
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
    }
    return ~crc;
}

// A copy of a saved PNG whose IHDR claims a different height, with its CRC
// kept valid so that only the pixel data disagrees.
std::string png_with_height(const std::string &source, const std::string &name, uint32_t height) {
    // In a PNG, bytes 0-7 are the signature, 8-11 the IHDR length and 12-15 "IHDR". The width sits
    // at 16 and the height at 20. The CRC covers the type and 13 data bytes (17 bytes from offset
    // 12) and is stored at 29. A file shorter than 33 bytes is written back unchanged.
    bytes png = read_bytes(source);
    if (png.size() < 33) return write_bytes(name, png);
    put_be32(png, 20, height);
    put_be32(png, 29, crc32(&png[12], 17));
    return write_bytes(name, png);
}

// A signature and an IHDR only: enough to probe, nothing to decode.
std::string png_header_only(const std::string &name, uint32_t width, uint32_t height) {
    // Offset 24 holds bit depth 8 and offset 25 colour type 6 (RGBA); compression, filter and
    // interlace stay 0. No image data or end chunk follows, so only the header can be read.
    bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    png.resize(33);
    put_be32(png, 16, width);
    put_be32(png, 20, height);
    png[24] = 8;
    png[25] = 6;
    put_be32(png, 29, crc32(&png[12], 17));
    return write_bytes(name, png);
}

// --- A JPEG header in front of an SVG ---------------------------------------------

// A progressive JPEG whose second scan asks for coefficients past the last
// one. The decoder fails only after it has made the surface for the picture;
// under the leak checker this also shows the surface is freed.
std::string progressive_jpeg_with_impossible_scan(const std::string &name) {
    const std::string path = temp_path(name);
    // Runs the external convert command through the shell to make a 64 x 48 progressive JPEG. The
    // path is single-quoted for the shell.
    const std::string command = "convert -size 64x48 gradient:red-blue -interlace JPEG '" + path + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    size_t size = 0;
    auto *data = static_cast<uint8_t *>(SDL_LoadFile(path.c_str(), &size));
    bytes jpeg(data, data + (data != nullptr ? size : 0));
    SDL_free(data);
    // Looks for SOS markers (0xFF 0xDA). `++scans` runs only after both marker bytes match, so it
    // counts markers, not bytes. In a scan header, i+2 and i+3 hold its length and i+4 the
    // component count, followed by two bytes per component and then the spectral start; with one
    // component that byte is at i+7. Writing 0x50 (80) there asks to start past coefficient 63,
    // the last in an 8 x 8 block.
    int scans = 0;
    for (size_t i = 0; i + 5 < jpeg.size(); ++i) {
        if (jpeg[i] != 0xFF || jpeg[i + 1] != 0xDA || ++scans < 2) continue;
        const size_t spectral_start = i + 5 + 2 * size_t(jpeg[i + 4]);
        if (spectral_start < jpeg.size()) jpeg[spectral_start] = 0x50;
        break;
    }
    // With fewer than two scans nothing was changed, and this expectation records it; the file is
    // written either way.
    EXPECT_EQ(scans, 2) << "the picture has no second scan to spoil";
    return write_bytes(name, jpeg);
}

// A frame header of side x side (no zero byte in it, so that text search
// reads on past it), then no valid JPEG structure but an SVG of that size.
// A decoder that sniffs the format itself finds the SVG and renders it.
std::string jpeg_header_before_svg(const std::string &name, uint8_t side) {
    // SOI (FF D8), then SOF0 (FF C0) with length 0x0111 and precision 8. The height and width are
    // each the bytes 0x01 and `side`, that is 256 + side, and the SVG is given the same 256 +
    // side. For example, side = 1 gives a 257 x 257 frame.
    bytes out = {0xFF, 0xD8, 0xFF, 0xC0, 0x01, 0x11, 0x08, 0x01, side, 0x01, side};
    const std::string side_text = std::to_string(256 + side);
    append_text(
        out, ("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + side_text + "\" height=\"" + side_text +
              "\"><rect width=\"" + side_text + "\" height=\"" + side_text + "\" fill=\"#ff0000\"/></svg>")
                 .c_str());
    // Pads the file to 512 bytes with spaces.
    out.resize(512, ' ');
    return write_bytes(name, out);
}

// --- Decoding --------------------------------------------------------------------

struct decoded {
    // Holds one decode's result. The surface is owned, so it is freed whichever way a test ends.
    kestro_status status;
    kestro_image_info info;
    surface_ptr surface;
};

decoded decode(const std::string &path) {
    // Info starts as 9, 9, 9 so that the refusal tests can see a failure reset it to zero.
    kestro_image_info info{9, 9, 9};
    SDL_Surface *surface = nullptr;
    const kestro_status status = app_decode_image(path.c_str(), &info, &surface);
    return {status, info, surface_ptr(surface)};
}

// Reads four bytes at (x, y) in memory order. This is valid only for 4-byte pixels, which the
// tests assert or rely on for decoder output.
rgba pixel_at(const SDL_Surface &surface, int x, int y) {
    const auto *p = static_cast<const uint8_t *>(surface.pixels) + y * surface.pitch + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

// Each channel must lie within `tolerance` of the wanted value. The differences are taken as int,
// so the uint8_t subtraction cannot wrap.
void expect_pixel(const SDL_Surface &surface, int x, int y, rgba want, int tolerance, const char *name) {
    const rgba got = pixel_at(surface, x, y);
    const auto near = [tolerance](uint8_t a, uint8_t b) { return std::abs(int(a) - int(b)) <= tolerance; };
    EXPECT_TRUE(near(got.r, want.r) && near(got.g, want.g) && near(got.b, want.b) && near(got.a, want.a))
        << name << " pixel (" << x << ", " << y << ") is " << int(got.r) << "," << int(got.g) << ","
        << int(got.b) << "," << int(got.a) << " in memory order, want " << int(want.r) << "," << int(want.g)
        << "," << int(want.b) << "," << int(want.a) << " (R, G, B, A)";
}

TEST(DecodeImage, DecodesEveryFormatToRgbaBytes) {
    const struct {
        const char *name;
        std::function<std::string()> write;
        uint32_t format;
        int tolerance;
        bool keeps_alpha;
    } cases[] = {
        {"png", [] { return save_picture("picture.png", IMG_SavePNG); }, KESTRO_IMAGE_FORMAT_PNG, 0, true},
        {"bmp", [] { return save_picture("picture.bmp", SDL_SaveBMP); }, KESTRO_IMAGE_FORMAT_BMP, 0, true},
        {"webp", [] { return save_webp("picture.webp"); }, KESTRO_IMAGE_FORMAT_WEBP, 0, true},
        {"jpeg", [] { return save_picture("picture.jpg", save_jpeg); }, KESTRO_IMAGE_FORMAT_JPEG, 12, false},
    };
    // Each format encodes the same picture. The samples at 4 and 12 fall in the middle of each 8 x
    // 8 quadrant, away from the edges where JPEG blends colours.
    for (const auto &c : cases) {
        const decoded d = decode(c.write());
        ASSERT_EQ(d.status, KESTRO_STATUS_OK) << c.name;
        EXPECT_EQ(d.info.format, c.format) << c.name;
        EXPECT_EQ(d.info.width, uint32_t(kSide)) << c.name;
        EXPECT_EQ(d.info.height, uint32_t(kSide)) << c.name;
        ASSERT_NE(d.surface, nullptr) << c.name;
        EXPECT_EQ(d.surface->format, SDL_PIXELFORMAT_ABGR8888) << c.name;
        ASSERT_EQ(d.surface->w, kSide) << c.name;
        ASSERT_EQ(d.surface->h, kSide) << c.name;
        for (int y : {4, 12}) {
            for (int x : {4, 12}) {
                rgba want = quadrant_colour(x, y);
                // JPEG keeps no alpha, so the half-transparent quadrant is expected to come back
                // opaque.
                if (!c.keeps_alpha) want.a = 255;
                expect_pixel(*d.surface, x, y, want, c.tolerance, c.name);
            }
        }
    }
}

TEST(DecodeImage, DecodesTheFirstFrameOfAHandWrittenGif) {
    // The 2 x 2 frame covers the 2 x 2 screen exactly, so it is accepted, and its palette indices
    // must come back converted to RGBA.
    const decoded d = decode(write_bytes("checkerboard.gif", gif_checkerboard(2, 2)));
    ASSERT_EQ(d.status, KESTRO_STATUS_OK);
    EXPECT_EQ(d.info.format, uint32_t(KESTRO_IMAGE_FORMAT_GIF));
    ASSERT_NE(d.surface, nullptr);
    EXPECT_EQ(d.surface->format, SDL_PIXELFORMAT_ABGR8888) << "a palette image must be converted";
    ASSERT_EQ(d.surface->w, 2);
    ASSERT_EQ(d.surface->h, 2);
    expect_pixel(*d.surface, 0, 0, kGifRed, 0, "gif");
    expect_pixel(*d.surface, 1, 0, kGifBlue, 0, "gif");
    expect_pixel(*d.surface, 0, 1, kGifBlue, 0, "gif");
    expect_pixel(*d.surface, 1, 1, kGifRed, 0, "gif");
}

TEST(DecodeImage, RefusesImagesTheDecoderDoesNotConfirm) {
    const std::string png = save_picture("source.png", IMG_SavePNG);
    const struct {
        const char *name;
        std::string path;
        kestro_status status;
    } cases[] = {
        {"gif whose frame is smaller than its screen", write_bytes("screen.gif", gif_checkerboard(3, 3)),
         KESTRO_STATUS_CORRUPT_IMAGE},
        {"png whose header claims more rows than its data", png_with_height(png, "taller.png", kSide + 8),
         KESTRO_STATUS_CORRUPT_IMAGE},
        {"png header without data", png_header_only("header-only.png", 4, 4), KESTRO_STATUS_TRUNCATED},
        {"webp whose canvas matches its bitstream", save_webp_with_canvas("canvas.webp", kSide, kSide),
         KESTRO_STATUS_OK},
        {"webp whose canvas is wider than its bitstream",
         save_webp_with_canvas("wide.webp", kSide + 1, kSide), KESTRO_STATUS_CORRUPT_IMAGE},
        {"progressive jpeg with an impossible scan", progressive_jpeg_with_impossible_scan("bad-scan.jpg"),
         KESTRO_STATUS_CORRUPT_IMAGE},
        {"jpeg header before an svg of its size", jpeg_header_before_svg("svg-inside.jpg", 1),
         KESTRO_STATUS_CORRUPT_IMAGE},
        {"unknown bytes", write_bytes("notes.txt", bytes{'h', 'e', 'l', 'l', 'o'}),
         KESTRO_STATUS_UNSUPPORTED_FORMAT},
        {"missing file", temp_path("no-such-file.png"), KESTRO_STATUS_NOT_FOUND},
    };
    // For a refusal, both outputs must be cleared as well as the status matching. The one OK case
    // checks only its status.
    for (const auto &c : cases) {
        const decoded d = decode(c.path);
        EXPECT_EQ(d.status, c.status) << c.name;
        if (c.status != KESTRO_STATUS_OK) {
            EXPECT_EQ(d.surface, nullptr) << c.name << ": a failure hands out no surface";
            // Summing the three fields checks that all of them are zero in one expectation; they
            // are unsigned, and each started at 9.
            EXPECT_EQ(d.info.format + d.info.width + d.info.height, 0u)
                << c.name << ": a failure leaves the info zeroed";
        }
    }
}

// Returns the peak resident size of the process, which on Linux is in kibibytes. A peak only
// grows, so the difference shows how far a decode raised the high-water mark.
long peak_resident_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A GIF's first frame has a size of its own, which the header probe never
// sees: that frame must be found and measured before any pixel memory is taken.
TEST(DecodeImage, GifFramesAreMeasuredBeforeTheDecoderAllocatesThem) {
    // A comment extension holding "abc", ended by a zero-length sub-block.
    const bytes comment{'!', 0xFE, 3, 'a', 'b', 'c', 0};
    const bytes empty_graphic_control{'!', 0xF9, 0, 4, 0, 0, 0, 0, 0};
    // The comment's sub-block claims 9 bytes, but only one follows, and the file ends with no
    // trailer.
    bytes cut_in_extension = gif_header(2, 2);
    cut_in_extension.insert(cut_in_extension.end(), {'!', 0xFE, 9, 'a'});
    const struct {
        const char *name;
        bytes file;
        kestro_status status;
    } cases[] = {
        {"frame after extensions", gif_file(2, 2, {comment, empty_graphic_control, gif_frame(2, 2)}),
         KESTRO_STATUS_OK},
        {"frame after stray bytes", gif_file(2, 2, {bytes{0, 0x7F, 0xFF}, gif_frame(2, 2)}),
         KESTRO_STATUS_OK},
        {"frame after one the decoder gives up", gif_file(2, 2, {gif_frame(9, 9, 13), gif_frame(2, 2)}),
         KESTRO_STATUS_OK},
        {"huge frame on a tiny screen", gif_file(1, 1, {gif_frame(20000, 20000)}),
         KESTRO_STATUS_CORRUPT_IMAGE},
        {"frame without width", gif_file(2, 2, {gif_frame(0, 2)}), KESTRO_STATUS_CORRUPT_IMAGE},
        {"no frame", gif_file(2, 2, {comment}), KESTRO_STATUS_CORRUPT_IMAGE},
        {"file ends inside an extension", cut_in_extension, KESTRO_STATUS_TRUNCATED},
    };
    for (const auto &c : cases) {
        const long peak_before = peak_resident_kib();
        const decoded d = decode(write_bytes("frames.gif", c.file));
        EXPECT_EQ(d.status, c.status) << c.name;
        // 64 * 1024 KiB is 64 MiB. A 20000 x 20000 frame at four bytes a pixel would need 1.6 GB,
        // so allocating it before the size check would break this limit.
        EXPECT_LT(peak_resident_kib() - peak_before, 64 * 1024)
            << c.name << ": no frame memory beyond the screen";
        // Pixel (1, 0) is blue only if the 2 x 2 checkerboard frame was the one decoded, not an
        // earlier block.
        if (c.status == KESTRO_STATUS_OK) expect_pixel(*d.surface, 1, 0, kGifBlue, 0, c.name);
    }
}

TEST(DecodeImage, RefusesSizesBeyondTheLimitsBeforeDecoding) {
    const struct {
        const char *name;
        uint32_t width;
        uint32_t height;
    } cases[] = {
        {"2^29 wide", 1u << 29, 1},
        {"2^31 high", 1, 1u << 31},
        {"largest header", 0xFFFFFFFF, 0xFFFFFFFF},
    };
    for (const auto &c : cases) {
        // Only a PNG header is written, so a TOO_LARGE status shows the sizes were refused from
        // the header alone.
        const decoded d = decode(png_header_only("limits.png", c.width, c.height));
        EXPECT_EQ(d.status, KESTRO_STATUS_TOO_LARGE) << c.name << " must be refused before any decoder runs";
        EXPECT_EQ(d.surface, nullptr) << c.name;
    }
}

// Sends SDL's log output into `lines` for the object's lifetime and restores the previous handler
// on destruction. The lambda captures nothing, so it converts to SDL's plain function pointer and
// gets the object back through the userdata.
struct log_capture {
    SDL_LogOutputFunction previous_function = nullptr;
    void *previous_userdata = nullptr;
    std::vector<std::string> lines;

    log_capture() {
        SDL_GetLogOutputFunction(&previous_function, &previous_userdata);
        SDL_SetLogOutputFunction(
            [](void *self, int, SDL_LogPriority, const char *message) {
                static_cast<log_capture *>(self)->lines.emplace_back(message);
            },
            this);
    }
    ~log_capture() { SDL_SetLogOutputFunction(previous_function, previous_userdata); }
};

TEST(DecodeImage, RefusesAnImageOverTheMemoryBudgetAndGivesTheFiguresInMegabytes) {
    // Just inside the size limits, and beyond any machine's budget.
    constexpr uint32_t kWidth = (1u << 29) - 1;
    constexpr uint32_t kHeight = (1u << 31) - 1;
    const std::string path = png_header_only("over-budget.png", kWidth, kHeight);
    log_capture log;
    const decoded d = decode(path);
    EXPECT_EQ(d.status, KESTRO_STATUS_OVER_MEMORY_BUDGET);
    EXPECT_EQ(d.surface, nullptr);
    EXPECT_EQ(d.info.width, kWidth) << "the message about the budget names the size the header claims";
    EXPECT_EQ(d.info.height, kHeight);
    // The streamed message is built only when the expectation fails, so lines[0] is read only when
    // a line exists.
    EXPECT_TRUE(log.lines.empty()) << "the reason is the caller's to show: " << log.lines[0];

    // Asks for the figures of the claimed size, in mebibytes. (2^29 - 1) x (2^31 - 1) x 12 bytes
    // is about 1.4 x 10^19, which still fits in 64 bits and is far past any available figure.
    const kestro_image_info info{0, kWidth, kHeight};
    uint64_t needed = 0, available = 0;
    app_image_memory_figures(&info, &needed, &available);
    // Twelve bytes a pixel, rounded up to whole mebibytes.
    const uint64_t bytes = uint64_t{kWidth} * kHeight * 12;
    EXPECT_EQ(needed, (bytes + 1048575) / 1048576);
    EXPECT_GT(available, 0u);
    EXPECT_LT(available, needed);
    const uint64_t ram_mb = static_cast<uint64_t>(SDL_GetSystemRAM());
    // SDL_GetSystemRAM reports mebibytes, the same unit as the figures.
    EXPECT_LE(available, ram_mb / 4) << "never more than a quarter of the memory";
}

TEST(DecodeImage, RefusesMissingArgumentsAndClearsTheSurface) {
    const std::string path = save_picture("arguments.png", IMG_SavePNG);
    int sentinel = 0;
    // The stale pointer points at a local int and is never dereferenced. It only shows that each
    // refusal overwrites the caller's pointer with null.
    SDL_Surface *const stale = reinterpret_cast<SDL_Surface *>(&sentinel);
    kestro_image_info info{9, 9, 9};

    SDL_Surface *surface = stale;
    EXPECT_EQ(app_decode_image(nullptr, &info, &surface), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(surface, nullptr);

    surface = stale;
    EXPECT_EQ(app_decode_image(path.c_str(), nullptr, &surface), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(surface, nullptr);

    surface = stale;
    EXPECT_EQ(app_decode_image("", &info, &surface), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(surface, nullptr);

    // With no surface pointer there is nothing to clear, so only the status is checked.
    EXPECT_EQ(app_decode_image(path.c_str(), &info, nullptr), KESTRO_STATUS_INVALID_ARGUMENT);
}

}  // namespace

// --- Files that are not what their headers promise -------------------------------

namespace {

bytes cut(const bytes &whole, size_t keep_percent) {
    // Keeps the first keep_percent of the bytes, rounded down; 1000 bytes at 60 keep 600.
    return bytes(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(whole.size() * keep_percent / 100));
}

// A 64 x 64 frame striped in the two palette colours, in codes that keep to
// 3 bits, spread over many sub-blocks so that a cut lands inside the data.
bytes gif_striped_frame(uint32_t side, int first_colour) {
    // For side 64 there are 2048 pairs, each coded as clear, the first colour, the other colour,
    // plus one end code. That is 6145 codes of 3 bits, or 18435 bits packed into 2305 bytes. Split
    // into sub-blocks of at most 255 bytes, this gives nine full sub-blocks, one of 10 bytes, and
    // then the zero terminator. Since the width is even, every row starts with `first_colour`.
    constexpr int kClear = 4, kEnd = 5;
    std::vector<int> codes;
    for (uint32_t pixel = 0; pixel < side * side; pixel += 2)
        codes.insert(codes.end(), {kClear, first_colour, 1 - first_colour});
    codes.push_back(kEnd);
    const bytes data = pack_codes(codes);
    bytes out{0x2C};
    append_le16(out, 0);
    append_le16(out, 0);
    append_le16(out, side);
    append_le16(out, side);
    // Writes a packed byte of 0 and a minimum code size of 2; each sub-block below then carries
    // its own length byte.
    out.insert(out.end(), {0, 2});
    for (size_t at = 0; at < data.size(); at += 255) {
        const size_t length = SDL_min(size_t{255}, data.size() - at);
        out.push_back(static_cast<uint8_t>(length));
        out.insert(out.end(), data.begin() + static_cast<ptrdiff_t>(at),
                   data.begin() + static_cast<ptrdiff_t>(at + length));
    }
    out.push_back(0);
    return out;
}

// A WebP whose RIFF size is made to agree with its cut length, so that only
// the bitstream itself is short.
bytes webp_cut_with_riff_size(const bytes &whole, size_t keep_percent) {
    // Bytes 4 to 7 hold the RIFF size, little-endian, which counts everything after the first 8
    // bytes.
    bytes out = cut(whole, keep_percent);
    const auto riff = static_cast<uint32_t>(out.size() - 8);
    for (int i = 0; i < 4; ++i)
        out[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
    return out;
}

struct ink {
    uint8_t c, m, y, k;
};

// Ink for the three test colours, as a print workflow would separate them.
constexpr rgba kInkColours[3] = {{230, 20, 20, 255}, {20, 20, 20, 255}, {30, 40, 210, 255}};

ink ink_of(const rgba &colour) {
    // k is 255 minus the largest channel, and each ink is that channel's shortfall beyond k,
    // scaled to 0-255. Red {230, 20, 20} gives k = 25 and ink (0, 232, 232, 25), since (255 - 20 -
    // 25) x 255 / 230 truncates to 232. Pure black has k = 255, which is special-cased so nothing
    // is divided by zero.
    const uint8_t k = static_cast<uint8_t>(255 - SDL_max(colour.r, SDL_max(colour.g, colour.b)));
    const auto part = [k](uint8_t value) {
        return k == 255 ? uint8_t{0} : static_cast<uint8_t>((255 - value - k) * 255 / (255 - k));
    };
    return {part(colour.r), part(colour.g), part(colour.b), k};
}

enum class ink_file { adobe_cmyk, plain_cmyk, adobe_ycck };

// A 48 x 16 JPEG of three bands of ink: Adobe's files store ink inverted.
bytes ink_jpeg(ink_file kind) {
    constexpr int kWidth = 48, kHeight = 16;
    jpeg_compress_struct compress{};
    jpeg_error_mgr errors{};
    compress.err = jpeg_std_error(&errors);
    jpeg_create_compress(&compress);
    unsigned char *output = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest has libjpeg allocate the output buffer and report its size. After compression
    // the buffer is copied out and freed with std::free.
    jpeg_mem_dest(&compress, &output, &size);
    compress.image_width = kWidth;
    compress.image_height = kHeight;
    compress.input_components = 4;
    compress.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&compress);
    // libjpeg is told it receives CMYK and is then set to store CMYK or YCCK. The Adobe marker is
    // written for both Adobe kinds and left out of the plain one.
    jpeg_set_colorspace(&compress, kind == ink_file::adobe_ycck ? JCS_YCCK : JCS_CMYK);
    compress.write_Adobe_marker = kind == ink_file::plain_cmyk ? FALSE : TRUE;
    jpeg_set_quality(&compress, 95, TRUE);
    jpeg_start_compress(&compress, TRUE);
    // The Adobe kinds store each ink value as 255 minus it; the plain file stores it as computed.
    const bool inverted = kind != ink_file::plain_cmyk;
    std::vector<uint8_t> row(kWidth * 4);
    // Columns 0-15, 16-31 and 32-47 take the three colours in turn. Every row is the same, so one
    // row buffer is written 16 times.
    for (int x = 0; x < kWidth; ++x) {
        const ink i = ink_of(kInkColours[x / 16]);
        for (int channel = 0; channel < 4; ++channel) {
            const uint8_t value = (&i.c)[channel];
            row[x * 4 + channel] = inverted ? static_cast<uint8_t>(255 - value) : value;
        }
    }
    while (compress.next_scanline < kHeight) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&compress, rows, 1);
    }
    jpeg_finish_compress(&compress);
    jpeg_destroy_compress(&compress);
    bytes out(output, output + size);
    std::free(output);
    return out;
}

// Two frames, the first all red and the second all blue.
bytes animated_webp() {
    constexpr int kWidth = 24, kHeight = 12;
    WebPAnimEncoderOptions options;
    EXPECT_TRUE(WebPAnimEncoderOptionsInit(&options));
    WebPAnimEncoder *encoder = WebPAnimEncoderNew(kWidth, kHeight, &options);
    EXPECT_NE(encoder, nullptr);
    WebPConfig config;
    WebPConfigInit(&config);
    // Lossless frames keep red and blue exact, so the test can compare with tolerance 0.
    config.lossless = 1;
    int timestamp = 0;
    for (const rgba &colour : {kGifRed, kGifBlue}) {
        std::vector<uint8_t> pixels;
        for (int i = 0; i < kWidth * kHeight; ++i)
            pixels.insert(pixels.end(), {colour.r, colour.g, colour.b, colour.a});
        WebPPicture picture;
        WebPPictureInit(&picture);
        picture.use_argb = 1;
        picture.width = kWidth;
        picture.height = kHeight;
        EXPECT_TRUE(WebPPictureImportRGBA(&picture, pixels.data(), kWidth * 4));
        EXPECT_TRUE(WebPAnimEncoderAdd(encoder, &picture, timestamp, &config));
        WebPPictureFree(&picture);
        timestamp += 100;
    }
    // A null frame at timestamp 200 ends the animation and gives the last frame its 100 ms
    // duration.
    WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
    WebPData assembled;
    WebPDataInit(&assembled);
    EXPECT_TRUE(WebPAnimEncoderAssemble(encoder, &assembled));
    bytes out(assembled.bytes, assembled.bytes + assembled.size);
    WebPDataClear(&assembled);
    WebPAnimEncoderDelete(encoder);
    return out;
}

}  // namespace

TEST(DecodeImage, TruncatedFilesAreRefusedAsTruncatedInEveryFormat) {
    const bytes png = read_bytes(save_picture("whole.png", IMG_SavePNG));
    const bytes jpeg = read_bytes(save_picture("whole.jpg", save_jpeg));
    const bytes bmp = read_bytes(save_picture("whole.bmp", SDL_SaveBMP));
    const bytes webp = read_bytes(save_webp("whole.webp"));
    // The lossy WebP is encoded inline at quality 90, so that a VP8 bitstream is tested beside the
    // lossless VP8L one.
    const bytes lossy_webp = [] {
        const surface_ptr picture = make_picture();
        uint8_t *output = nullptr;
        const size_t size = WebPEncodeRGBA(static_cast<const uint8_t *>(picture->pixels), kSide, kSide,
                                           picture->pitch, 90, &output);
        bytes out(output, output + size);
        WebPFree(output);
        return out;
    }();
    // The striped GIF's data spans ten sub-blocks, so cuts at 60% and 97% land inside the image
    // data rather than in the header.
    const bytes gif = gif_file(64, 64, {gif_striped_frame(64, 0)});
    const struct {
        const char *name;
        bytes file;
        kestro_status status;
    } cases[] = {
        {"whole png", png, KESTRO_STATUS_OK},
        {"png cut at 60%", cut(png, 60), KESTRO_STATUS_TRUNCATED},
        {"whole jpeg", jpeg, KESTRO_STATUS_OK},
        {"jpeg cut at 60%", cut(jpeg, 60), KESTRO_STATUS_TRUNCATED},
        {"jpeg cut just before its end marker", cut(jpeg, 99), KESTRO_STATUS_TRUNCATED},
        {"whole bmp", bmp, KESTRO_STATUS_OK},
        {"bmp cut at 60%", cut(bmp, 60), KESTRO_STATUS_TRUNCATED},
        {"bmp one byte short", bytes(bmp.begin(), bmp.end() - 1), KESTRO_STATUS_TRUNCATED},
        {"whole lossless webp", webp, KESTRO_STATUS_OK},
        {"lossless webp cut at 60%", cut(webp, 60), KESTRO_STATUS_TRUNCATED},
        {"lossless webp cut, RIFF size fixed up", webp_cut_with_riff_size(webp, 60), KESTRO_STATUS_TRUNCATED},
        {"whole lossy webp", lossy_webp, KESTRO_STATUS_OK},
        {"lossy webp cut, RIFF size fixed up", webp_cut_with_riff_size(lossy_webp, 70),
         KESTRO_STATUS_TRUNCATED},
        {"whole gif", gif, KESTRO_STATUS_OK},
        {"gif cut at 60%", cut(gif, 60), KESTRO_STATUS_TRUNCATED},
        {"gif cut before its last sub-block ends", cut(gif, 97), KESTRO_STATUS_TRUNCATED},
    };
    for (const auto &c : cases) {
        const decoded d = decode(write_bytes("cut", c.file));
        EXPECT_EQ(d.status, c.status) << c.name << " (" << c.file.size() << " bytes)";
        // A surface must come back exactly when the status is OK, and never with a refusal.
        EXPECT_EQ(d.surface == nullptr, c.status != KESTRO_STATUS_OK) << c.name;
    }
}

TEST(DecodeImage, InkJpegsShowTheirColours) {
    const struct {
        const char *name;
        ink_file kind;
    } cases[] = {
        {"CMYK with Adobe's marker (inverted ink)", ink_file::adobe_cmyk},
        {"CMYK without a marker (plain ink)", ink_file::plain_cmyk},
        {"YCCK with Adobe's marker", ink_file::adobe_ycck},
    };
    for (const auto &c : cases) {
        // All three kinds must decode to the same RGB colours. The samples sit at column 8 of each
        // 16-wide band, and a tolerance of 8 absorbs the JPEG loss.
        const decoded d = decode(write_bytes("ink.jpg", ink_jpeg(c.kind)));
        ASSERT_EQ(d.status, KESTRO_STATUS_OK) << c.name;
        EXPECT_EQ(d.info.format, uint32_t{KESTRO_IMAGE_FORMAT_JPEG});
        for (int band = 0; band < 3; ++band)
            expect_pixel(*d.surface, band * 16 + 8, 8, kInkColours[band], 8, c.name);
    }
}

TEST(DecodeImage, AnimationsGiveTheirFirstFrame) {
    // The first GIF frame starts each row blue and the second starts it red, so a blue pixel at
    // (0, 0) shows the first frame was kept.
    const bytes gif = gif_file(64, 64, {gif_striped_frame(64, 1), gif_striped_frame(64, 0)});
    const decoded from_gif = decode(write_bytes("animated.gif", gif));
    ASSERT_EQ(from_gif.status, KESTRO_STATUS_OK);
    expect_pixel(*from_gif.surface, 0, 0, kGifBlue, 0, "first gif frame");

    const decoded from_webp = decode(write_bytes("animated.webp", animated_webp()));
    ASSERT_EQ(from_webp.status, KESTRO_STATUS_OK) << "an animated WebP is no corrupt image";
    EXPECT_EQ(from_webp.info.width, 24u);
    EXPECT_EQ(from_webp.info.height, 12u);
    // Opposite corners must both be red; any blue would mean the second frame had been used.
    expect_pixel(*from_webp.surface, 3, 3, kGifRed, 0, "first webp frame");
    expect_pixel(*from_webp.surface, 23, 11, kGifRed, 0, "first webp frame");
}

TEST(DecodeImage, InputsThatAreNotRegularFilesAreRefusedWithoutWaiting) {
    const std::string fifo = temp_path("pipe.png");
    // The old pipe is removed first so that mkfifo does not fail on one left by an earlier run.
    std::filesystem::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Nobody writes to the pipe: an open that waits for a writer would never return.
    const decoded from_fifo = decode(fifo);
    EXPECT_EQ(from_fifo.status, KESTRO_STATUS_IS_PIPE);
    EXPECT_EQ(from_fifo.surface, nullptr);
    // A folder gets its own status rather than a generic read error.
    const decoded from_folder = decode(temp_dir().string());
    EXPECT_EQ(from_folder.status, KESTRO_STATUS_IS_FOLDER);
    std::filesystem::remove(fifo);
}

TEST(DecodeImage, DecodingReportsWhatTheFileWasAsItWasRead) {
    const std::string path = save_picture("identity.png", IMG_SavePNG);
    kestro_image_info info{};
    SDL_Surface *surface = nullptr;
    kestro_source_identity identity{};
    // app_decode_source records the file's inode, device, size and a fingerprint of its content.
    // Each must match a fresh stat and a fingerprint of the bytes on disk, and checking the
    // unchanged file against that identity must pass.
    ASSERT_EQ(app_decode_source(path.c_str(), nullptr, &info, &surface, &identity), KESTRO_STATUS_OK);
    // Only the identity matters here, so the surface is freed at once.
    SDL_DestroySurface(surface);
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(identity.inode, static_cast<uint64_t>(status.st_ino));
    EXPECT_EQ(identity.device, static_cast<uint64_t>(status.st_dev));
    EXPECT_EQ(identity.size, static_cast<uint64_t>(status.st_size));
    const bytes content = read_bytes(path);
    EXPECT_EQ(identity.fingerprint, kestro_fingerprint(content.data(), content.size()));
    EXPECT_EQ(app_source_check(path.c_str(), &identity, nullptr), KESTRO_STATUS_OK);
}

TEST(DecodeImage, EachDecoderStopsOnceCanceled) {
    const bytes png = read_bytes(save_picture("cancel.png", IMG_SavePNG));
    const bytes jpeg = read_bytes(save_picture("cancel.jpg", save_jpeg));
    const bytes webp = encode_webp();
    const bytes gif = gif_file(64, 64, {gif_striped_frame(64, 0)});
    const kestro_image_info square{KESTRO_IMAGE_FORMAT_PNG, kSide, kSide};
    const kestro_image_info gif_screen{KESTRO_IMAGE_FORMAT_GIF, 64, 64};
    // The flags are read as a cancel signal: canceled holds 1 and running holds 0. The loop runs
    // every decoder once with each flag and expects a cancel, or for the stream readers a failure,
    // only under the set flag.
    SDL_AtomicInt canceled;
    SDL_SetAtomicInt(&canceled, 1);
    SDL_AtomicInt running;
    SDL_SetAtomicInt(&running, 0);
    for (SDL_AtomicInt *flag : {&running, &canceled}) {
        const bool cancel = flag == &canceled;
        SDL_Surface *surface = nullptr;
        // The JPEG and WebP decoders take the flag directly. They must return CANCELED under the
        // set flag and any other status under the clear one.
        EXPECT_EQ(
            app_decode_jpeg(jpeg.data(), jpeg.size(), &square, flag, &surface) == KESTRO_STATUS_CANCELED,
            cancel);
        SDL_DestroySurface(surface);
        EXPECT_EQ(
            app_decode_webp(webp.data(), webp.size(), &square, flag, &surface) == KESTRO_STATUS_CANCELED,
            cancel);
        SDL_DestroySurface(surface);
        // The stream readers see their input end: they stop, and the caller reports the cancel.
        SDL_IOStream *stream = app_cancelable_memory_stream(png.data(), png.size(), flag);
        EXPECT_EQ(app_decode_png(stream, &square, flag, &surface) == KESTRO_STATUS_OK, !cancel);
        SDL_CloseIO(stream);
        SDL_DestroySurface(surface);
        stream = app_cancelable_memory_stream(gif.data(), gif.size(), flag);
        EXPECT_EQ(app_decode_gif_frame(stream, &gif_screen, &surface) == KESTRO_STATUS_OK, !cancel);
        SDL_CloseIO(stream);
        SDL_DestroySurface(surface);
    }
    const std::string path = write_bytes("cancel-source.png", png);
    kestro_image_info info{};
    SDL_Surface *surface = nullptr;
    // Through the file entry point, the cancel reaches the caller as CANCELED, and no surface is
    // handed out.
    EXPECT_EQ(app_decode_source(path.c_str(), &canceled, &info, &surface, nullptr), KESTRO_STATUS_CANCELED);
    EXPECT_EQ(surface, nullptr);
}
