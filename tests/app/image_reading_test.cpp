// Reading an image's text once: the pieces it is cut into, and the words the
// export then lays on its sheets without reading them again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export.h"

namespace {

using Pieces = std::vector<std::pair<uint32_t, uint32_t>>;

// Flattens the (start, end) row pairs that app_image_reading_pieces writes into a list the cases
// can compare directly; an empty profile is passed as a null pointer with length zero.
Pieces pieces_of(const std::vector<uint8_t> &profile, uint32_t piece_rows) {
    // Two bounds per piece, with room for profile.size() + 1 pieces, the same capacity passed as
    // the last argument.
    std::vector<uint32_t> bounds(2 * (profile.size() + 1));
    const size_t count = app_image_reading_pieces(profile.empty() ? nullptr : profile.data(),
                                                  static_cast<uint32_t>(profile.size()), piece_rows,
                                                  bounds.data(), profile.size() + 1);
    Pieces out;
    // Only the first `count` pairs were filled; the rest of the buffer is never read.
    for (size_t k = 0; k < count; ++k)
        out.emplace_back(bounds[2 * k], bounds[2 * k + 1]);
    return out;
}

// A profile of `rows` rows of text (value 100) with the given rows blank (255) or quiet (200).
std::vector<uint8_t> profile(uint32_t rows, std::vector<std::pair<uint32_t, uint32_t>> blank,
                             std::vector<uint32_t> quiet = {}) {
    // Each blank range is half-open, so {400, 500} marks rows 400 to 499.
    std::vector<uint8_t> out(rows, 100);
    for (const auto &[from, to] : blank)
        for (uint32_t y = from; y < to; ++y)
            out[y] = KESTRO_CUT_PROFILE_CLEAN;
    for (uint32_t y : quiet)
        out[y] = 200;
    return out;
}

// In the trimmed case, text fills rows 100 to 399 and the piece grows 8 rows into each blank end,
// giving {92, 408}.
TEST(ImageReadingPieces, CutAtQuietRowsAndLeaveBlankStretchesOut) {
    const struct {
        const char *name;
        std::vector<uint8_t> profile;
        uint32_t piece_rows;
        Pieces expected;
    } cases[] = {
        {"short image, one piece", profile(300, {}), 1000, {{0, 300}}},
        {"cut at the quietest row near the wanted one",
         profile(2000, {}, {1100}),
         1000,
         {{0, 1100}, {1100, 2000}}},
        {"on a tie the nearer row", profile(2000, {}, {900, 1050}), 1000, {{0, 1050}, {1050, 2000}}},
        {"blank ends trimmed to a margin", profile(500, {{0, 100}, {400, 500}}), 1000, {{92, 408}}},
        {"a blank piece is dropped", profile(2400, {{1000, 2400}}), 1000, {{0, 1000}}},
        {"an all-blank image has none", profile(700, {{0, 700}}), 1000, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pieces_of(c.profile, c.piece_rows), c.expected) << c.name;
}

TEST(ImageReadingPieces, PiecesCoverEveryRowWithTextExactlyOnce) {
    // One long blank stretch and five quiet rows, so with pieces of about 1000 rows the cuts land
    // on quiet rows and the blank stretch must be stepped over.
    std::vector<uint8_t> rows = profile(10000, {{2500, 4100}}, {1030, 2010, 5200, 6100, 7050});
    const Pieces pieces = pieces_of(rows, 1000);
    std::vector<int> covered(rows.size(), 0);
    for (const auto &[from, to] : pieces)
        for (uint32_t y = from; y < to; ++y)
            ++covered[y];
    for (uint32_t y = 0; y < rows.size(); ++y) {
        EXPECT_LE(covered[y], 1) << "row " << y;
        // Blank rows may sit in a piece's margin or in no piece, so only rows with text must be
        // covered once.
        if (rows[y] != KESTRO_CUT_PROFILE_CLEAN) {
            EXPECT_EQ(covered[y], 1) << "row " << y;
        }
    }
}

}  // namespace
