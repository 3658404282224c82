/*
 * Tests the preview's navigation arithmetic: stepping the zoom through fixed levels with the fit
 * slotted among them, turning a zoom into a factor and a percent, laying out the sheets pane and
 * the page strip, and mapping a place between sheets and pages both ways. Built and built_pages
 * make layouts shaped like kestro_layout_build output, and position flattens a place to one number
 * so that order and round trips can be compared. Each geometry test builds a pane or strip first,
 * then asks it for places, scrolls and page-key steps.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kestro.h"

namespace {

// The default window's sheets pane: 717 wide over a workspace 820 tall.
constexpr float kPane = 717.0f;
constexpr float kViewHeight = 820.0f;
// kFit is a zoom value that resolves to the pane's fit factor, not a fixed level; the cases below
// pass it wherever the zoom follows the pane.
constexpr float kFit = KESTRO_PREVIEW_ZOOM_FIT;

// The cases show fixed levels that include 0.5, 0.67, 0.75, 0.9, 1, 1.1, 1.25, 1.5, 1.75, 2, 3 and
// 4. A step returns kFit when the fit factor is the nearest neighbour that way, and it stays put
// at either end. For example, with the fit at 1.05, going up from 1.0 meets 1.05 before 1.1, so
// the result is kFit.
TEST(PreviewZoomLevels, StepThroughTheFixedLevelsWithTheFitInItsPlace) {
    struct Case {
        float fit;  // the fit's factor in that pane
        // The current zoom: a fixed level, kFit, or any stored value, including 0 and NaN.
        float zoom;
        int32_t direction;
        // The level expected after the step, or kFit.
        float expected;
    };
    const Case cases[] = {
        // A wide, low pane: the fit is below every fixed level and is the lowest.
        {0.3f, kFit, +1, 0.5f},
        {0.3f, 0.5f, -1, kFit},
        {0.3f, kFit, -1, kFit},
        {0.3f, 1.0f, +1, 1.1f},
        {0.3f, 1.0f, -1, 0.9f},
        {0.3f, 0.9f, -1, 0.75f},
        {0.3f, 0.75f, -1, 0.67f},
        {0.3f, 1.75f, +1, 2.0f},
        {0.3f, 3.0f, +1, 4.0f},
        {0.3f, 4.0f, +1, 4.0f},
        {0.3f, 1.0f, 0, 1.0f},
        // Zooms an older settings file kept, between the levels.
        {0.3f, 0.6f, +1, 0.67f},
        {0.3f, 1.3f, -1, 1.25f},
        {0.3f, 1.3f, +1, 1.5f},
        // The default window: the fit falls between 100 and 110 %.
        {1.05f, 1.0f, +1, kFit},
        {1.05f, kFit, +1, 1.1f},
        {1.05f, kFit, -1, 1.0f},
        {1.05f, 1.1f, -1, kFit},
        {1.05f, 0.5f, -1, 0.5f},
        // A fit within half a percent of a level takes the level's place.
        {1.002f, 0.9f, +1, 1.0f},
        {1.002f, 1.0f, +1, 1.1f},
        {1.002f, kFit, +1, 1.1f},
        // Beyond the largest level the fit is 400 %.
        {6.0f, kFit, +1, kFit},
        {6.0f, 3.0f, +1, 4.0f},
        // A zoom never set counts as 100 %.
        {0.3f, 0.0f, +1, 1.1f},
        {0.3f, NAN, -1, 0.9f},
    };
    for (const Case &c : cases) {
        // Exact equality: the step must hand back the level literals, or kFit, themselves and not
        // recomputed factors.
        EXPECT_EQ(kestro_preview_zoom_step(c.direction, c.zoom, c.fit), c.expected)
            << "from " << c.zoom << " by " << c.direction << " with the fit at " << c.fit;
    }
}

// Resolve clamps a zoom into [min(fit, 0.5), 4] and maps zero, negative and NaN zooms to 1.0. kFit
// takes the fit itself, limited to 4, and a fit of 0 gives 1.0. For example, 0.2 with the fit at
// 0.3 gives 0.3, but with the fit at 1.0 it gives 0.5. The percent is the factor rounded, so
// 1.0494 reads 105.
TEST(PreviewZoomLevels, ResolveAndPercent) {
    struct Case {
        float zoom;
        float fit;
        float factor;
        int32_t percent;
    };
    const Case cases[] = {
        {kFit, 0.3f, 0.3f, 30},  {kFit, 1.0494f, 1.0494f, 105}, {kFit, 6.0f, 4.0f, 400},
        {kFit, 0.0f, 1.0f, 100}, {0.67f, 0.3f, 0.67f, 67},      {0.2f, 0.3f, 0.3f, 30},
        {0.2f, 1.0f, 0.5f, 50},  {9.0f, 1.0f, 4.0f, 400},       {0.0f, 1.0f, 1.0f, 100},
        {NAN, 1.0f, 1.0f, 100},  {-3.0f, 1.0f, 1.0f, 100},      {1.25f, 1.0f, 1.25f, 125},
    };
    for (const Case &c : cases) {
        // The factor is computed, so it is compared with float tolerance, while the percent is an
        // exact integer.
        EXPECT_FLOAT_EQ(kestro_preview_zoom_resolve(c.zoom, c.fit), c.factor)
            << "zoom " << c.zoom << ", fit " << c.fit;
        EXPECT_EQ(kestro_preview_zoom_percent(c.zoom, c.fit), c.percent)
            << "zoom " << c.zoom << ", fit " << c.fit;
    }
}

// At the fit, one sheet must lie within the pane less 32 pixels both across and down, and it must
// fill one of those two exactly; for each case this checks that the sheet touches a side and
// spills past neither.
TEST(PreviewZoomLevels, FitShowsOneWholeSheetAndTouchesOneSide) {
    struct Case {
        float pane;
        float view;
        uint32_t paper;
    };
    const Case cases[] = {
        {kPane, kViewHeight, KESTRO_PAPER_A4},  // height decides
        {1400, 300, KESTRO_PAPER_A4},           // a wide, low pane
        {200, 2000, KESTRO_PAPER_A4},           // width decides
        {kPane, kViewHeight, KESTRO_PAPER_A4 | KESTRO_PAPER_LANDSCAPE},
        {300, 394, KESTRO_PAPER_LETTER},  // the sheets pane of a 640 × 480 window
    };
    for (const Case &c : cases) {
        const kestro_sheets_pane pane =
            kestro_sheets_pane_geometry_paper(c.pane, c.view, kFit, 3, 0, c.paper);
        // 32 is the total margin, 16 each side, that the layout keeps round a sheet.
        const float spare_down = c.view - 32.0f - pane.sheet_height;
        const float spare_across = c.pane - 32.0f - pane.sheet_width;
        EXPECT_GE(spare_down, -0.01f) << "pane " << c.pane << " × " << c.view;
        EXPECT_GE(spare_across, -0.01f) << "pane " << c.pane << " × " << c.view;
        // The smaller spare is the side that decides the fit; it must be zero within 0.01.
        EXPECT_NEAR(std::min(spare_down, spare_across), 0.0f, 0.01f) << "pane " << c.pane << " × " << c.view;
    }
}

// A sheet wider than the pane scrolls across within [0, max_scroll_x], and sheet_x moves left by
// the scroll from its 16-pixel margin. A sheet that fits the pane ignores any request and keeps
// its centred x.
TEST(PreviewGeometry, ZoomedSheetsScrollAcrossAndNarrowOnesStayCentred) {
    kestro_sheets_pane wide = kestro_sheets_pane_geometry(kPane, kViewHeight, 2.0f, 3, 0);
    // At 100 % a sheet is 0.74 of the pane's width, so at 200 % it is 2 × 0.74 × 717 ≈ 1061.2.
    ASSERT_NEAR(wide.sheet_width, 2.0f * 0.74f * kPane, 0.01f);
    // The scroll must reach the sheet's right margin: 1061.2 + 32 − 717 ≈ 376.2.
    const float max_x = wide.sheet_width + 32.0f - kPane;
    struct Case {
        float scroll_x;
        float limited;
    };
    // Negative requests clamp to 0, requests past the end clamp to max_x, and NaN falls back to 0.
    const Case cases[] = {{0, 0}, {-50, 0}, {100, 100}, {max_x, max_x}, {1e6f, max_x}, {NAN, 0}};
    for (const Case &c : cases) {
        // Each call reuses the same pane, so across must overwrite the scroll fields outright
        // rather than add to them.
        kestro_sheets_pane_across(&wide, kPane, c.scroll_x);
        EXPECT_NEAR(wide.max_scroll_x, max_x, 0.01f);
        EXPECT_NEAR(wide.scroll_x, c.limited, 0.01f) << "asked " << c.scroll_x;
        EXPECT_NEAR(wide.sheet_x, 16.0f - c.limited, 0.01f) << "asked " << c.scroll_x;
    }
    kestro_sheets_pane narrow = kestro_sheets_pane_geometry(kPane, kViewHeight, 1.0f, 3, 0);
    // 530.6 + 32 is less than 717, so this sheet has no room to scroll across.
    const float centred = narrow.sheet_x;
    kestro_sheets_pane_across(&narrow, kPane, 300);
    EXPECT_EQ(narrow.max_scroll_x, 0.0f);
    EXPECT_EQ(narrow.scroll_x, 0.0f);
    EXPECT_EQ(narrow.sheet_x, centred);
}

// A layout as kestro_layout_build makes it: every page one unit, its slices
// continuing the first.
struct Built {
    std::vector<kestro_page> pages;
    std::vector<kestro_slice> slices;
    kestro_layout layout() {
        // The layout points into the vectors, so it stays valid only while this Built lives and
        // the vectors are not resized; its last field is left 0.
        return kestro_layout{pages.data(), pages.size(), slices.data(), slices.size(), 0};
    }
};

// Each inner vector is one page, with its slice heights in order. Each slice records its height
// and its starting row in the page, which is the page height before that slice is added. Every
// slice but the first is flagged as continuing, so the page is a single unit. For example, {800,
// 600} gives a page 1400 tall with slices at rows 0 and 800.
Built built_pages(const std::vector<std::vector<uint32_t>> &slice_heights) {
    Built b;
    for (const std::vector<uint32_t> &heights : slice_heights) {
        kestro_page page{0, 0, b.slices.size(), heights.size()};
        for (size_t i = 0; i < heights.size(); ++i) {
            b.slices.push_back(kestro_slice{0, 0, heights[i], page.height, heights[i], i != 0});
            page.height += heights[i];
        }
        b.pages.push_back(page);
    }
    return b;
}

float position(kestro_pane_place place) {
    // For example, {3, 0.9} flattens to 3.9.
    return static_cast<float>(place.index) + place.fraction;
}

// With one column, each sheet holds one page, so a place maps to the same index and fraction both
// ways, up to {3, 1.0} at the last page's bottom.
TEST(PreviewPanesFollow, OneColumnMatchesSheetAndPageExactly) {
    Built b = built_pages({{800, 600}, {1000}, {1400}, {300, 300, 800}});
    const kestro_layout layout = b.layout();
    struct Case {
        kestro_pane_place sheet;
        kestro_pane_place page;
    };
    const Case cases[] = {
        {{0, 0.0f}, {0, 0.0f}}, {{0, 0.25f}, {0, 0.25f}}, {{1, 0.5f}, {1, 0.5f}},
        {{3, 0.9f}, {3, 0.9f}}, {{3, 1.0f}, {3, 1.0f}},
    };
    for (const Case &c : cases) {
        const kestro_pane_place page = kestro_page_place_of_sheet(&layout, 1, c.sheet);
        EXPECT_EQ(page.index, c.page.index) << "sheet " << position(c.sheet);
        EXPECT_NEAR(page.fraction, c.page.fraction, 1e-5f) << "sheet " << position(c.sheet);
        const kestro_pane_place sheet = kestro_sheet_place_of_page(&layout, 1, c.page);
        EXPECT_EQ(sheet.index, c.sheet.index) << "page " << position(c.page);
        EXPECT_NEAR(sheet.fraction, c.sheet.fraction, 1e-5f) << "page " << position(c.page);
    }
}

// The cases imply columns × columns slots to a sheet: the sheet's fraction is scaled to a slot
// count and read as page and fraction. With 2 columns, sheet 0 at 0.875 is slot 3.5, which is page
// 3 half way down, and sheet 1 at 0.25 is slot 4 + 1 = 5, which is page 5's top. With 3 columns,
// 4.5 / 9 is slot 4.5, page 4 at 0.5.
TEST(PreviewPanesFollow, ColumnsReadSlotsInOrder) {
    Built b = built_pages({{1000}, {1000}, {1000}, {1000}, {1000}, {1000}});
    const kestro_layout layout = b.layout();
    struct Case {
        size_t columns;
        kestro_pane_place sheet;
        kestro_pane_place page;
    };
    const Case cases[] = {
        // Two columns: four pages a sheet, read down the left column, then the right.
        {2, {0, 0.0f}, {0, 0.0f}},
        {2, {0, 0.5f}, {2, 0.0f}},
        {2, {0, 0.875f}, {3, 0.5f}},
        {2, {1, 0.25f}, {5, 0.0f}},
        // Three columns: one sheet holds all six.
        {3, {0, 4.5f / 9.0f}, {4, 0.5f}},
    };
    for (const Case &c : cases) {
        const kestro_pane_place page = kestro_page_place_of_sheet(&layout, c.columns, c.sheet);
        EXPECT_EQ(page.index, c.page.index) << c.columns << " columns, sheet " << position(c.sheet);
        EXPECT_NEAR(page.fraction, c.page.fraction, 1e-5f)
            << c.columns << " columns, sheet " << position(c.sheet);
        const kestro_pane_place sheet = kestro_sheet_place_of_page(&layout, c.columns, c.page);
        EXPECT_EQ(sheet.index, c.sheet.index) << c.columns << " columns, page " << position(c.page);
        EXPECT_NEAR(sheet.fraction, c.sheet.fraction, 1e-5f)
            << c.columns << " columns, page " << position(c.page);
    }
}

TEST(PreviewPanesFollow, UnitsSharingAPageAreFoundByTheirRows) {
    // Slices made by hand are a unit each: two on page 0, one on page 1.
    std::vector<kestro_page> pages = {{0, 1000, 0, 2}, {1000, 500, 2, 1}};
    // Their continuing flag is left false, so each slice starts its own unit, and sheet 1 is the
    // second slice of page 0.
    std::vector<kestro_slice> slices = {{0, 0, 400, 0, 400}, {1, 0, 600, 400, 600}, {2, 0, 500, 0, 500}};
    // The last field here is 1500, the two pages' heights added together.
    const kestro_layout layout{pages.data(), pages.size(), slices.data(), slices.size(), 1500};
    // Sheet 1 half way down is row 400 + 0.5 × 600 = 700 of page 0, which is 0.7 of its 1000 rows.
    const kestro_pane_place page = kestro_page_place_of_sheet(&layout, 1, {1, 0.5f});
    EXPECT_EQ(page.index, 0u);
    EXPECT_NEAR(page.fraction, 0.7f, 1e-5f) << "half way down the second unit, at row 700";
    const kestro_pane_place sheet = kestro_sheet_place_of_page(&layout, 1, {0, 0.7f});
    EXPECT_EQ(sheet.index, 1u);
    EXPECT_NEAR(sheet.fraction, 0.5f, 1e-5f);
    // Row 200 lies in the first unit (rows 0 to 400), at 200 / 400 = 0.5 of it.
    const kestro_pane_place first = kestro_sheet_place_of_page(&layout, 1, {0, 0.2f});
    EXPECT_EQ(first.index, 0u);
    EXPECT_NEAR(first.fraction, 0.5f, 1e-5f);
}

// Sweeps every sheet place in 0.01 steps for 1, 2 and 3 columns: the page place must never
// decrease, and mapping it back must return the sheet place, except where the sheet's place falls
// past the last page.
TEST(PreviewPanesFollow, RoundTripsAndNeverGoesBack) {
    Built b = built_pages({{700, 700}, {1200}, {200}, {1414}, {900, 100, 400}, {1000}, {50}});
    const kestro_layout layout = b.layout();
    for (size_t columns : {1, 2, 3}) {
        // The sheet count depends on the columns, since each sheet holds columns × columns slots.
        const size_t sheets = kestro_sheet_count(layout.page_count, columns);
        float last = -1.0f;
        for (float at = 0.0f; at < static_cast<float>(sheets); at += 0.01f) {
            // Splits the sweep position into a sheet index and the fraction within it.
            const kestro_pane_place sheet{static_cast<size_t>(at), at - std::floor(at)};
            const kestro_pane_place page = kestro_page_place_of_sheet(&layout, columns, sheet);
            EXPECT_GE(position(page), last)
                << columns << " columns: going down the sheets went up the strip at " << at;
            last = position(page);
            const kestro_pane_place back = kestro_sheet_place_of_page(&layout, columns, page);
            // A sheet's last slots may be empty: past the last page the place is the last page's bottom.
            if (position(page) < static_cast<float>(layout.page_count)) {
                EXPECT_NEAR(position(back), position(sheet), 1e-4f) << columns << " columns at " << at;
            }
        }
    }
}

// Places past either end clamp to the last page's bottom, {1, 1.0}; an empty layout yields index 0
// and a null one yields fraction 0, without failing.
TEST(PreviewPanesFollow, EndsAndEmptyLayouts) {
    Built b = built_pages({{1000}, {1000}});
    const kestro_layout layout = b.layout();
    const kestro_pane_place past_sheets = kestro_page_place_of_sheet(&layout, 1, {9, 0.0f});
    EXPECT_EQ(past_sheets.index, 1u);
    EXPECT_EQ(past_sheets.fraction, 1.0f);
    const kestro_pane_place past_pages = kestro_sheet_place_of_page(&layout, 1, {9, 0.0f});
    EXPECT_EQ(past_pages.index, 1u);
    EXPECT_EQ(past_pages.fraction, 1.0f);
    const kestro_layout empty{};
    EXPECT_EQ(kestro_page_place_of_sheet(&empty, 1, {3, 0.5f}).index, 0u);
    EXPECT_EQ(kestro_sheet_place_of_page(&empty, 1, {3, 0.5f}).index, 0u);
    EXPECT_EQ(kestro_page_place_of_sheet(nullptr, 1, {3, 0.5f}).fraction, 0.0f);
}

TEST(PreviewPanePlaces, ScrollAndPlaceAgreeInBothPanes) {
    // Five sheets at 100 %, scrolled to the top; pitch is one sheet plus the gap below it.
    const kestro_sheets_pane pane = kestro_sheets_pane_geometry(kPane, kViewHeight, 1.0f, 5, 0);
    struct SheetCase {
        float scroll;
        kestro_pane_place place;
    };
    // A scroll maps to scroll / pitch for the index and to the offset over sheet_height for the
    // fraction. A scroll in the gap below a sheet reads as that sheet's bottom, and a negative
    // scroll reads as the top.
    const SheetCase sheet_cases[] = {
        {0, {0, 0.0f}},
        {pane.pitch, {1, 0.0f}},
        {pane.pitch * 2 + pane.sheet_height / 4, {2, 0.25f}},
        {pane.pitch * 3 - 10, {2, 1.0f}},  // in the gap below sheet 2
        {-40, {0, 0.0f}},
    };
    for (const SheetCase &c : sheet_cases) {
        const kestro_pane_place place = kestro_sheets_pane_place(pane, 5, c.scroll);
        EXPECT_EQ(place.index, c.place.index) << "scroll " << c.scroll;
        EXPECT_NEAR(place.fraction, c.place.fraction, 1e-4f) << "scroll " << c.scroll;
    }
    // scroll_to is the inverse of place: sheet 2 at 0.25 is two pitches plus a quarter sheet.
    EXPECT_NEAR(kestro_sheets_pane_scroll_to(pane, {2, 0.25f}), pane.pitch * 2 + pane.sheet_height / 4,
                1e-3f);

    Built b = built_pages({{1000}, {500}, {2000}});
    const kestro_page_strip strip = kestro_page_strip_geometry(723, kPane, kViewHeight, b.pages.data(), 3, 0);
    // next_top gives the strip row where the next page starts after a page of the given height
    // that starts at the given row; page2 chains from page1.
    const float page1 = kestro_page_strip_next_top(strip, 0, 1000);
    const float page2 = kestro_page_strip_next_top(strip, page1, 500);
    struct PageCase {
        float scroll;
        kestro_pane_place place;
    };
    // strip.scale turns page rows into strip pixels. A scroll on the handle below a page reads as
    // that page's bottom, and a scroll past the end reads as the last page's bottom.
    const PageCase page_cases[] = {
        {0, {0, 0.0f}},
        {page1, {1, 0.0f}},
        {page1 + 250 * strip.scale, {1, 0.5f}},
        {page2 - 5, {1, 1.0f}},  // on the handle below page 1
        {page2 + 1500 * strip.scale, {2, 0.75f}},
        {1e6f, {2, 1.0f}},
    };
    for (const PageCase &c : page_cases) {
        const kestro_pane_place place = kestro_page_strip_place(strip, b.pages.data(), 3, c.scroll);
        EXPECT_EQ(place.index, c.place.index) << "scroll " << c.scroll;
        EXPECT_NEAR(place.fraction, c.place.fraction, 1e-4f) << "scroll " << c.scroll;
    }
    EXPECT_NEAR(kestro_page_strip_scroll_to(strip, b.pages.data(), 3, {2, 0.75f}), page2 + 1500 * strip.scale,
                1e-2f);
}

// Sheets about a view tall move by one pitch, and a scroll part way down a sheet goes to the next
// sheet's top. Near the end the step stops at max_scroll, and direction 0 leaves the scroll
// unchanged. A sheet taller than the view moves a view less one line.
TEST(PreviewPageKeys, SheetsAboutAViewTallGoOneAtATime) {
    const kestro_sheets_pane at = kestro_sheets_pane_geometry(kPane, kViewHeight, 1.0f, 6, 0);
    const float p = at.pitch;
    struct Case {
        float zoom;
        float scroll;
        int32_t direction;
        // Negative expected values stand for the pane's max_scroll, which is known only once the
        // pane is built.
        float expected;  // negative: the end of the pane
    };
    const Case cases[] = {
        {1.0f, 0, +1, p},
        {1.0f, p, +1, 2 * p},
        {1.0f, 2 * p, -1, p},
        {1.0f, p, -1, 0},
        {1.0f, 0, -1, 0},
        {1.0f, p / 2, +1, p},  // half way down a sheet: to the next one's top
        {1.0f, 5 * p, +1, -1},
        // At 200 % a sheet is twice the view: a view less a line.
        {2.0f, 0, +1, kViewHeight - KESTRO_PREVIEW_LINE_STEP},
        {2.0f, 1000, -1, 1000 - (kViewHeight - KESTRO_PREVIEW_LINE_STEP)},
        {1.0f, 100, 0, 100},
    };
    for (const Case &c : cases) {
        // The pane is rebuilt for each case because its scroll is an input to the geometry.
        const kestro_sheets_pane pane = kestro_sheets_pane_geometry(kPane, kViewHeight, c.zoom, 6, c.scroll);
        const float expected = c.expected < 0 ? pane.max_scroll : c.expected;
        EXPECT_NEAR(kestro_sheets_pane_page_step(pane, 6, kViewHeight, c.direction), expected, 1e-2f)
            << "zoom " << c.zoom << " from " << c.scroll << " by " << c.direction;
    }
}

// Pages 0 to 2 are 300 rows each and page 3 is 4000, so a step down from the top lands on page 3's
// top. On the tall page a step moves a view less a line, and going back from page 3's top returns
// to page 0's top.
TEST(PreviewPageKeys, PageStripGoesToTheFurthestPageTopInReach) {
    Built b = built_pages({{300}, {300}, {300}, {4000}, {300}, {4000}});
    const kestro_page *pages = b.pages.data();
    const kestro_page_strip top = kestro_page_strip_geometry(723, kPane, kViewHeight, pages, 6, 0);
    // Tops are taken relative to first_top, so they compare directly with the strip's scroll.
    const float tops[] = {0, kestro_page_strip_page_top(top, pages, 6, 1) - top.first_top,
                          kestro_page_strip_page_top(top, pages, 6, 2) - top.first_top,
                          kestro_page_strip_page_top(top, pages, 6, 3) - top.first_top,
                          kestro_page_strip_page_top(top, pages, 6, 4) - top.first_top};
    // This guards the first case: if page 3 started further down, a step from the top could not
    // reach it.
    ASSERT_LT(tops[3], 1.1f * kViewHeight) << "the fixture wants pages 1 to 3 within a view of the top";
    struct Case {
        float scroll;
        int32_t direction;
        float expected;
    };
    const Case cases[] = {
        {0, +1, tops[3]},
        {tops[3], +1, tops[3] + kViewHeight - KESTRO_PREVIEW_LINE_STEP},  // the tall page: a view less a line
        {tops[4], -1, tops[4] - kViewHeight + KESTRO_PREVIEW_LINE_STEP},
        {tops[3], -1, tops[0]},
    };
    for (const Case &c : cases) {
        const kestro_page_strip strip =
            kestro_page_strip_geometry(723, kPane, kViewHeight, pages, 6, c.scroll);
        // The strip must keep the asked scroll exactly, or each case would start from a clamped
        // place.
        ASSERT_EQ(strip.scroll, c.scroll);
        EXPECT_NEAR(kestro_page_strip_page_step(strip, pages, 6, kViewHeight, c.direction), c.expected, 1e-2f)
            << "from " << c.scroll << " by " << c.direction;
    }
}

}  // namespace
