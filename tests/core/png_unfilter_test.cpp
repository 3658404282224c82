#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "png_unfilter_kernels.h"

namespace {

using bytes = std::vector<uint8_t>;

struct known_row {
    const char *name;
    uint8_t filter;
    uint32_t bpp;
    bytes filtered;
    bytes previous;
    bytes expected;
};

// Worked by hand from the filter definitions, so the reference the kernels
// are compared with is itself held to them. In the Paeth rows the first byte
// is predicted from above alone (left and corner are zero) and the second
// sees left = the first result, above = previous[1], corner = previous[0].
const known_row kKnownRows[] = {
    {"none copies", KESTRO_PNG_FILTER_NONE, 1, {7, 200, 3}, {9, 9, 9}, {7, 200, 3}},
    {"sub adds the byte one pixel left, wrapping",
     KESTRO_PNG_FILTER_SUB,
     2,
     {1, 2, 10, 20, 250, 250},
     {0, 0, 0, 0, 0, 0},
     {1, 2, 11, 22, 5, 16}},
    {"up adds the byte above, wrapping", KESTRO_PNG_FILTER_UP, 1, {10, 200}, {5, 100}, {15, 44}},
    {"average rounds down and sees zero left of the row",
     KESTRO_PNG_FILTER_AVERAGE,
     1,
     {0, 0, 0},
     {3, 4, 255},
     {1, 2, 128}},
    {"paeth picks the corner nearest the estimate", KESTRO_PNG_FILTER_PAETH, 1, {251, 0}, {15, 20}, {10, 15}},
    {"paeth gives a tie of above and corner to above",
     KESTRO_PNG_FILTER_PAETH,
     1,
     {5, 0},
     {100, 90},
     {105, 90}},
    {"paeth gives a tie of left and corner to left",
     KESTRO_PNG_FILTER_PAETH,
     1,
     {246, 0},
     {100, 105},
     {90, 90}},
    {"paeth on four-byte pixels looks one pixel away",
     KESTRO_PNG_FILTER_PAETH,
     4,
     {1, 2, 3, 4, 0, 0, 0, 0},
     {0, 0, 0, 0, 0, 0, 0, 0},
     {1, 2, 3, 4, 1, 2, 3, 4}},
};

std::vector<png_named_unfilter> kernels() {
    std::vector<png_named_unfilter> found(png_available_unfilters(nullptr, 0));
    png_available_unfilters(found.data(), found.size());
    return found;
}

TEST(PngUnfilter, EveryKernelFollowsTheFilterDefinitions) {
    for (const png_named_unfilter &k : kernels()) {
        for (const known_row &c : kKnownRows) {
            bytes row(c.filtered.size(), 0xEE);
            k.kernel(c.filter, c.filtered.data(), c.previous.data(), row.data(), row.size(), c.bpp);
            EXPECT_EQ(row, c.expected) << k.name << ": " << c.name;
        }
    }
}

// Random rows of every filter and pixel size, at lengths around the vector
// widths, both into a separate row and in place; every kernel must give the
// portable reference's bytes and write nothing past the row.
TEST(PngUnfilter, FastKernelsMatchThePortableReference) {
    std::mt19937 random(23);
    std::uniform_int_distribution<int> byte(0, 255);
    constexpr uint8_t kGuard = 0x5A;
    for (const png_named_unfilter &k : kernels()) {
        for (uint32_t bpp : {1u, 2u, 3u, 4u, 6u, 8u}) {
            for (size_t pixels :
                 {size_t{0}, size_t{1}, size_t{2}, size_t{5}, size_t{16}, size_t{17}, size_t{333}}) {
                const size_t length = pixels * bpp;
                for (uint8_t filter = 0; filter <= KESTRO_PNG_FILTER_PAETH; ++filter) {
                    bytes filtered(length), previous(length);
                    for (uint8_t &b : filtered)
                        b = static_cast<uint8_t>(byte(random));
                    for (uint8_t &b : previous)
                        b = static_cast<uint8_t>(byte(random));
                    bytes expected(length);
                    png_unfilter_portable(filter, filtered.data(), previous.data(), expected.data(), length,
                                          bpp);

                    bytes row(length + 16, kGuard);
                    k.kernel(filter, filtered.data(), previous.data(), row.data(), length, bpp);
                    bytes in_place = filtered;
                    in_place.resize(length + 16, kGuard);
                    k.kernel(filter, in_place.data(), previous.data(), in_place.data(), length, bpp);

                    const bytes tail(16, kGuard);
                    EXPECT_EQ(bytes(row.begin(), row.begin() + length), expected)
                        << k.name << " filter " << int(filter) << " bpp " << bpp << " pixels " << pixels;
                    EXPECT_EQ(bytes(in_place.begin(), in_place.begin() + length), expected)
                        << k.name << " in place, filter " << int(filter) << " bpp " << bpp;
                    EXPECT_EQ(bytes(row.begin() + length, row.end()), tail)
                        << k.name << " wrote past the row";
                }
            }
        }
    }
}

TEST(PngUnfilter, RowEntryRejectsUnknownFiltersAndMissingArguments) {
    const bytes filtered(12, 1), previous(12, 2);
    bytes row(12);
    EXPECT_EQ(kestro_png_unfilter_row(5, filtered.data(), previous.data(), row.data(), 12, 3),
              KESTRO_STATUS_CORRUPT_IMAGE);
    EXPECT_EQ(kestro_png_unfilter_row(255, filtered.data(), previous.data(), row.data(), 12, 3),
              KESTRO_STATUS_CORRUPT_IMAGE);
    EXPECT_EQ(kestro_png_unfilter_row(1, nullptr, previous.data(), row.data(), 12, 3),
              KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_png_unfilter_row(1, filtered.data(), previous.data(), row.data(), 12, 0),
              KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_png_unfilter_row(1, filtered.data(), previous.data(), row.data(), 12, 9),
              KESTRO_STATUS_INVALID_ARGUMENT);
    ASSERT_EQ(
        kestro_png_unfilter_row(KESTRO_PNG_FILTER_UP, filtered.data(), previous.data(), row.data(), 12, 3),
        KESTRO_STATUS_OK);
    EXPECT_EQ(row, bytes(12, 3));
}

TEST(PngUnfilter, ExpandingRgbAddsOpaqueAlpha) {
    const bytes rgb{1, 2, 3, 4, 5, 6, 7, 8, 9};
    bytes rgba(13, 0xEE);
    kestro_png_expand_rgb_to_rgba(rgb.data(), rgba.data(), 3);
    EXPECT_EQ(rgba, (bytes{1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 0xEE}));
}

// Rows of every length around the eight pixels taken at a time, each pixel
// distinct, read from the very end of their buffer: every pixel must come out
// in place with opaque alpha, and nothing past the row may be written.
TEST(PngUnfilter, ExpandingRowsOfAnyLengthKeepsEveryPixelAndNothingMore) {
    for (size_t count : {0, 1, 2, 3, 7, 8, 9, 15, 16, 17, 1170}) {
        bytes rgb(3 * count);
        for (size_t i = 0; i < rgb.size(); ++i)
            rgb[i] = static_cast<uint8_t>(i * 7 + 1);
        bytes expected(4 * count + 4, 0xEE);
        for (size_t p = 0; p < count; ++p) {
            for (size_t c = 0; c < 3; ++c)
                expected[4 * p + c] = rgb[3 * p + c];
            expected[4 * p + 3] = 0xFF;
        }
        bytes rgba(4 * count + 4, 0xEE);
        kestro_png_expand_rgb_to_rgba(rgb.data(), rgba.data(), count);
        EXPECT_EQ(rgba, expected) << count << " pixels";
    }
}

}  // namespace
