/*
 * Checks that the banded seam-hint scan (begin, feed bands in row order, commit into a document,
 * end) records exactly the split hints that kestro_seam_add_hints finds over the whole image at
 * once, and that feed refuses bands that are out of order, too tall or too narrow in stride. Test
 * pictures are seeded noise blocks between white gaps, and hints are read back from source 0 of a
 * fresh document and compared field by field.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "kestro.h"

namespace {

// A screenshot-like RGBA picture: blocks of noisy "text" rows between white
// gaps of random height, so seam searches find clean rows, dirty rows and
// ties. `padding` bytes end every row.
struct picture {
    uint32_t width;
    uint32_t height;
    size_t stride;
    std::vector<uint8_t> bytes;
};

// Rows start white with opaque alpha. Text blocks are 5 to 64 rows, with about one pixel in five
// given random RGB, and gaps are 1 to 25 rows. Padding bytes stay 0xFF, and the seed makes each
// picture repeatable.
picture make_picture(uint32_t width, uint32_t height, size_t padding, uint32_t seed) {
    picture p{width, height, size_t{4} * width + padding, {}};
    p.bytes.assign(p.stride * height, 0xFF);
    std::mt19937 random(seed);
    for (uint32_t y = 0; y < height;) {
        const uint32_t text = 5 + random() % 60;
        for (uint32_t r = 0; r < text && y < height; ++r, ++y)
            for (uint32_t x = 0; x < width; ++x)
                if (random() % 5 == 0)
                    for (int c = 0; c < 3; ++c)
                        p.bytes[y * p.stride + 4 * x + c] = static_cast<uint8_t>(random());
        // The gap may carry y past the height, which simply ends the loop.
        y += 1 + random() % 25;
    }
    return p;
}

std::vector<kestro_split_hint> hints_of(const kestro_document *document) {
    // The count comes first, so every index passed to split_hint_at is in range.
    std::vector<kestro_split_hint> hints(kestro_document_split_hint_count(document, 0));
    for (size_t i = 0; i < hints.size(); ++i)
        kestro_document_split_hint_at(document, 0, i, &hints[i]);
    return hints;
}

kestro_document *document_with_source(const picture &p) {
    // The caller owns the returned document, and its one source sits at index 0.
    kestro_document *document = nullptr;
    EXPECT_EQ(kestro_document_create(&document), KESTRO_STATUS_OK);
    const kestro_source_info source{"picture.png", p.width, p.height};
    size_t index = 0;
    EXPECT_EQ(kestro_document_add_source(document, &source, &index), KESTRO_STATUS_OK);
    return document;
}

// Hints found over bands of the given heights (the last repeated to the end).
std::vector<kestro_split_hint> hints_by_bands(const picture &p, const kestro_layout_options &options,
                                              const std::vector<uint32_t> &band_heights) {
    // The scan must see begin, then bands fed top to bottom, then commit into the document before
    // end releases it.
    kestro_seam_hint_scan scan;
    EXPECT_EQ(kestro_seam_hint_scan_begin(&scan, &options, p.width, p.height), KESTRO_STATUS_OK);
    size_t band = 0;
    for (uint32_t y = 0; y < p.height;) {
        // After the listed heights run out, the last one repeats, and the final band is cut to the
        // rows that remain.
        const uint32_t rows = std::min(band_heights[std::min(band++, band_heights.size() - 1)], p.height - y);
        EXPECT_EQ(kestro_seam_hint_scan_feed(&scan, &p.bytes[y * p.stride], y, rows, p.stride),
                  KESTRO_STATUS_OK);
        y += rows;
    }
    kestro_document *document = document_with_source(p);
    kestro_seam_hint_scan_commit(&scan, document, 0);
    kestro_seam_hint_scan_end(&scan);
    std::vector<kestro_split_hint> hints = hints_of(document);
    kestro_document_destroy(document);
    return hints;
}

std::vector<kestro_split_hint> hints_of_whole(const picture &p, const kestro_layout_options &options) {
    kestro_document *document = document_with_source(p);
    kestro_seam_add_hints(document, 0, &options, p.bytes.data(), p.width, p.height, p.stride);
    std::vector<kestro_split_hint> hints = hints_of(document);
    kestro_document_destroy(document);
    return hints;
}

bool same(const std::vector<kestro_split_hint> &a, const std::vector<kestro_split_hint> &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].row != b[i].row || a[i].strength != b[i].strength || a[i].kind != b[i].kind) return false;
    return true;
}

// Bands of one row, bands shorter and longer than a search window, bands
// that split windows anywhere, and the whole image at once must all find
// exactly the hints of the whole-image search.
TEST(SeamHintScan, BandsFindTheHintsOfTheWholeImage) {
    const struct {
        const char *name;
        uint32_t width, height;
        size_t padding;
    } pictures[] = {
        {"narrow and long", 333, 9000, 0},
        {"capture width, padded rows", 1170, 7000, 12},
        {"one page and a bit", 800, 1300, 0},
    };
    const std::vector<std::vector<uint32_t>> splits = {
        {100000}, {4096}, {1000}, {97}, {1}, {3, 500, 17, 1, 2000, 64},
    };
    kestro_layout_options options{};
    kestro_layout_options_a4(&options, 1000);
    for (const auto &pc : pictures) {
        // The width doubles as the seed, so each picture is different but fixed.
        const picture p = make_picture(pc.width, pc.height, pc.padding, pc.width);
        const std::vector<kestro_split_hint> whole = hints_of_whole(p, options);
        // An empty hint list would make every band comparison pass trivially.
        EXPECT_FALSE(whole.empty()) << pc.name << ": the picture offers no seams to compare";
        for (const auto &split : splits)
            EXPECT_TRUE(same(hints_by_bands(p, options, split), whole))
                << pc.name << ": bands starting " << split[0] << " rows high found other hints";
    }
}

// The first band must start at row 0, a band may not reach past the height, and the stride must be
// at least 4 × width. Once rows 0 to 9 are fed, feeding row 0 again is refused. end is accepted a
// second time and on null.
TEST(SeamHintScan, RefusesBandsOutOfOrderOrPastTheImage) {
    const picture p = make_picture(200, 3000, 0, 7);
    kestro_layout_options options{};
    kestro_layout_options_a4(&options, 1000);
    kestro_seam_hint_scan scan;
    ASSERT_EQ(kestro_seam_hint_scan_begin(&scan, &options, p.width, p.height), KESTRO_STATUS_OK);
    EXPECT_EQ(kestro_seam_hint_scan_feed(&scan, &p.bytes[100 * p.stride], 100, 10, p.stride),
              KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_seam_hint_scan_feed(&scan, p.bytes.data(), 0, 3001, p.stride),
              KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_seam_hint_scan_feed(&scan, p.bytes.data(), 0, 10, 4 * 199),
              KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_seam_hint_scan_feed(&scan, p.bytes.data(), 0, 10, p.stride), KESTRO_STATUS_OK);
    EXPECT_EQ(kestro_seam_hint_scan_feed(&scan, p.bytes.data(), 0, 10, p.stride),
              KESTRO_STATUS_INVALID_ARGUMENT);
    kestro_seam_hint_scan_end(&scan);
    kestro_seam_hint_scan_end(&scan);
    kestro_seam_hint_scan_end(nullptr);
}

}  // namespace
