#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "decode.h"
#include "gif_decode.h"

namespace {

struct surface_deleter {
    void operator()(SDL_Surface *surface) const { SDL_DestroySurface(surface); }
};
using surface_ptr = std::unique_ptr<SDL_Surface, surface_deleter>;

std::string scratch(const std::string &name) {
    const std::filesystem::path dir = std::filesystem::path(TOLVANE_TEST_TMPDIR) / "gif_decode";
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

surface_ptr decode(const std::string &path, kestro_status *status) {
    kestro_image_info info{};
    SDL_Surface *surface = nullptr;
    *status = app_decode_image(path.c_str(), &info, &surface);
    return surface_ptr(surface);
}

uint32_t pixel(const SDL_Surface &surface, int x, int y) {
    uint32_t value = 0;
    SDL_memcpy(&value, static_cast<const uint8_t *>(surface.pixels) + y * surface.pitch + 4 * x, 4);
    return value;
}

// Every pixel the same, except that a transparent pixel's colour is free.
void expect_same_pixels(const SDL_Surface &gif, const SDL_Surface &png, const char *name) {
    ASSERT_EQ(gif.w, png.w) << name;
    ASSERT_EQ(gif.h, png.h) << name;
    int differences = 0;
    for (int y = 0; y < gif.h; ++y)
        for (int x = 0; x < gif.w; ++x) {
            const uint32_t a = pixel(gif, x, y), b = pixel(png, x, y);
            const bool both_transparent = (a >> 24) == 0 && (b >> 24) == 0;
            if (a != b && !both_transparent && differences++ < 5)
                ADD_FAILURE() << name << " at " << x << "," << y << ": " << std::hex << a << " != " << b;
        }
    EXPECT_EQ(differences, 0) << name;
}

// GIFs written by ImageMagick, compared with the same pictures decoded from PNG.
// Noise in 256 colours fills the code table, so the decoder meets every code
// width, codes defined by their own use and a table that stays full.
TEST(GifDecode, MatchesTheSamePictureReadFromPng) {
    const struct {
        const char *name;
        const char *options;
    } cases[] = {
        {"noise-256", "-seed 7 -size 300x200 xc: +noise Random -colors 256"},
        {"noise-2", "-seed 8 -size 97x41 xc: +noise Random -colors 2"},
        {"flat", "-size 640x8 xc:skyblue"},
        {"interlaced", "-seed 9 -size 31x29 xc: +noise Random -colors 64 -interlace GIF"},
        {"interlaced-short", "-seed 10 -size 5x3 xc: +noise Random -colors 16 -interlace GIF"},
        {"interlaced-one-row", "-seed 11 -size 9x1 xc: +noise Random -colors 4 -interlace GIF"},
        {"transparent", "-size 20x10 xc:none -fill red -draw 'rectangle 2,2 8,8'"},
        {"one-pixel", "-size 1x1 xc:orange"},
    };
    for (const auto &c : cases) {
        const std::string gif = scratch(std::string(c.name) + ".gif"),
                          png = scratch(std::string(c.name) + ".png");
        const std::string command =
            std::string("convert ") + c.options + " '" + gif + "' && convert '" + gif + "' '" + png + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        kestro_status gif_status = KESTRO_STATUS_OK, png_status = KESTRO_STATUS_OK;
        const surface_ptr from_gif = decode(gif, &gif_status), from_png = decode(png, &png_status);
        ASSERT_EQ(gif_status, KESTRO_STATUS_OK) << c.name;
        ASSERT_EQ(png_status, KESTRO_STATUS_OK) << c.name;
        expect_same_pixels(*from_gif, *from_png, c.name);
    }
}

std::vector<uint8_t> from_base64(const std::string &text) {
    std::vector<uint8_t> out;
    uint32_t bits = 0;
    int count = 0;
    for (char ch : text) {
        const char *alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const char *at = SDL_strchr(alphabet, ch);
        if (ch == '=' || at == nullptr) break;
        bits = bits << 6 | uint32_t(at - alphabet);
        if ((count += 6) >= 8) out.push_back(uint8_t(bits >> (count -= 8)));
    }
    return out;
}

// A 6 x 6 interlaced frame whose codes send a chain-following decoder round a
// loop in its code table until it writes past its stack.
constexpr const char *kLoopingTable =
    "R0lGODlhBgAGAAAAmZmZIflHt7g4OQYC8gWzMzNmZmaZmZnCzMz/AAH///"
    "UAAAAh+QQAAAAAACwAAAAABgAGAEADDFgEAAAAAAAsAAAAAAYA"
    "BgBAAwxYutE+MklGODlhBgAGAAAAmZmZIflHt7g4OQYC8gWzMzNmZmaZmZnCzMz/AAH///"
    "UAAAAh+QQAAAAAACwAAAAABgAGAEADDFgEAAAA"
    "AAAsAAAAAAYABgBAAwxYutE+MpJJhZJJhb0g6wQAEQ==";

std::vector<uint8_t> hand_written(std::initializer_list<uint8_t> frame_data, bool transparent_zero = false,
                                  uint8_t height = 1, bool interlaced = false) {
    std::vector<uint8_t> out{'G', 'I', 'F', '8', '9', 'a', 4, 0, height, 0, 0x81, 0, 0};
    // Four colours: black, red, green, blue.
    for (uint8_t c : {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255})
        out.push_back(c);
    if (transparent_zero)
        for (uint8_t b : {0x21, 0xF9, 4, 1, 0, 0, 0, 0})
            out.push_back(b);
    for (uint8_t b : {0x2C, 0, 0, 0, 0, 4, 0})
        out.push_back(b);
    out.insert(out.end(), {height, 0, uint8_t(interlaced ? 0x40 : 0), 2});
    out.push_back(uint8_t(frame_data.size()));
    out.insert(out.end(), frame_data);
    out.insert(out.end(), {0, 0x3B});
    return out;
}

// Each code 3 bits wide, least significant first: clear 4, end 5, then table codes.
constexpr uint32_t kBlack = 0xFF000000, kRed = 0xFF0000FF, kGreen = 0xFF00FF00;

TEST(GifDecode, HostileCodeStreamsNeverLeaveTheFrame) {
    const struct {
        const char *name;
        std::vector<uint8_t> file;
        std::vector<uint32_t> row;  // empty: only a safe decode is asked for
    } cases[] = {
        {"looping code table", from_base64(kLoopingTable), {}},
        // clear, 1, 2, end: red, green, then black where the codes stop.
        {"end before the frame is full", hand_written({0x8C, 0x0A}), {kRed, kGreen, kBlack, kBlack}},
        // clear, 1, and the data ends inside the next code.
        {"data ending inside a code", hand_written({0x8C}), {kRed, kBlack, kBlack, kBlack}},
        // clear, 1, then code 7, which no entry holds yet: the rest stays black.
        {"code beyond the table", hand_written({0xCC, 0x01}), {kRed, kBlack, kBlack, kBlack}},
        // clear, 1, 6: code 6 is defined by its own use, red twice; then 0, and end in 4 bits.
        {"code defined by its own use", hand_written({0x8C, 0x51}), {kRed, kRed, kRed, kBlack}},
        // The first colour is transparent, so where the data stops is too.
        {"transparent first colour", hand_written({0x8C, 0x0A}, true), {kRed, kGreen, 0, 0}},
    };
    for (const auto &c : cases) {
        const std::string path = scratch("hostile.gif");
        ASSERT_TRUE(SDL_SaveFile(path.c_str(), c.file.data(), c.file.size()));
        kestro_status status = KESTRO_STATUS_INVALID_ARGUMENT;
        const surface_ptr surface = decode(path, &status);
        ASSERT_EQ(status, KESTRO_STATUS_OK) << c.name;
        for (size_t x = 0; x < c.row.size(); ++x)
            EXPECT_EQ(pixel(*surface, int(x), 0), c.row[x]) << c.name << " at " << x;
    }
}

// Whether the frame's rows come in order or in passes, every pixel after the
// data ends shows the first colour.
TEST(GifDecode, DataEndingEarlyLeavesEveryLaterPixelInTheFirstColour) {
    for (bool interlaced : {false, true}) {
        const std::vector<uint8_t> file = hand_written({0x8C}, false, 3, interlaced);
        const std::string path = scratch("short.gif");
        ASSERT_TRUE(SDL_SaveFile(path.c_str(), file.data(), file.size()));
        kestro_status status = KESTRO_STATUS_INVALID_ARGUMENT;
        const surface_ptr surface = decode(path, &status);
        ASSERT_EQ(status, KESTRO_STATUS_OK);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(pixel(*surface, x, y), x + y == 0 ? kRed : kBlack)
                    << (interlaced ? "interlaced" : "in order") << " at " << x << "," << y;
    }
}

TEST(GifDecode, RefusesMissingArgumentsAndClearsTheSurface) {
    const kestro_image_info info{KESTRO_IMAGE_FORMAT_GIF, 1, 1};
    SDL_IOStream *stream = SDL_IOFromConstMem("GIF89a", 6);
    SDL_Surface *surface = reinterpret_cast<SDL_Surface *>(uintptr_t{1});
    EXPECT_EQ(app_decode_gif_frame(nullptr, &info, &surface), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(surface, nullptr);
    EXPECT_EQ(app_decode_gif_frame(stream, nullptr, &surface), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(app_decode_gif_frame(stream, &info, nullptr), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(app_decode_gif_frame(stream, &info, &surface), KESTRO_STATUS_CORRUPT_IMAGE);
    EXPECT_EQ(surface, nullptr);
    SDL_CloseIO(stream);
}

}  // namespace
