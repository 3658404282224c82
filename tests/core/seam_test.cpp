/*
 * Tests the seam finder, which picks the row near a target that is lightest, least changed from
 * the row above and closest to the target, and returns that row and its score. The checks compare
 * kestro_seam_find_rgba8 with its reference version and with every row kernel from seam_kernels.h.
 * literal_sums gives the per-pixel definition that each kernel must match exactly, and the
 * differential tests require every fast path to give the reference's row and score bit for bit.
 * The image helper builds RGBA test pictures with padded strides.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kestro.h"
#include "seam_kernels.h"

namespace {

struct rgba {
    uint8_t r, g, b, a;
};

constexpr rgba kWhite{255, 255, 255, 255};
constexpr rgba kBlack{0, 0, 0, 255};
constexpr rgba kClear{0, 0, 0, 0};

// An RGBA image with rows `stride` bytes apart.
struct image {
    uint32_t width;
    uint32_t height;
    size_t stride;
    std::vector<uint8_t> bytes;

    image(uint32_t w, uint32_t h, rgba fill, size_t padding = 0)
        : width(w), height(h), stride(size_t{4} * w + padding), bytes(stride * h, 0xA5) {
        for (uint32_t y = 0; y < h; ++y)
            fill_row(y, fill);
    }
    void set(uint32_t x, uint32_t y, rgba p) { std::memcpy(&bytes[y * stride + 4 * size_t{x}], &p, 4); }
    void fill_row(uint32_t y, rgba p) {
        for (uint32_t x = 0; x < width; ++x)
            set(x, y, p);
    }
    void fill_rows(uint32_t from, uint32_t to, rgba p) {
        // The range includes both ends.
        for (uint32_t y = from; y <= to; ++y)
            fill_row(y, p);
    }
};

kestro_seam find(const image &img, uint32_t target, uint32_t radius) {
    // The starting values are impossible results, so a call that left them alone fails the checks.
    kestro_seam seam{UINT32_MAX, -1.0f};
    EXPECT_EQ(
        kestro_seam_find_rgba8(img.bytes.data(), img.width, img.height, img.stride, target, radius, &seam),
        KESTRO_STATUS_OK);
    return seam;
}

// In a uniform image every row scores the same, so the target wins with no distance penalty.
// Transparent pixels count as white whatever their colour, and black still scores 0.18 because it
// differs in nothing from the row above.
TEST(SeamFind, UniformImages) {
    const struct {
        const char *what;
        rgba fill;
        float score;
    } cases[] = {
        {"opaque white", kWhite, 1.0f},
        {"fully transparent", kClear, 1.0f},
        {"transparent, coloured", {12, 200, 40, 0}, 1.0f},
        {"opaque black", kBlack, 0.18f},
    };
    for (const auto &c : cases) {
        const image img(37, 100, c.fill);
        const kestro_seam seam = find(img, 50, 20);
        EXPECT_EQ(seam.row, 50u) << c.what;
        EXPECT_FLOAT_EQ(seam.score, c.score) << c.what;
    }
}

TEST(SeamFind, WhiteBandPrefersTheTargetOverItsEdge) {
    image img(64, 100, kBlack);
    img.fill_rows(40, 60, kWhite);
    const kestro_seam seam = find(img, 45, 10);
    EXPECT_EQ(seam.row, 45u);
    EXPECT_FLOAT_EQ(seam.score, 1.0f);

    // Row 40 alone: lightness 0.82, no edge credit against row 39, 5/10 of the penalty.
    image single(64, 100, kBlack);
    single.fill_row(40, kWhite);
    const kestro_seam edge = find(single, 45, 10);
    EXPECT_EQ(edge.row, 40u);
    EXPECT_FLOAT_EQ(edge.score, 0.74f);
}

// The rows examined are the target ± radius, cut to rows 1 through height − 1; row 0 has no row
// above. A radius of UINT32_MAX must not overflow past the image.
TEST(SeamFind, ExaminedRowsAtTheImageEdges) {
    // A lone white row in black content wins whenever it is examined at all.
    const struct {
        uint32_t height, target, radius;
        uint32_t first, last;  // rows examined
    } cases[] = {
        {100, 10, 20, 1, 30}, {100, 95, 20, 75, 99},        {100, 0, 5, 1, 5},
        {100, 50, 0, 50, 50}, {100, 99, UINT32_MAX, 1, 99}, {2, 1, 1, 1, 1},
    };
    for (const auto &c : cases) {
        for (uint32_t white = 0; white < c.height; ++white) {
            image img(5, c.height, kBlack);
            img.fill_row(white, kWhite);
            // A lone white row outscores every black row, so the result shows exactly whether it
            // was examined.
            const bool examined = c.first <= white && white <= c.last;
            EXPECT_EQ(find(img, c.target, c.radius).row == white, examined)
                << "target " << c.target << ", radius " << c.radius << ": white row " << white
                << (examined ? " should" : " should not") << " be examined";
        }
    }
}

// With radius 0 the target alone is examined and no distance penalty applies, so no division by
// the radius takes place.
TEST(SeamFind, RadiusZeroExaminesOnlyTheTargetWithoutPenalty) {
    image img(8, 20, kWhite);
    img.fill_row(7, kBlack);
    const kestro_seam seam = find(img, 7, 0);
    EXPECT_EQ(seam.row, 7u);
    EXPECT_EQ(seam.score, 0.0f) << "black row after white: no lightness, no edge credit";

    const kestro_seam white = find(img, 3, 0);
    EXPECT_EQ(white.row, 3u);
    EXPECT_FLOAT_EQ(white.score, 1.0f);
}

// Row 0 cannot be examined, so nothing is, and the result is row 1 with a score of 0.
TEST(SeamFind, TargetZeroWithRadiusZeroExaminesNothing) {
    const image img(8, 20, kBlack);
    const kestro_seam seam = find(img, 0, 0);
    EXPECT_EQ(seam.row, 1u);
    EXPECT_EQ(seam.score, 0.0f);
}

TEST(SeamFind, NegativeScoresAreClampedToZero) {
    image img(8, 2, kWhite);
    // 0 for lightness + 0 for change − 0.16 is negative, and the result is clamped to 0.
    img.fill_row(1, kBlack);  // row 1: all ink, all edge, and a full penalty of 0.16
    const kestro_seam seam = find(img, 0, 1);
    EXPECT_EQ(seam.row, 1u);
    EXPECT_EQ(seam.score, 0.0f);
}

// Rows 45 and 55 are each 5 from the target and both score 0.74, so the tie goes to the upper row.
TEST(SeamFind, EqualScoresKeepTheUpperRow) {
    image img(16, 100, kBlack);
    img.fill_row(45, kWhite);
    img.fill_row(55, kWhite);
    const kestro_seam seam = find(img, 50, 10);
    EXPECT_EQ(seam.row, 45u);
    EXPECT_FLOAT_EQ(seam.score, 0.74f);
}

// The height must be at least 2, the target below the height and the stride at least 4 × width,
// and stride × (height − 1) must not overflow. A null pixel or out pointer is refused by both the
// fast finder and the reference. The out record keeps its values on refusal.
TEST(SeamFind, RefusedArgumentsLeaveTheOutRecordUntouched) {
    const image img(10, 10, kWhite);
    const uint8_t *px = img.bytes.data();
    const struct {
        const char *what;
        const uint8_t *pixels;
        uint32_t width, height;
        size_t stride;
        uint32_t target;
    } cases[] = {
        {"null pixels", nullptr, 10, 10, 40, 5},
        {"width 0", px, 0, 10, 40, 5},
        {"height 1", px, 10, 1, 40, 0},
        {"height 0", px, 10, 0, 40, 0},
        {"target = height", px, 10, 10, 40, 10},
        {"stride 4 x width - 1", px, 10, 10, 39, 5},
        {"stride x (height - 1) overflows", px, 10, 10, SIZE_MAX / 4, 5},
    };
    using finder = decltype(&kestro_seam_find_rgba8);
    for (finder f : {&kestro_seam_find_rgba8, &kestro_seam_find_rgba8_reference}) {
        for (const auto &c : cases) {
            kestro_seam seam{1234, 0.5f};
            EXPECT_EQ(f(c.pixels, c.width, c.height, c.stride, c.target, 3, &seam),
                      KESTRO_STATUS_INVALID_ARGUMENT)
                << c.what;
            EXPECT_EQ(seam.row, 1234u) << c.what;
            EXPECT_EQ(seam.score, 0.5f) << c.what;
        }
        EXPECT_EQ(f(px, 10, 10, 40, 5, 3, nullptr), KESTRO_STATUS_INVALID_ARGUMENT);
    }
}

// Every kernel must add exactly the sums of the pixel-by-pixel definition.
seam_sums literal_sums(const uint8_t *row, const uint8_t *row_above, size_t count) {
    auto luminance = [](const uint8_t *p) { return (54 * p[0] + 183 * p[1] + 19 * p[2]) >> 8; };
    seam_sums sums{0, 0};
    for (size_t x = 0; x < count; ++x) {
        const int l = luminance(row + 4 * x);
        const int above = luminance(row_above + 4 * x);
        const int a = row[4 * x + 3];
        sums.ink += static_cast<uint64_t>(a * (255 - l) / 255);
        sums.edge += static_cast<uint64_t>(a * std::abs(l - above) / 255);
    }
    return sums;
}

std::vector<seam_named_kernel> kernels() {
    // Asking with a null buffer returns the count; the second call fills the list.
    std::vector<seam_named_kernel> all(seam_available_kernels(nullptr, 0));
    seam_available_kernels(all.data(), all.size());
    return all;
}

void expect_kernels_match(const std::vector<uint8_t> &above, const std::vector<uint8_t> &row, size_t offset,
                          const std::string &what) {
    // offset shifts the rows off their allocation's alignment, and count is the whole pixels that
    // remain after it.
    const size_t count = (row.size() - offset) / 4;
    const seam_sums expected = literal_sums(row.data() + offset, above.data() + offset, count);
    std::vector<uint8_t> luma_above(count), luma(count), expected_luma(count);
    seam_sums ignored{0, 0};
    // Kernels take the row above as luma, not pixels, so the portable kernel is run on the row
    // above with a zeroed luma input just to obtain that luma; its sums are discarded.
    seam_row_portable(above.data() + offset, std::vector<uint8_t>(count).data(), luma_above.data(), count,
                      &ignored);
    for (size_t x = 0; x < count; ++x) {
        const uint8_t *p = row.data() + offset + 4 * x;
        expected_luma[x] = static_cast<uint8_t>((54 * p[0] + 183 * p[1] + 19 * p[2]) >> 8);
    }
    for (const seam_named_kernel &k : kernels()) {
        // Starting at 7 and 11 checks that kernels add to the sums rather than overwrite them.
        seam_sums sums{7, 11};  // kernels add to what is there
        k.kernel(row.data() + offset, luma_above.data(), luma.data(), count, &sums);
        EXPECT_EQ(sums.ink, expected.ink + 7) << k.name << ", " << what;
        EXPECT_EQ(sums.edge, expected.edge + 11) << k.name << ", " << what;
        // Each kernel also writes this row's luma, which becomes the next row's input.
        EXPECT_EQ(luma, expected_luma) << k.name << ", " << what;
    }
}

// Pixel i has alpha i / 256 and grey i % 256, so all 65536 alpha and luminance pairs meet an
// opaque black row above. Swapping the rows puts the varied luma in the row above instead.
TEST(SeamKernels, EveryAlphaAgainstEveryLuminance) {
    // Pixel i: alpha i / 256, grey i % 256 over black, so every product of
    // alpha with darkness and with change up to 255 x 255 occurs.
    std::vector<uint8_t> above(4 * 65536), row(4 * 65536);
    for (size_t i = 0; i < 65536; ++i) {
        const auto grey = static_cast<uint8_t>(i & 255);
        const auto alpha = static_cast<uint8_t>(i >> 8);
        const uint8_t pixel[4] = {grey, grey, grey, alpha};
        const uint8_t black[4] = {0, 0, 0, 255};
        std::memcpy(&row[4 * i], pixel, 4);
        std::memcpy(&above[4 * i], black, 4);
    }
    expect_kernels_match(above, row, 0, "all alpha and grey pairs");
    expect_kernels_match(row, above, 0, "rows swapped");
}

TEST(SeamKernels, RandomRowsOfEveryShortWidthAndOffset) {
    std::mt19937_64 rng(7);
    std::uniform_int_distribution<int> byte(0, 255);
    for (size_t width = 0; width <= 70; ++width) {
        // Offsets 1 and 3 leave the pixels unaligned, and widths up to 70 cover every tail length
        // the kernels may leave after their wide steps.
        for (size_t offset : {0u, 1u, 3u}) {
            std::vector<uint8_t> above(offset + 4 * width), row(offset + 4 * width);
            for (auto &b : above)
                b = static_cast<uint8_t>(byte(rng));
            for (auto &b : row)
                b = static_cast<uint8_t>(byte(rng));
            expect_kernels_match(above, row, offset, "width " + std::to_string(width));
            // Opaque rows take a shorter way through the kernels; one pixel short of opaque must not.
            for (size_t x = 0; x < width; ++x)
                row[offset + 4 * x + 3] = 255;
            expect_kernels_match(above, row, offset, "opaque, width " + std::to_string(width));
            if (width == 0) continue;
            // A single alpha of 254 must send the row off the opaque path.
            row[offset + 4 * std::uniform_int_distribution<size_t>(0, width - 1)(rng) + 3] = 254;
            expect_kernels_match(above, row, offset, "one pixel not opaque, width " + std::to_string(width));
        }
    }
}

enum class fill_style { random, extremes, screenshot, translucent_text };

image random_image(std::mt19937_64 &rng, uint32_t width, uint32_t height, size_t padding, fill_style style) {
    image img(width, height, kWhite, padding);
    std::uniform_int_distribution<int> byte(0, 255);
    constexpr uint8_t extremes[] = {0, 1, 2, 127, 128, 253, 254, 255};
    std::uniform_int_distribution<int> extreme(0, 7);
    for (uint32_t y = 0; y < height; ++y) {
        // Each row is text with chance 90 / 256; only the screenshot and translucent styles use
        // it.
        const bool text_row = byte(rng) < 90;
        for (uint32_t x = 0; x < width; ++x) {
            rgba p = kWhite;
            switch (style) {
                case fill_style::random:
                    p = {uint8_t(byte(rng)), uint8_t(byte(rng)), uint8_t(byte(rng)), uint8_t(byte(rng))};
                    break;
                case fill_style::extremes:
                    p = {extremes[extreme(rng)], extremes[extreme(rng)], extremes[extreme(rng)],
                         extremes[extreme(rng)]};
                    break;
                case fill_style::screenshot:
                    if (text_row && byte(rng) < 100) p = {20, 20, 30, 255};
                    break;
                case fill_style::translucent_text:
                    p = text_row && byte(rng) < 120 ? rgba{0, 0, 0, uint8_t(byte(rng))} : kClear;
                    break;
            }
            img.set(x, y, p);
        }
    }
    return img;
}

TEST(SeamFindDifferential, FastFindersAgreeWithTheReference) {
    // The fixed seed makes every failure repeatable.
    std::mt19937_64 rng(12345);
    std::vector<uint32_t> widths;
    for (uint32_t w = 1; w <= 70; ++w)
        widths.push_back(w);
    // Widths on and beside 4096, and over twice that, cross the points where a row is cut into
    // column chunks.
    for (uint32_t w : {127u, 1170u, 4095u, 4096u, 4097u, 8200u})
        widths.push_back(w);
    const fill_style styles[] = {fill_style::random, fill_style::extremes, fill_style::screenshot,
                                 fill_style::translucent_text};
    const std::vector<seam_named_kernel> all = kernels();
    ASSERT_GE(all.size(), 1u);
    for (uint32_t width : widths) {
        const bool wide = width > 1000;
        for (fill_style style : styles) {
            const uint32_t height = std::uniform_int_distribution<uint32_t>(2, wide ? 80 : 150)(rng);
            const size_t padding = std::uniform_int_distribution<size_t>(0, 9)(rng);
            const image img = random_image(rng, width, height, padding, style);
            for (int trial = 0; trial < 4; ++trial) {
                const uint32_t target = std::uniform_int_distribution<uint32_t>(0, height - 1)(rng);
                // The first trial's radius equals the height, so every row is examined.
                const uint32_t radius =
                    trial == 0 ? height : std::uniform_int_distribution<uint32_t>(0, 70)(rng);
                kestro_seam expected{0, 0.0f};
                ASSERT_EQ(kestro_seam_find_rgba8_reference(img.bytes.data(), width, height, img.stride,
                                                           target, radius, &expected),
                          KESTRO_STATUS_OK);
                const std::string where = "width " + std::to_string(width) + ", height " +
                                          std::to_string(height) + ", style " + std::to_string(int(style)) +
                                          ", target " + std::to_string(target) + ", radius " +
                                          std::to_string(radius);
                for (const seam_named_kernel &k : all) {
                    kestro_seam seam{0, 0.0f};
                    ASSERT_EQ(seam_find_with_kernel(k.kernel, img.bytes.data(), width, height, img.stride,
                                                    target, radius, &seam),
                              KESTRO_STATUS_OK);
                    EXPECT_EQ(seam.row, expected.row) << k.name << ", " << where;
                    // Scores must match exactly, not within a tolerance, because the kernels'
                    // integer sums are defined to be the same.
                    EXPECT_EQ(seam.score, expected.score) << k.name << ", " << where;
                }
                kestro_seam seam{0, 0.0f};
                ASSERT_EQ(kestro_seam_find_rgba8(img.bytes.data(), width, height, img.stride, target, radius,
                                                 &seam),
                          KESTRO_STATUS_OK);
                EXPECT_EQ(seam.row, expected.row) << where;
                EXPECT_EQ(seam.score, expected.score) << where;
            }
        }
    }
}

// Every row is the same, so there is no edge anywhere and the target wins on distance alone; any
// luminance carried from the wrong block or chunk would change its score. Radii around 32 and 64,
// together with wide widths, push the search across block and chunk boundaries.
TEST(SeamFindDifferential, RowsCarriedAcrossBlocksAndColumnChunks) {
    // Identical noisy rows: no edge anywhere, so the target wins on distance
    // alone and its score shows any luminance carried from the wrong place.
    std::mt19937_64 rng(99);
    std::uniform_int_distribution<int> byte(0, 255);
    for (uint32_t width : {31u, 4095u, 4096u, 4097u, 8200u, 12289u}) {
        image img(width, 140, kWhite, 4);
        for (uint32_t x = 0; x < width; ++x) {
            const rgba p{uint8_t(byte(rng)), uint8_t(byte(rng)), uint8_t(byte(rng)), uint8_t(byte(rng))};
            for (uint32_t y = 0; y < img.height; ++y)
                img.set(x, y, p);
        }
        for (uint32_t radius : {31u, 32u, 33u, 64u}) {
            for (uint32_t target = radius + 1; target + radius < img.height; target += 7) {
                kestro_seam expected{0, 0.0f};
                ASSERT_EQ(kestro_seam_find_rgba8_reference(img.bytes.data(), width, img.height, img.stride,
                                                           target, radius, &expected),
                          KESTRO_STATUS_OK);
                // With identical rows, the reference must pick the target, or the test's premise
                // fails.
                ASSERT_EQ(expected.row, target);
                kestro_seam seam{0, 0.0f};
                ASSERT_EQ(kestro_seam_find_rgba8(img.bytes.data(), width, img.height, img.stride, target,
                                                 radius, &seam),
                          KESTRO_STATUS_OK);
                EXPECT_EQ(seam.row, expected.row) << "width " << width << ", target " << target;
                EXPECT_EQ(seam.score, expected.score) << "width " << width << ", target " << target;
            }
        }
    }
}

// The portable kernel is listed first, x86-64 builds add at least one more, and
// seam_find_with_kernel refuses a null kernel.
TEST(SeamFindDifferential, KernelListStartsWithThePortableOne) {
    const std::vector<seam_named_kernel> all = kernels();
    ASSERT_FALSE(all.empty());
    EXPECT_STREQ(all.front().name, "portable");
#if defined(__x86_64__)
    EXPECT_GE(all.size(), 2u) << "SSE2 is always there on x86-64";
#endif
    EXPECT_EQ(seam_find_with_kernel(nullptr, std::vector<uint8_t>(64).data(), 4, 4, 16, 1, 1,
                                    std::vector<kestro_seam>(1).data()),
              KESTRO_STATUS_INVALID_ARGUMENT);
}

}  // namespace
