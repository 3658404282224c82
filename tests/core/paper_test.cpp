/*
 * Checks that one paper value, a size plus a landscape bit, gives consistent answers from every
 * query: points, pixels at a DPI, aspect, layout page heights, preview sheet geometry, locale
 * sizes, parsed names and translated labels. In each query the tables exercise, an unknown size
 * acts as A4 and stray bits are ignored. The A4 paths are compared with the A4-only functions,
 * which must match them exactly in pixels, layout options and preview sheets.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kestro.h"

namespace {

// Or-ing this bit into a size turns the sheet sideways, and every query swaps width and height for
// it, as the paired rows of each table show.
constexpr uint32_t kLandscape = KESTRO_PAPER_LANDSCAPE;

TEST(Paper, EveryShapeInPointsPixelsAndLayoutUnits) {
    // One row per paper value: its whole-point size, its pixels at 300 and 150 DPI, and the page
    // height the layout gives a page 1000 units wide. The pixels do not follow from the whole
    // points: A5's 420 points at 300 DPI would be 1750 pixels, yet 1748 is expected. The layout
    // heights are rounded to the nearest unit, not truncated: Letter landscape gives 1000 × 612 /
    // 792 = 772.7, hence 773.
    const struct {
        uint32_t paper;
        uint32_t width_pt, height_pt;
        uint64_t width_300, height_300;  // pixels at 300 DPI
        uint64_t width_150, height_150;
        uint32_t layout_height;  // a page 1000 units wide
    } cases[] = {
        {KESTRO_PAPER_A4, 595, 842, 2480, 3508, 1240, 1754, 1414},
        {KESTRO_PAPER_A4 | kLandscape, 842, 595, 3508, 2480, 1754, 1240, 707},
        {KESTRO_PAPER_LETTER, 612, 792, 2550, 3300, 1275, 1650, 1294},
        {KESTRO_PAPER_LETTER | kLandscape, 792, 612, 3300, 2550, 1650, 1275, 773},
        {KESTRO_PAPER_A3, 842, 1191, 3508, 4961, 1754, 2480, 1414},
        {KESTRO_PAPER_A3 | kLandscape, 1191, 842, 4961, 3508, 2480, 1754, 707},
        {KESTRO_PAPER_A5, 420, 595, 1748, 2480, 874, 1240, 1419},
        {KESTRO_PAPER_A5 | kLandscape, 595, 420, 2480, 1748, 1240, 874, 705},
        {KESTRO_PAPER_LEGAL, 612, 1008, 2550, 4200, 1275, 2100, 1647},
        {KESTRO_PAPER_LEGAL | kLandscape, 1008, 612, 4200, 2550, 2100, 1275, 607},
        {7, 595, 842, 2480, 3508, 1240, 1754, 1414},                         // an unknown size is A4
        {7 | kLandscape, 842, 595, 3508, 2480, 1754, 1240, 707},             // and keeps its orientation
        {0x200 | KESTRO_PAPER_A3, 842, 1191, 3508, 4961, 1754, 2480, 1414},  // stray bits are dropped
    };
    for (const auto &c : cases) {
        // One loop covers all thirteen rows, so each failure is tagged with its paper value.
        SCOPED_TRACE("paper " + std::to_string(c.paper));
        // Both start at zero, so a call that writes nothing fails against every row.
        uint32_t width = 0, height = 0;
        kestro_paper_points(c.paper, &width, &height);
        EXPECT_EQ(width, c.width_pt);
        EXPECT_EQ(height, c.height_pt);
        EXPECT_EQ(kestro_paper_width_px(c.paper, 300), c.width_300);
        EXPECT_EQ(kestro_paper_height_px(c.paper, 300), c.height_300);
        EXPECT_EQ(kestro_paper_width_px(c.paper, 150), c.width_150);
        EXPECT_EQ(kestro_paper_height_px(c.paper, 150), c.height_150);
        // At 72 DPI a pixel is a point: the two measures of the sheet agree to the point.
        EXPECT_NEAR(double(kestro_paper_width_px(c.paper, 72)), c.width_pt, 1.0);
        EXPECT_NEAR(double(kestro_paper_height_px(c.paper, 72)), c.height_pt, 1.0);
        // Points are whole: A5's 420 × 595 round 148 × 210 mm by a third of a point.
        EXPECT_NEAR(kestro_paper_aspect(c.paper), double(c.height_pt) / c.width_pt, 0.003);

        // Zero-initialized, so the checks see only what kestro_layout_options_paper set.
        kestro_layout_options options{};
        kestro_layout_options_paper(&options, 1000, c.paper);
        EXPECT_EQ(options.page_width, 1000u);
        EXPECT_EQ(options.page_height, c.layout_height);
        // The bounds and the search radius are integer percentages of the page height with the
        // fraction dropped: A4's 1414 gives 1131, 1696 and 212.
        EXPECT_EQ(options.min_page_height, c.layout_height * 80 / 100);
        EXPECT_EQ(options.max_page_height, c.layout_height * 120 / 100);
        EXPECT_EQ(options.search_radius, c.layout_height * 15 / 100);
        // The gap stays 16 whatever the paper.
        EXPECT_EQ(options.source_gap, 16u);
    }
    // The A4 helper and the generic call with A4 must agree on every byte of the struct, not only
    // on the fields checked above.
    kestro_layout_options a4{}, same{};
    kestro_layout_options_a4(&a4, 1000);
    kestro_layout_options_paper(&same, 1000, KESTRO_PAPER_A4);
    EXPECT_EQ(std::memcmp(&a4, &same, sizeof a4), 0) << "an A4 document must lay out exactly as before";
    // A null options pointer must be accepted; the test fails only if this call crashes.
    kestro_layout_options_paper(nullptr, 1000, KESTRO_PAPER_LETTER);
}

// Sweeps every whole DPI from 1 to 1200, so no rounding difference between the generic and the
// A4-only pixel functions can hide at some resolution. ASSERT stops at the first mismatch instead
// of reporting it at each later DPI.
TEST(Paper, A4SheetsKeepTheirPixelsAtEveryResolution) {
    for (uint32_t dpi = 1; dpi <= 1200; ++dpi) {
        ASSERT_EQ(kestro_paper_width_px(KESTRO_PAPER_A4, dpi), kestro_a4_width_px(dpi)) << dpi << " DPI";
        ASSERT_EQ(kestro_paper_height_px(KESTRO_PAPER_A4, dpi), kestro_a4_height_px(dpi)) << dpi << " DPI";
        // Landscape A4 is portrait A4 with width and height exchanged, at every DPI.
        ASSERT_EQ(kestro_paper_width_px(KESTRO_PAPER_A4 | kLandscape, dpi), kestro_a4_height_px(dpi));
        ASSERT_EQ(kestro_paper_height_px(KESTRO_PAPER_A4 | kLandscape, dpi), kestro_a4_width_px(dpi));
    }
}

// With the same pane, view and other arguments, the paper-aware geometry must reproduce the A4
// function exactly for A4. For every listed size in both orientations, it must keep the pane's
// sheet width while the height follows the paper's aspect.
TEST(Paper, PreviewSheetsTakeThePapersShape) {
    constexpr float kPane = 700, kView = 800;
    const kestro_sheets_pane a4 = kestro_sheets_pane_geometry(kPane, kView, 1.0f, 3, 0.0f);
    const kestro_sheets_pane same =
        kestro_sheets_pane_geometry_paper(kPane, kView, 1.0f, 3, 0.0f, KESTRO_PAPER_A4);
    EXPECT_EQ(same.sheet_height, a4.sheet_height) << "A4 sheets are drawn exactly as before";
    EXPECT_EQ(same.max_scroll, a4.max_scroll);
    // KESTRO_PAPER_SIZES lists the sizes; kestro_paper_oriented adds or clears the landscape bit.
    for (uint32_t size : KESTRO_PAPER_SIZES) {
        for (const bool landscape : {false, true}) {
            const uint32_t paper = kestro_paper_oriented(size, landscape);
            SCOPED_TRACE(kestro_paper_name(paper) + std::string(landscape ? " landscape" : ""));
            // Scrolled far past the end: the view stops at the last sheet.
            const kestro_sheets_pane pane =
                kestro_sheets_pane_geometry_paper(kPane, kView, 1.0f, 3, 1e6f, paper);
            EXPECT_EQ(pane.sheet_width, a4.sheet_width) << "the pane, not the paper, sets the width";
            EXPECT_NEAR(pane.sheet_height / pane.sheet_width, kestro_paper_aspect(paper), 1e-5);
            EXPECT_EQ(pane.sheet_height < pane.sheet_width, landscape);
            // A scroll of 1e6 is far past the end, so the returned scroll must be clamped to
            // max_scroll for every paper.
            EXPECT_EQ(pane.scroll, pane.max_scroll);
            // A zoom that keeps a view at the bottom there must agree on where the bottom is.
            EXPECT_NEAR(kestro_preview_scroll_reanchor_paper(3, pane.max_scroll, kView, pane.sheet_width,
                                                             pane.sheet_width, paper),
                        pane.max_scroll, 0.01f);
        }
    }
}

// Size and orientation share one integer. Normalizing keeps a known size and the landscape bit and
// turns any other size into A4 with the same orientation. 0xFFFFFFFF has every bit set, so it
// keeps landscape while its size becomes A4; 0x8000 | Letter just loses the stray bit.
TEST(Paper, SizeAndOrientationTravelInOneValue) {
    const struct {
        uint32_t paper;
        uint32_t normalized;
        uint32_t size;
        bool landscape;
    } cases[] = {
        {KESTRO_PAPER_LEGAL, KESTRO_PAPER_LEGAL, KESTRO_PAPER_LEGAL, false},
        {KESTRO_PAPER_A5 | kLandscape, KESTRO_PAPER_A5 | kLandscape, KESTRO_PAPER_A5, true},
        {5, KESTRO_PAPER_A4, KESTRO_PAPER_A4, false},
        {0xFFFFFFFFu, KESTRO_PAPER_A4 | kLandscape, KESTRO_PAPER_A4, true},
        {0x8000u | KESTRO_PAPER_LETTER, KESTRO_PAPER_LETTER, KESTRO_PAPER_LETTER, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(kestro_paper_normalize(c.paper), c.normalized) << c.paper;
        EXPECT_EQ(kestro_paper_size(c.paper), c.size) << c.paper;
        // Orientation is read after normalizing, so the expected flag is what survives once stray
        // bits are gone.
        EXPECT_EQ(kestro_paper_landscape(kestro_paper_normalize(c.paper)), c.landscape) << c.paper;
    }
    EXPECT_EQ(kestro_paper_oriented(KESTRO_PAPER_A3, true), KESTRO_PAPER_A3 | kLandscape);
    EXPECT_EQ(kestro_paper_oriented(KESTRO_PAPER_A3 | kLandscape, false), KESTRO_PAPER_A3);
    // An unknown size with the landscape bit still becomes A4, and the requested orientation is
    // applied to that.
    EXPECT_EQ(kestro_paper_oriented(9 | kLandscape, true), KESTRO_PAPER_A4 | kLandscape);
    // Each listed size must already be normalized, or normalizing it would give a different paper.
    for (uint32_t size : KESTRO_PAPER_SIZES)
        EXPECT_EQ(kestro_paper_normalize(size), size) << "a size the menu lists is a size the paper knows";
}

// Locale sizes in millimetres map to a paper only as exact portrait sizes, so a swapped Letter and
// a zero size both fall back to A4. Names parse without regard to case.
TEST(Paper, LocaleSizesAndNames) {
    const struct {
        uint32_t width_mm, height_mm;
        uint32_t paper;
        const char *why;
    } locales[] = {
        {216, 279, KESTRO_PAPER_LETTER, "glibc's en_US and en_CA"},
        {210, 297, KESTRO_PAPER_A4, "most of the world"},
        {216, 356, KESTRO_PAPER_LEGAL, "US Legal"},
        {297, 420, KESTRO_PAPER_A3, "A3"},
        {148, 210, KESTRO_PAPER_A5, "A5"},
        {279, 216, KESTRO_PAPER_A4, "landscape is no locale's paper"},
        {0, 0, KESTRO_PAPER_A4, "no size at all"},
    };
    for (const auto &l : locales)
        EXPECT_EQ(kestro_paper_from_size_mm(l.width_mm, l.height_mm), l.paper) << l.why;

    const struct {
        const char *name;
        uint32_t paper;
    } names[] = {{"a3", KESTRO_PAPER_A3},
                 {"A4", KESTRO_PAPER_A4},
                 {"a5", KESTRO_PAPER_A5},
                 {"Letter", KESTRO_PAPER_LETTER},
                 {"LEGAL", KESTRO_PAPER_LEGAL}};
    // The name of a landscape value parses back to the bare size, so a name carries no
    // orientation.
    for (const auto &n : names) {
        // 99 is no paper value, so finding the expected paper here shows the parse wrote its
        // result.
        uint32_t paper = 99;
        EXPECT_TRUE(kestro_paper_parse(n.name, &paper)) << n.name;
        EXPECT_EQ(paper, n.paper) << n.name;
        EXPECT_TRUE(kestro_paper_parse(kestro_paper_name(paper | kLandscape), &paper))
            << "the name reads back, whatever the orientation";
        EXPECT_EQ(paper, n.paper) << n.name;
    }
    // 99 must survive every refusal below, so a failed parse, null input included, leaves the
    // output untouched. Only exact names pass: a trailing space, an orientation word or an unknown
    // size are refused.
    uint32_t paper = 99;
    for (const char *bad : {"", "b5", "letter ", "a4 landscape", "tabloid"})
        EXPECT_FALSE(kestro_paper_parse(bad, &paper)) << bad;
    EXPECT_FALSE(kestro_paper_parse(nullptr, &paper));
    EXPECT_EQ(paper, 99u);
    // The value 5 is no known size and names as A4, in lower case.
    EXPECT_STREQ(kestro_paper_name(5), "a4");
}

// Labels are for display and differ by locale. The expected strings are the exact UTF-8 that must
// land in a 64-byte buffer, an orientation word included for landscape.
TEST(Paper, LabelsInEveryLanguage) {
    const struct {
        kestro_locale locale;
        uint32_t paper;
        const char *label;
    } cases[] = {
        {KESTRO_LOCALE_ENGLISH, KESTRO_PAPER_A4, "A4"},
        {KESTRO_LOCALE_ENGLISH, KESTRO_PAPER_A4 | kLandscape, "A4 landscape"},
        {KESTRO_LOCALE_ENGLISH, KESTRO_PAPER_LETTER, "US Letter"},
        {KESTRO_LOCALE_ENGLISH, KESTRO_PAPER_LEGAL | kLandscape, "US Legal landscape"},
        {KESTRO_LOCALE_CHINESE, KESTRO_PAPER_A3 | kLandscape, "A3 横向"},
        {KESTRO_LOCALE_CHINESE, KESTRO_PAPER_LETTER, "US Letter"},
        {KESTRO_LOCALE_JAPANESE, KESTRO_PAPER_LETTER | kLandscape, "US レター 横向き"},
        {KESTRO_LOCALE_JAPANESE, KESTRO_PAPER_A5, "A5"},
    };
    for (const auto &c : cases) {
        char label[64];
        kestro_paper_label(c.locale, c.paper, label, sizeof label);
        EXPECT_STREQ(label, c.label);
    }
    char cut[8];  // "US " and one katakana fit in 7 bytes; the next one would be split
    // Truncation keeps whole UTF-8 characters and a terminating NUL. "US " plus one 3-byte
    // katakana is 6 bytes plus NUL, and the next 3-byte character would need 10 bytes.
    kestro_paper_label(KESTRO_LOCALE_JAPANESE, KESTRO_PAPER_LETTER, cut, sizeof cut);
    EXPECT_STREQ(cut, "US レ");
    // A null buffer must be tolerated, even with a nonzero size.
    kestro_paper_label(KESTRO_LOCALE_ENGLISH, KESTRO_PAPER_A4, nullptr, 8);
}

}  // namespace
