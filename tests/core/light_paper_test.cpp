/*
 * Tests the kestro light-paper calls: lightness inversion of one pixel and of padded RGBA rows,
 * the dark-background verdict over row prints, and blacking out rectangles clipped to an image.
 * Small helpers turn the C calls' byte arrays into int vectors so gtest can compare them and print
 * them on failure.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <vector>

#include "kestro.h"

namespace {

// Copies the three channels into bytes, inverts them in place and widens them back to ints, so
// results compare directly with the expected vectors.
std::vector<int> inverted(std::vector<int> rgb) {
    uint8_t pixel[3] = {static_cast<uint8_t>(rgb[0]), static_cast<uint8_t>(rgb[1]),
                        static_cast<uint8_t>(rgb[2])};
    kestro_lightness_invert_pixel(pixel);
    return {pixel[0], pixel[1], pixel[2]};
}

// Hue in degrees (-1 for a grey) of an RGB pixel, as HSL and HSV define it.
int hue_of(const std::vector<int> &rgb) {
    const int high = std::max({rgb[0], rgb[1], rgb[2]}), low = std::min({rgb[0], rgb[1], rgb[2]});
    if (high == low) return -1;
    const double range = high - low;
    double hue = 0;
    if (high == rgb[0])
        hue = 60.0 * ((rgb[1] - rgb[2]) / range);
    else if (high == rgb[1])
        hue = 60.0 * ((rgb[2] - rgb[0]) / range + 2);
    else
        hue = 60.0 * ((rgb[0] - rgb[1]) / range + 4);
    // Negative hues wrap by adding 360; the final modulo folds a hue that rounds to 360 back to 0.
    return static_cast<int>(std::lround(hue < 0 ? hue + 360 : hue)) % 360;
}

// Every expected pixel is the input with 255 − max − min added to each channel. For example,
// {100,160,255} gets 255 − 255 − 100 = −100 and becomes {0,60,155}. An equal shift keeps the
// differences between channels, so the hue matches, and max + min becomes 510 − (max + min), so
// inverting twice gives the pixel back.
TEST(LightPaper, LightnessTurnsRoundWithTheHueKept) {
    const struct {
        const char *what;
        std::vector<int> pixel, expected;
    } cases[] = {
        {"black", {0, 0, 0}, {255, 255, 255}},
        {"white", {255, 255, 255}, {0, 0, 0}},
        {"a dark grey", {30, 30, 30}, {225, 225, 225}},
        {"middle grey", {128, 128, 128}, {127, 127, 127}},
        {"pure blue", {0, 0, 255}, {0, 0, 255}},
        {"pure red", {255, 0, 0}, {255, 0, 0}},
        {"a light blue link on black", {100, 160, 255}, {0, 60, 155}},
        {"a dark red", {120, 20, 20}, {235, 135, 135}},
        {"a dark-mode panel", {32, 33, 36}, {219, 220, 223}},
    };
    for (const auto &c : cases) {
        const std::vector<int> out = inverted(c.pixel);
        EXPECT_EQ(out, c.expected) << c.what;
        EXPECT_EQ(hue_of(out), hue_of(c.pixel)) << c.what;
        EXPECT_EQ(inverted(out), c.pixel) << c.what << ": inverting twice gives the pixel back";
    }
}

TEST(LightPaper, EveryPixelOfARowIsInvertedAndItsAlphaKept) {
    const uint32_t width = 3, rows = 2;
    // The pitch is 16 bytes for 12 bytes of pixels; the 4 padding bytes start as 77 and must still
    // be 77 afterwards.
    const size_t pitch = width * 4 + 4;  // padding past each row stays as it was
    std::vector<uint8_t> pixels(pitch * rows, 77);
    // Black with alpha 10 and white with alpha 200 swap colours; pure blue stays blue; each alpha
    // stays as it was.
    const uint8_t first[] = {0, 0, 0, 10, 255, 255, 255, 200, 0, 0, 255, 255};
    for (uint32_t y = 0; y < rows; ++y)
        std::copy(std::begin(first), std::end(first), pixels.begin() + y * pitch);
    kestro_lightness_invert_rgba(pixels.data(), width, rows, pitch);
    const uint8_t expected[] = {255, 255, 255, 10, 0, 0, 0, 200, 0, 0, 255, 255, 77, 77, 77, 77};
    for (uint32_t y = 0; y < rows; ++y)
        EXPECT_EQ(std::vector<uint8_t>(pixels.begin() + y * pitch, pixels.begin() + (y + 1) * pitch),
                  std::vector<uint8_t>(std::begin(expected), std::end(expected)))
            << "row " << y;
}

// The first text_cells cells get the text value and the rest the background value; text_cells 0
// gives a row of background only.
kestro_row_print print_of(uint8_t background, uint8_t text, int text_cells) {
    kestro_row_print print{};
    for (uint32_t k = 0; k < KESTRO_ROW_PRINT_CELLS; ++k)
        print.cells[k] = static_cast<int>(k) < text_cells ? text : background;
    return print;
}

// A value equal to KESTRO_DARK_BACKGROUND_LUMA counts as light and one below counts as dark. In
// the header case, three light rows outweigh one dark row. An empty list is not dark.
TEST(LightPaper, ABackgroundIsDarkWhenItsMostCommonLuminanceIs) {
    const struct {
        const char *what;
        std::vector<kestro_row_print> rows;
        bool dark;
    } cases[] = {
        {"white text on black", {print_of(0, 255, 20), print_of(0, 255, 30), print_of(0, 0, 0)}, true},
        {"black text on white", {print_of(255, 0, 20), print_of(255, 0, 30)}, false},
        {"a dark-mode grey", {print_of(33, 200, 10)}, true},
        {"just above the line", {print_of(KESTRO_DARK_BACKGROUND_LUMA, 0, 10)}, false},
        {"just below the line", {print_of(KESTRO_DARK_BACKGROUND_LUMA - 1, 255, 10)}, true},
        {"a light page under a dark header",
         {print_of(20, 20, 0), print_of(250, 0, 5), print_of(250, 0, 5), print_of(250, 0, 5)},
         false},
        {"no rows", {}, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kestro_row_prints_dark(c.rows.data(), c.rows.size()), c.dark) << c.what;
}

TEST(LightPaper, BlackOutPaintsOnlyTheRectanglesInsideTheImage) {
    const uint32_t width = 6, height = 5;
    const size_t pitch = width * 4;
    std::vector<uint8_t> pixels(pitch * height, 200);
    // {1,1,2,2} covers columns 1–2 of rows 1–2. {5,3,100,100} is clipped to column 5 of rows 3–4.
    // The last two start at x = width and y = height, so they paint nothing.
    const kestro_black_out areas[] = {{1, 1, 2, 2}, {5, 3, 100, 100}, {6, 0, 3, 3}, {0, 5, 3, 3}};
    kestro_black_out_rgba(pixels.data(), width, height, pitch, areas, std::size(areas));
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const bool black = (x >= 1 && x < 3 && y >= 1 && y < 3) || (x == 5 && y >= 3);
            const uint8_t *p = &pixels[y * pitch + x * 4];
            // Blacked-out pixels become opaque black; every other byte keeps the fill value 200.
            const std::vector<int> expected =
                black ? std::vector<int>{0, 0, 0, 255} : std::vector<int>{200, 200, 200, 200};
            EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), expected) << x << "," << y;
        }
}

}  // namespace
