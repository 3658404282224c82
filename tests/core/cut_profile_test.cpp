/*
 * Tests the per-row cut profile, one byte per image row computed from RGBA8 pixels with a row
 * stride, whose bytes track the seam finder's score scaled to 0–255. A fast computation is checked
 * against a reference computation over random pictures. A banded scan must give the whole image's
 * profile: begin, then feeds of consecutive rows from row 0, then end. A finished scan can be
 * committed to a document source of the same height, after which the source holds the profile, and
 * the document tests check that a profile follows its image through move, remove, detach and
 * attach. picture and random_picture build the inputs, and profile_of, reference_profile_of and
 * profile_in_bands run the three ways of computing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kestro.h"

namespace {

// RGBA8 test image whose stride is four bytes per pixel plus optional padding; every byte starts
// at 0xA5, so padding and pixels a test never writes hold a value that is neither zero nor white.
struct picture {
    uint32_t width = 0;
    uint32_t height = 0;
    size_t stride = 0;
    std::vector<uint8_t> bytes;

    picture(uint32_t w, uint32_t h, size_t padding = 0)
        : width(w), height(h), stride(size_t{4} * w + padding), bytes(stride * h, 0xA5) {}
    // x is widened to size_t before the multiply, and y * stride is computed in size_t because
    // stride is size_t, so wide or tall images do not wrap in 32 bits.
    uint8_t *pixel(uint32_t x, uint32_t y) { return &bytes[y * stride + 4 * size_t{x}]; }
    // Writes one colour to every pixel of row y, opaque unless an alpha is given; padding bytes
    // after the row keep their fill.
    void fill_row(uint32_t y, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t *p = pixel(x, y);
            p[0] = r, p[1] = g, p[2] = b, p[3] = a;
        }
    }
};

// Screenshot-like rows of every kind the profile must tell apart: blank,
// text, solid, translucent and noise, in runs of random length.
picture random_picture(std::mt19937_64 &rng, uint32_t width, uint32_t height, size_t padding) {
    picture p(width, height, padding);
    std::uniform_int_distribution<int> byte(0, 255);
    uint32_t kind = 0, left = 0;
    // Each run draws a kind and a length of 1 to 12 rows: 0 opaque white, 1 white with about 90 in
    // 256 pixels dark grey 25, 2 solid grey 40, 3 black with a random alpha per pixel, 4 random
    // bytes in all four channels.
    for (uint32_t y = 0; y < height; ++y) {
        if (left == 0) {
            kind = std::uniform_int_distribution<uint32_t>(0, 4)(rng);
            left = std::uniform_int_distribution<uint32_t>(1, 12)(rng);
        }
        --left;
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t *px = p.pixel(x, y);
            // Every pixel starts opaque white and the run's kind then overwrites what it needs.
            px[0] = px[1] = px[2] = px[3] = 255;
            if (kind == 1 && byte(rng) < 90) px[0] = px[1] = px[2] = 25;
            if (kind == 2) px[0] = px[1] = px[2] = 40;
            if (kind == 3) px[0] = px[1] = px[2] = 0, px[3] = uint8_t(byte(rng));
            if (kind == 4)
                for (int c = 0; c < 4; ++c)
                    px[c] = uint8_t(byte(rng));
        }
    }
    return p;
}

// The output starts as 0x5A per row, so a row the call leaves unwritten keeps that value and shows
// as a mismatch; EXPECT is used because gtest's fatal assertions need a void function.
std::vector<uint8_t> profile_of(const picture &p) {
    std::vector<uint8_t> profile(p.height, 0x5A);
    EXPECT_EQ(kestro_cut_profile_compute(p.bytes.data(), p.width, p.height, p.stride, profile.data()),
              KESTRO_STATUS_OK);
    return profile;
}

// The reference result is what the other tests treat as the expected profile.
std::vector<uint8_t> reference_profile_of(const picture &p) {
    std::vector<uint8_t> profile(p.height, 0x5A);
    EXPECT_EQ(
        kestro_cut_profile_compute_reference(p.bytes.data(), p.width, p.height, p.stride, profile.data()),
        KESTRO_STATUS_OK);
    return profile;
}

// The profile fed in bands of the given heights, the last repeated to the end.
std::vector<uint8_t> profile_in_bands(const picture &p, const std::vector<uint32_t> &bands) {
    kestro_cut_profile_scan scan{};
    EXPECT_EQ(kestro_cut_profile_scan_begin(&scan, p.width, p.height), KESTRO_STATUS_OK);
    size_t b = 0;
    for (uint32_t y = 0; y < p.height;) {
        // Band heights are taken in order, the last repeating, each clamped to the rows left: for
        // 1500 rows and plan {100, 3, 511, 17} the feeds are 100, 3, 511, then 52 bands of 17 and
        // a final band of 2.
        const uint32_t rows = std::min(bands[std::min(b++, bands.size() - 1)], p.height - y);
        // Each feed gets a pointer to its first row and that row's index, so the scan sees rows
        // arrive consecutively from row 0.
        EXPECT_EQ(kestro_cut_profile_scan_feed(&scan, &p.bytes[y * p.stride], y, rows, p.stride),
                  KESTRO_STATUS_OK);
        y += rows;
    }
    std::vector<uint8_t> profile(scan.profile, scan.profile + p.height);
    kestro_cut_profile_scan_end(&scan);
    return profile;
}

TEST(CutProfile, RowsScoreAsTheSeamFinderScoresThem) {
    // Rows of two colours in two halves, so ink and edge both take several values.
    picture p(40, 8);
    const uint8_t rows[][2] = {{255, 255}, {0, 0},   {0, 0},     {255, 255},
                               {255, 0},   {0, 255}, {128, 128}, {255, 255}};
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x) {
            uint8_t *px = p.pixel(x, y);
            px[0] = px[1] = px[2] = rows[y][x < 20 ? 0 : 1];
            px[3] = 255;
        }
    const std::vector<uint8_t> profile = profile_of(p);
    // Row 0 is not compared with the seam finder here; it is pinned by the exact cases below.
    for (uint32_t y = 1; y < p.height; ++y) {
        kestro_seam seam{};
        ASSERT_EQ(kestro_seam_find_rgba8(p.bytes.data(), p.width, p.height, p.stride, y, 0, &seam),
                  KESTRO_STATUS_OK);
        // A tolerance of half a byte step plus slack admits only the rounding of the score to a
        // byte.
        EXPECT_NEAR(profile[y] / 255.0, seam.score, 0.5 / 255 + 1e-6) << "row " << y;
    }
    const struct {
        uint32_t row;
        uint8_t value;
        const char *what;
    } cases[] = {
        {0, 255, "a white first row: no ink, and no row above to differ from"},
        {1, 0, "black under white: solid ink and a full edge"},
        {2, 46, "black under black: ink alone, round(255 x 0.18)"},
        {3, 209, "white under black: no ink but a full edge, round(255 x 0.82)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(profile[c.row], c.value) << c.what;
}

TEST(CutProfile, FirstRowCountsNoEdge) {
    // Row 0 of an all-black image gets 46, the same as the black rows below it.
    picture black(16, 3);
    for (uint32_t y = 0; y < 3; ++y)
        black.fill_row(y, 0, 0, 0);
    EXPECT_EQ(profile_of(black), (std::vector<uint8_t>{46, 46, 46})) << "row 0 counts as continuing itself";
    picture clear(16, 2);
    // Fully transparent black scores 255, the same as opaque white.
    clear.fill_row(0, 0, 0, 0, 0);
    clear.fill_row(1, 0, 0, 0, 0);
    EXPECT_EQ(profile_of(clear), (std::vector<uint8_t>{255, 255})) << "transparent rows are background";
}

TEST(CutProfileDifferential, FastProfileAgreesWithTheReference) {
    // A fixed seed keeps each picture repeatable, so the width, height and padding printed on
    // failure can be rerun.
    std::mt19937_64 rng(314159);
    std::vector<uint32_t> widths;
    // Every width from 1 to 70, then four wide ones.
    for (uint32_t w = 1; w <= 70; ++w)
        widths.push_back(w);
    for (uint32_t w : {127u, 1170u, 4097u, 8200u})
        widths.push_back(w);
    for (uint32_t width : widths) {
        for (int trial = 0; trial < 3; ++trial) {
            // Heights go up to 200, or up to 60 for widths above 1000; padding of 0 to 9 bytes
            // often gives strides that are not a multiple of 4.
            const uint32_t height = std::uniform_int_distribution<uint32_t>(1, width > 1000 ? 60 : 200)(rng);
            const size_t padding = std::uniform_int_distribution<size_t>(0, 9)(rng);
            const picture p = random_picture(rng, width, height, padding);
            // ASSERT stops the test at the first picture whose two profiles differ.
            ASSERT_EQ(profile_of(p), reference_profile_of(p))
                << "width " << width << ", height " << height << ", padding " << padding;
        }
    }
}

TEST(CutProfileScan, BandsGiveTheWholeImagesProfile) {
    std::mt19937_64 rng(2718);
    const picture p = random_picture(rng, 333, 1500, 12);
    const std::vector<uint8_t> whole = reference_profile_of(p);
    // Plans cover one-row bands, a first band of two, seven-row bands, one band of the whole
    // image, a last band of one row, one-row first and last bands, and mixed sizes ending in a
    // repeated 17.
    const std::vector<std::vector<uint32_t>> band_plans = {
        {1}, {2, 1}, {7}, {512}, {1500}, {1499, 1}, {1, 1498, 1}, {100, 3, 511, 17},
    };
    for (const auto &plan : band_plans) {
        std::string where = "bands";
        for (uint32_t rows : plan)
            where += " " + std::to_string(rows);
        EXPECT_EQ(profile_in_bands(p, plan), whole) << where;
    }
    for (int trial = 0; trial < 20; ++trial) {
        std::vector<uint32_t> plan;
        // Random heights of 1 to 300 until the image is covered; the last may overrun and
        // profile_in_bands clamps it.
        for (uint32_t y = 0; y < p.height;) {
            plan.push_back(std::uniform_int_distribution<uint32_t>(1, 300)(rng));
            y += plan.back();
        }
        EXPECT_EQ(profile_in_bands(p, plan), whole) << "random plan " << trial;
    }
}

TEST(CutProfileScan, RefusesBandsOutOfOrderPastTheImageOrTooNarrow) {
    picture p(200, 30, 4);
    // A red channel of y * 8 gives each of the 30 rows its own colour, at most 232, so no value
    // wraps.
    for (uint32_t y = 0; y < p.height; ++y)
        p.fill_row(y, uint8_t(y * 8), 0, 0);
    kestro_cut_profile_scan scan{};
    EXPECT_EQ(kestro_cut_profile_scan_begin(nullptr, 200, 30), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_cut_profile_scan_begin(&scan, 0, 30), KESTRO_STATUS_INVALID_ARGUMENT);
    ASSERT_EQ(kestro_cut_profile_scan_begin(&scan, p.width, p.height), KESTRO_STATUS_OK);
    const struct {
        uint32_t first, rows;
        size_t stride;
        kestro_status status;
        const char *what;
    } feeds[] = {
        {10, 5, p.stride, KESTRO_STATUS_INVALID_ARGUMENT, "a band that skips rows"},
        {0, 31, p.stride, KESTRO_STATUS_INVALID_ARGUMENT, "a band past the image"},
        {0, 5, 4 * 200 - 1, KESTRO_STATUS_INVALID_ARGUMENT, "rows narrower than the image"},
        {0, 20, p.stride, KESTRO_STATUS_OK, "the first band"},
        {0, 5, p.stride, KESTRO_STATUS_INVALID_ARGUMENT, "the first band again"},
        {20, 10, p.stride, KESTRO_STATUS_OK, "the last band"},
        {30, 0, p.stride, KESTRO_STATUS_OK, "nothing after the end"},
    };
    for (const auto &f : feeds)
        EXPECT_EQ(
            kestro_cut_profile_scan_feed(&scan, &p.bytes[f.first * p.stride], f.first, f.rows, f.stride),
            f.status)
            << f.what;
    // The five refused feeds left no trace: the profile still equals the reference.
    EXPECT_EQ(std::vector<uint8_t>(scan.profile, scan.profile + p.height), reference_profile_of(p))
        << "refused bands must leave the scan as it was";
    // end is called twice and then with null, and the test needs all three calls to return.
    kestro_cut_profile_scan_end(&scan);
    kestro_cut_profile_scan_end(&scan);
    kestro_cut_profile_scan_end(nullptr);
}

// --- Kept with the source ------------------------------------------------------

struct owned_document {
    // owned_document creates a document and destroys it on scope exit; copying is deleted so each
    // document is destroyed once.
    kestro_document *document = nullptr;
    owned_document() { EXPECT_EQ(kestro_document_create(&document), KESTRO_STATUS_OK); }
    ~owned_document() { kestro_document_destroy(document); }
    owned_document(const owned_document &) = delete;
    owned_document &operator=(const owned_document &) = delete;
    // Registers the picture's width and height under a path and returns the new source's index, or
    // 0 if the add is refused.
    size_t add(const picture &p, const char *path) {
        const kestro_source_info info{path, p.width, p.height};
        size_t index = 0;
        EXPECT_EQ(kestro_document_add_source(document, &info, &index), KESTRO_STATUS_OK);
        return index;
    }
    // Copies cut_profile_rows bytes of the source's profile, read straight from the document's
    // fields.
    std::vector<uint8_t> profile(size_t index) const {
        const kestro_source &s = document->sources[index];
        return std::vector<uint8_t>(s.cut_profile, s.cut_profile + s.cut_profile_rows);
    }
};

TEST(CutProfileScan, CommitsOnlyAFinishedProfileOfTheSourcesHeight) {
    std::mt19937_64 rng(99);
    // p has 40 rows and other has 41, so the finished scan fits only p's source.
    const picture p = random_picture(rng, 50, 40, 0);
    const picture other = random_picture(rng, 50, 41, 0);
    owned_document doc;
    const size_t index = doc.add(p, "/a.png");
    const size_t other_index = doc.add(other, "/b.png");
    kestro_cut_profile_scan scan{};
    ASSERT_EQ(kestro_cut_profile_scan_begin(&scan, p.width, p.height), KESTRO_STATUS_OK);
    // Rows 0 to 38 only, so the first commit comes before row 39 is fed.
    ASSERT_EQ(kestro_cut_profile_scan_feed(&scan, p.bytes.data(), 0, 39, p.stride), KESTRO_STATUS_OK);
    EXPECT_EQ(kestro_cut_profile_scan_commit(&scan, doc.document, index), KESTRO_STATUS_INVALID_ARGUMENT)
        << "a row is still missing";
    ASSERT_EQ(kestro_cut_profile_scan_feed(&scan, &p.bytes[39 * p.stride], 39, 1, p.stride),
              KESTRO_STATUS_OK);
    EXPECT_EQ(kestro_cut_profile_scan_commit(&scan, doc.document, other_index),
              KESTRO_STATUS_INVALID_ARGUMENT)
        << "a source of another height";
    // Index 7 is past the two sources.
    EXPECT_EQ(kestro_cut_profile_scan_commit(&scan, doc.document, 7), KESTRO_STATUS_INVALID_ARGUMENT);
    // The refused commits stored nothing on the other source.
    EXPECT_EQ(doc.document->sources[other_index].cut_profile, nullptr);
    EXPECT_EQ(kestro_cut_profile_scan_commit(&scan, doc.document, index), KESTRO_STATUS_OK);
    // After a successful commit the scan's pointer is null and the profile is read back from the
    // source.
    EXPECT_EQ(scan.profile, nullptr) << "the source owns the profile now";
    kestro_cut_profile_scan_end(&scan);
    EXPECT_EQ(doc.profile(index), reference_profile_of(p));
}

TEST(CutProfileDocument, RemovingMovingAndDetachingKeepEachImagesProfile) {
    std::mt19937_64 rng(7);
    // Three sizes and paddings, each profile attached straight from its pixels rather than through
    // a scan.
    const picture pictures[] = {random_picture(rng, 30, 20, 0), random_picture(rng, 31, 25, 3),
                                random_picture(rng, 32, 30, 1)};
    owned_document doc;
    const char *paths[] = {"/0.png", "/1.png", "/2.png"};
    for (size_t i = 0; i < 3; ++i) {
        const size_t index = doc.add(pictures[i], paths[i]);
        ASSERT_EQ(
            kestro_cut_profile_attach(doc.document, index, pictures[i].bytes.data(), pictures[i].stride),
            KESTRO_STATUS_OK);
    }
    ASSERT_EQ(kestro_document_move_source(doc.document, 0, 2), KESTRO_STATUS_OK);  // 1 2 0
    EXPECT_EQ(doc.profile(2), reference_profile_of(pictures[0]));
    EXPECT_EQ(doc.profile(0), reference_profile_of(pictures[1]));
    ASSERT_EQ(kestro_document_remove_source(doc.document, 0), KESTRO_STATUS_OK);  // 2 0
    EXPECT_EQ(doc.profile(0), reference_profile_of(pictures[2]));
    EXPECT_EQ(doc.profile(1), reference_profile_of(pictures[0]));

    // Undo rebuilds a document and hands each image its extras back.
    kestro_source_extras extras{};
    // The source at index 1 now holds picture 0; detaching moves its profile into extras, which
    // records its 20 rows.
    ASSERT_EQ(kestro_document_detach_extras(doc.document, 1, &extras), KESTRO_STATUS_OK);
    EXPECT_EQ(doc.document->sources[1].cut_profile, nullptr);
    EXPECT_EQ(extras.cut_profile_rows, pictures[0].height);
    // A fresh document with a source of picture 0's size takes the extras back.
    owned_document rebuilt;
    const size_t index = rebuilt.add(pictures[0], "/0.png");
    ASSERT_EQ(kestro_document_attach_extras(rebuilt.document, index, &extras), KESTRO_STATUS_OK);
    EXPECT_EQ(extras.cut_profile, nullptr) << "attaching moves the profile";
    EXPECT_EQ(rebuilt.profile(index), reference_profile_of(pictures[0]));
    // extras is destroyed last, after its profile pointer was cleared by the attach.
    kestro_source_extras_destroy(&extras);
}

TEST(CutProfileDocument, AttachRefusesAnImageOfAnotherSize) {
    const picture p(10, 10);
    owned_document doc;
    const size_t index = doc.add(p, "/a.png");
    // A stride of 39 is one byte short of a 10-pixel row.
    EXPECT_EQ(kestro_cut_profile_attach(doc.document, index, p.bytes.data(), 4 * 10 - 1),
              KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_cut_profile_attach(doc.document, index + 1, p.bytes.data(), p.stride),
              KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_cut_profile_attach(nullptr, index, p.bytes.data(), p.stride),
              KESTRO_STATUS_INVALID_ARGUMENT);
    auto *wrong = static_cast<uint8_t *>(std::malloc(9));
    // A 9-byte profile for a 10-row source is refused; the test frees the buffer itself
    // afterwards, and the source still has no profile.
    EXPECT_EQ(kestro_document_set_cut_profile(doc.document, index, wrong, 9), KESTRO_STATUS_INVALID_ARGUMENT);
    std::free(wrong);
    EXPECT_EQ(doc.document->sources[index].cut_profile, nullptr);
}

}  // namespace
