/*
 * Exercises the kestro layout arithmetic through its public functions: columns and sheets, where
 * slices land, the gaps kept inside a unit, page-number modes and placement, workspace mode,
 * preview geometry, and scroll reanchoring on zoom. Small helpers sit next to the tests that use
 * them. place_slices walks sheet count, slot count and slice index together to rebuild a whole
 * layout. origin and band seed their outputs with -1, so a refusal that writes zeroes can be seen.
 * The constants of the default window are shared by the geometry and zoom tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <vector>

#include "kestro.h"

namespace {

// The column count is clamped to 1..3, so 0 becomes 1 and 7 or SIZE_MAX become 3. next cycles the
// clamped value 1→2→3→1. The slot count is the clamped value squared: 2 gives 4 and 3 gives 9.
TEST(SheetArithmetic, ColumnCountsAreNormalizedAndCycle) {
    struct Case {
        size_t columns;
        size_t normalized;
        size_t next;
        size_t slots;
    };
    // Each row is the input, its clamped value, the next value in the cycle, and the number of
    // slots on a sheet.
    const Case cases[] = {
        {0, 1, 2, 1}, {1, 1, 2, 1}, {2, 2, 3, 4}, {3, 3, 1, 9}, {7, 3, 1, 9}, {SIZE_MAX, 3, 1, 9},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(kestro_columns_normalize(c.columns), c.normalized) << "columns " << c.columns;
        EXPECT_EQ(kestro_columns_next(c.columns), c.next) << "columns " << c.columns;
        EXPECT_EQ(kestro_sheet_slot_count(c.columns), c.slots) << "columns " << c.columns;
    }
}

// The sheet count is ceil(slices / slots), taken after columns are clamped, so {10, 0} uses 1 slot
// and gives 10 sheets. For SIZE_MAX slices in 4 slots the expected count is SIZE_MAX / 4 + 1
// because SIZE_MAX is not a multiple of 4. That ceiling has to come out without wrapping.
TEST(SheetArithmetic, SheetCountIsTheCeilingOfSlicesOverSlots) {
    struct Case {
        size_t slices;
        size_t columns;
        size_t sheets;
    };
    const Case cases[] = {
        {0, 1, 0},
        {0, 2, 0},
        {0, 3, 0},
        {1, 1, 1},
        {5, 1, 5},
        {4, 2, 1},
        {5, 2, 2},
        {9, 3, 1},
        {10, 3, 2},
        {10, 0, 10},
        {SIZE_MAX, 1, SIZE_MAX},
        {SIZE_MAX, 2, SIZE_MAX / 4 + 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(kestro_sheet_count(c.slices, c.columns), c.sheets)
            << c.slices << " slices in " << c.columns << " columns";
    }
}

// Where every slice of a layout lands: (sheet, column, row) by slice index.
struct Placement {
    size_t sheet;
    size_t column;
    size_t row;
    bool operator==(const Placement &) const = default;
};

// Rebuilds a layout from the three index functions: for each sheet and each slot, slot_column and
// slot_row give the position. The EXPECT checks that slice indices arrive as 0, 1, 2, … with no
// gaps or repeats. The returned vector is therefore indexed by slice.
std::vector<Placement> place_slices(size_t slice_count, size_t columns) {
    std::vector<Placement> placed;
    for (size_t sheet = 0; sheet < kestro_sheet_count(slice_count, columns); ++sheet) {
        for (size_t slot = 0; slot < kestro_sheet_slot_count(columns); ++slot) {
            const size_t index = kestro_sheet_slice_index(sheet, columns, slot);
            // A slot past the last slice ends the sheet, so only the final sheet can be partly
            // filled, and its trailing slots stay empty.
            if (index >= slice_count) break;
            EXPECT_EQ(index, placed.size()) << "slices must fill sheets in order";
            placed.push_back(
                {sheet, kestro_sheet_slot_column(columns, slot), kestro_sheet_slot_row(columns, slot)});
        }
    }
    return placed;
}

// Slots run down a column before moving right. With 3 columns there are 9 slots per sheet: slice 3
// opens column 1, slice 8 is column 2 row 2, and slice 9 starts sheet 1. With one column each
// slice gets its own sheet.
TEST(SheetArithmetic, SlicesFillSheetsColumnByColumn) {
    EXPECT_EQ(place_slices(4, 2), (std::vector<Placement>{{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 1, 1}}));

    const std::vector<Placement> ten_in_three = place_slices(10, 3);
    ASSERT_EQ(ten_in_three.size(), 10u);
    EXPECT_EQ(ten_in_three[3], (Placement{0, 1, 0})) << "the fourth slice opens the second column";
    EXPECT_EQ(ten_in_three[8], (Placement{0, 2, 2}));
    EXPECT_EQ(ten_in_three[9], (Placement{1, 0, 0})) << "slice 9 sits alone at the top of the second sheet";

    EXPECT_EQ(place_slices(3, 1), (std::vector<Placement>{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}));
    EXPECT_TRUE(place_slices(0, 3).empty());
}

// The index is sheet × slots + slot, so (2, 2, 3) gives 2 × 4 + 3 = 11. A slot beyond the sheet is
// not rejected: (0, 3, 8) gives 8. largest_sheet is the biggest sheet for which sheet × 4 + 3
// still fits in size_t. One more sheet, or a slot of SIZE_MAX, gives SIZE_MAX instead of a wrapped
// small index.
TEST(SheetArithmetic, SliceIndexSaturatesInsteadOfWrapping) {
    EXPECT_EQ(kestro_sheet_slice_index(2, 2, 3), 11u);
    EXPECT_EQ(kestro_sheet_slice_index(0, 3, 8), 8u);
    const size_t largest_sheet = (SIZE_MAX - 3) / 4;
    EXPECT_EQ(kestro_sheet_slice_index(largest_sheet, 2, 3), largest_sheet * 4 + 3);
    EXPECT_EQ(kestro_sheet_slice_index(largest_sheet + 1, 2, 3), SIZE_MAX);
    EXPECT_EQ(kestro_sheet_slice_index(SIZE_MAX, 3, 0), SIZE_MAX);
    EXPECT_EQ(kestro_sheet_slice_index(1, 1, SIZE_MAX), SIZE_MAX);
}

// The gap is this slice's y minus the bottom of the slice before it, and is kept only when the
// slice continues a unit. Slice 1 starts at 116 under a slice ending at 100, giving 16. Slice 2
// starts exactly at 316, giving 0. Slice 4 overlaps and is clamped to 0.
TEST(SheetArithmetic, AUnitKeepsTheGapsItsPageHas) {
    kestro_slice slices[5] = {
        {0, 0, 100, 0, 100}, {1, 0, 200, 116, 200},  // 16 blank units below the slice above
        {2, 0, 50, 316, 50},                         // straight below: a joined screen
        {3, 0, 10, 0, 10},                           // the next page's first slice
        {4, 0, 10, 5, 10},                           // overlaps the slice above: no gap, never a negative one
    };
    slices[1].continues_unit = slices[2].continues_unit = slices[4].continues_unit = true;
    const uint32_t expected[] = {0, 16, 0, 0, 0};
    for (size_t i = 0; i < std::size(slices); ++i)
        EXPECT_EQ(kestro_slice_unit_gap(slices, std::size(slices), i), expected[i]) << "slice " << i;
    // Moving slice 3 down to 400 changes nothing while it opens a unit. Once it continues the
    // unit, the slice above ends at 316 + 50 = 366, leaving 34.
    slices[3].y = 400;
    EXPECT_EQ(kestro_slice_unit_gap(slices, std::size(slices), 3), 0u) << "a unit's first slice has no gap";
    slices[3].continues_unit = true;
    EXPECT_EQ(kestro_slice_unit_gap(slices, std::size(slices), 3), 34u);
    // An index at or past the given count, or a null array, yields 0 instead of reading outside.
    EXPECT_EQ(kestro_slice_unit_gap(slices, 3, 3), 0u) << "past the end";
    EXPECT_EQ(kestro_slice_unit_gap(nullptr, 5, 1), 0u);
}

// Only modes 0, 1 and 2 survive normalization; any other value becomes 0. next advances the
// normalized mode, so 0→1→2→0, and an out-of-range mode steps to 1.
TEST(PageNumbers, ModesAreNormalizedAndCycle) {
    struct Case {
        uint32_t mode;
        uint32_t normalized;
        uint32_t next;
    };
    const Case cases[] = {{0, 0, 1}, {1, 1, 2}, {2, 2, 0}, {3, 0, 1}, {5, 0, 1}, {UINT32_MAX, 0, 1}};
    for (const Case &c : cases) {
        EXPECT_EQ(kestro_page_number_normalize(c.mode), c.normalized) << "mode " << c.mode;
        EXPECT_EQ(kestro_page_number_next(c.mode), c.next) << "mode " << c.mode;
    }
}

struct Origin {
    bool placed;
    float x;
    float y;
};

// Places a number on a 2480-wide sheet with a 280.64 bottom margin. Text height, sheet height and
// side margin can be overridden. The -1 seeds reveal whether a call wrote its outputs.
Origin origin(uint32_t mode, float text_width, float text_height = 40.0f, float sheet_height = 3508.0f,
              float margin_x = 198.4f) {
    Origin o{false, -1.0f, -1.0f};
    o.placed = kestro_page_number_origin(mode, &o.x, &o.y, 2480.0f, sheet_height, margin_x, 280.64f,
                                         text_width, text_height);
    return o;
}

// A 300-dpi A4 sheet with margins of 0.08: the number is 30 pixels, its band
// 54 pixels tall with its bottom on the bottom margin line at 3227.36.
TEST(PageNumbers, SitCentredInTheirBandAtTheRightOrCentre) {
    // Right: 2480 − 198.4 − 60 = 2221.6. Centre: (2480 − 60) / 2 = 1210. The band top is 3508 −
    // 280.64 − 54 = 3173.36, and 40-pixel text is centred in the 54-pixel band, adding (54 − 40) /
    // 2 = 7.
    const Origin right = origin(KESTRO_PAGE_NUMBER_BOTTOM_RIGHT, 60.0f);
    ASSERT_TRUE(right.placed);
    EXPECT_FLOAT_EQ(right.x, 2221.6f);
    EXPECT_FLOAT_EQ(right.y, 3173.36f + 7.0f);
    const Origin centre = origin(KESTRO_PAGE_NUMBER_BOTTOM_CENTER, 60.0f);
    ASSERT_TRUE(centre.placed);
    EXPECT_FLOAT_EQ(centre.x, 1210.0f);
    EXPECT_FLOAT_EQ(centre.y, 3173.36f + 7.0f);
    // A number taller than its band keeps the band's top: it may reach into the margin, never the content.
    const Origin tall = origin(KESTRO_PAGE_NUMBER_BOTTOM_CENTER, 60.0f, 70.0f);
    ASSERT_TRUE(tall.placed);
    EXPECT_FLOAT_EQ(tall.y, 3173.36f);
    // Text 336 tall from the band top would end at 3509.36, past the 3508 sheet, so it is refused.
    EXPECT_FALSE(origin(KESTRO_PAGE_NUMBER_BOTTOM_CENTER, 60.0f, 336.0f).placed) << "a number off the sheet";
}

struct Band {
    bool kept;
    float top;
    float height;
};

// Same pattern as origin: outputs start at -1, so the refusal cases can assert the zeroes the call
// writes.
Band band(uint32_t mode, float width, float height, float margin_y) {
    Band b{false, -1.0f, -1.0f};
    b.kept = kestro_page_number_band(mode, width, height, margin_y, &b.top, &b.height);
    return b;
}

// The band sits directly on the bottom margin line: top = sheet height − margin − band height.
// Band height and text size scale linearly with the sheet, and landscape gives the same 54 as
// portrait, so both depend on the shorter side.
TEST(PageNumbers, BandIsAShareOfTheSheetAboveTheBottomMargin) {
    const Band print = band(KESTRO_PAGE_NUMBER_BOTTOM_RIGHT, 2480.0f, 3508.0f, 280.64f);
    ASSERT_TRUE(print.kept);
    EXPECT_FLOAT_EQ(print.height, 54.0f);
    EXPECT_FLOAT_EQ(print.top, 3508.0f - 280.64f - 54.0f);
    EXPECT_FLOAT_EQ(kestro_page_number_text_size(2480.0f, 3508.0f), 30.0f);

    // A previewed sheet 530.58 pixels wide is the printed one scaled down: band, margin line and
    // number all scale with it, so the preview shows the content area the paper gets.
    const float scale = 530.58f / 2480.0f;
    const Band preview =
        band(KESTRO_PAGE_NUMBER_BOTTOM_CENTER, 2480.0f * scale, 3508.0f * scale, 280.64f * scale);
    ASSERT_TRUE(preview.kept);
    EXPECT_NEAR(preview.height, print.height * scale, 1e-3f);
    EXPECT_NEAR(preview.top, print.top * scale, 1e-3f);
    EXPECT_NEAR(kestro_page_number_text_size(2480.0f * scale, 3508.0f * scale), 30.0f * scale, 1e-4f);

    // Turned sideways the sheet keeps the same number and band: they follow its shorter side.
    const Band landscape = band(KESTRO_PAGE_NUMBER_BOTTOM_RIGHT, 3508.0f, 2480.0f, 198.4f);
    ASSERT_TRUE(landscape.kept);
    EXPECT_FLOAT_EQ(landscape.height, 54.0f);
    EXPECT_FLOAT_EQ(landscape.top, 2480.0f - 198.4f - 54.0f);

    // Every refused band reports false and writes 0 to both top and height.
    const struct {
        const char *what;
        Band got;
    } refused[] = {
        {"hidden: the content keeps the whole area", band(KESTRO_PAGE_NUMBER_HIDDEN, 2480, 3508, 280.64f)},
        {"out-of-range mode", band(7, 2480, 3508, 280.64f)},
        {"margins leave no room for content and band", band(1, 2480, 3508, 1720.0f)},
        {"negative margin", band(1, 2480, 3508, -1.0f)},
        {"no sheet", band(1, 0, 0, 0)},
        {"margin not a number", band(1, 2480, 3508, NAN)},
    };
    for (const auto &c : refused) {
        EXPECT_FALSE(c.got.kept) << c.what;
        EXPECT_EQ(c.got.top, 0.0f) << c.what;
        EXPECT_EQ(c.got.height, 0.0f) << c.what;
    }
    // A null height pointer is refused before top is written, so the caller's 5 survives.
    float top = 5.0f;
    EXPECT_FALSE(kestro_page_number_band(1, 2480, 3508, 280.64f, &top, nullptr));
    EXPECT_EQ(top, 5.0f);
}

// Every refusal below writes 0 to x and y. Right placement needs the text to fit the sheet less
// its side margin: 2300 > 2281.6 fails. Centred placement only needs the text to fit the sheet
// width: 2481 fails, while 2300 passes and sits at (2480 − 2300) / 2 = 90. Zero, NaN or negative
// sizes are refused too.
TEST(PageNumbers, RefusalsWriteZeroes) {
    struct Case {
        const char *what;
        Origin got;
    };
    const Case cases[] = {
        {"hidden", origin(KESTRO_PAGE_NUMBER_HIDDEN, 60.0f)},
        {"out-of-range mode", origin(3, 60.0f)},
        {"right, text wider than sheet less margin", origin(KESTRO_PAGE_NUMBER_BOTTOM_RIGHT, 2300.0f)},
        {"centre, text wider than sheet", origin(KESTRO_PAGE_NUMBER_BOTTOM_CENTER, 2481.0f)},
        {"right, sheet lower than margin and text",
         origin(KESTRO_PAGE_NUMBER_BOTTOM_RIGHT, 60.0f, 40.0f, 300.0f)},
        {"centre, sheet lower than margin and text",
         origin(KESTRO_PAGE_NUMBER_BOTTOM_CENTER, 60.0f, 40.0f, 300.0f)},
        {"empty text", origin(KESTRO_PAGE_NUMBER_BOTTOM_CENTER, 0.0f)},
        {"flat text", origin(KESTRO_PAGE_NUMBER_BOTTOM_CENTER, 60.0f, 0.0f)},
        {"text size not a number", origin(KESTRO_PAGE_NUMBER_BOTTOM_CENTER, NAN)},
        {"negative margin", origin(KESTRO_PAGE_NUMBER_BOTTOM_CENTER, 60.0f, 40.0f, 3508.0f, -1.0f)},
    };
    for (const Case &c : cases) {
        EXPECT_FALSE(c.got.placed) << c.what;
        EXPECT_EQ(c.got.x, 0.0f) << c.what;
        EXPECT_EQ(c.got.y, 0.0f) << c.what;
    }
    const Origin centre_of_wide_text = origin(KESTRO_PAGE_NUMBER_BOTTOM_CENTER, 2300.0f);
    EXPECT_TRUE(centre_of_wide_text.placed) << "centred text only needs to fit the sheet";
    EXPECT_FLOAT_EQ(centre_of_wide_text.x, 90.0f);
}

// A null x or y output makes the call fail, and the other output keeps its previous value.
TEST(PageNumbers, NullOutputsAreRefusedWithoutWriting) {
    float x = 5.0f;
    EXPECT_FALSE(kestro_page_number_origin(1, &x, nullptr, 2480, 3508, 198.4f, 280.64f, 60, 40));
    EXPECT_EQ(x, 5.0f);
    EXPECT_FALSE(kestro_page_number_origin(1, nullptr, &x, 2480, 3508, 198.4f, 280.64f, 60, 40));
    EXPECT_EQ(x, 5.0f);
}

// Busy gives IMPORTING unless ready and tile sets are both nonzero; then PREVIEW wins even while
// busy. Ready without tile sets, or tile sets alone, stay EMPTY. Only PREVIEW shows the divider.
// Clear is enabled when any of its three arguments is nonzero.
TEST(Workspace, ModeDividerAndClear) {
    struct Case {
        uint64_t tile_sets;
        int32_t busy;
        int32_t ready;
        kestro_workspace_mode mode;
    };
    const Case cases[] = {
        {0, 0, 0, KESTRO_WORKSPACE_EMPTY},     {0, 1, 0, KESTRO_WORKSPACE_IMPORTING},
        {0, 0, 1, KESTRO_WORKSPACE_EMPTY},     {3, 0, 0, KESTRO_WORKSPACE_EMPTY},
        {3, 1, 0, KESTRO_WORKSPACE_IMPORTING}, {3, 0, 1, KESTRO_WORKSPACE_PREVIEW},
        {3, 1, 1, KESTRO_WORKSPACE_PREVIEW},   {0, 1, 1, KESTRO_WORKSPACE_IMPORTING},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(kestro_workspace_mode_resolve(c.tile_sets, c.busy, c.ready), c.mode)
            << "tile sets " << c.tile_sets << ", busy " << c.busy << ", ready " << c.ready;
    }
    EXPECT_FALSE(kestro_workspace_shows_divider(KESTRO_WORKSPACE_EMPTY));
    EXPECT_FALSE(kestro_workspace_shows_divider(KESTRO_WORKSPACE_IMPORTING));
    EXPECT_TRUE(kestro_workspace_shows_divider(KESTRO_WORKSPACE_PREVIEW));

    EXPECT_FALSE(kestro_workspace_clear_enabled(0, 0, 0));
    EXPECT_TRUE(kestro_workspace_clear_enabled(1, 0, 0));
    EXPECT_TRUE(kestro_workspace_clear_enabled(0, 1, 0));
    EXPECT_TRUE(kestro_workspace_clear_enabled(0, 0, 1));
}

// A 2000 pane gives 1480 at zoom 1 and scales with zoom. 4 and 5 both give 5920, so zoom stops at
// 4, and 0.01 stops at a width of 90. Zoom 0, NaN or negative falls back to the zoom-1 width. A
// 100 pane gives 68 at zoom 1. Panes of 32 or less, and a NaN pane, give 0.
TEST(PreviewGeometry, SheetWidthFollowsPaneAndZoom) {
    struct Case {
        float pane;
        float zoom;
        float width;
    };
    const Case cases[] = {
        {100, 1.0f, 68},    {122, 1.0f, 90},    {150, 1.0f, 111},   {200, 1.3f, 192.4f}, {100, 1.1f, 81.4f},
        {2000, 1.3f, 1924}, {2000, 4.0f, 5920}, {2000, 5.0f, 5920}, {2000, 0.5f, 740},   {2000, 0.1f, 148},
        {2000, 0.01f, 90},  {2000, 0.0f, 1480}, {2000, NAN, 1480},  {2000, -1.0f, 1480}, {32, 1.0f, 0},
        {10, 1.0f, 0},      {NAN, 1.0f, 0},
    };
    for (const Case &c : cases) {
        EXPECT_NEAR(kestro_preview_paper_width(c.pane, c.zoom), c.width, 1e-3)
            << "pane " << c.pane << " at zoom " << c.zoom;
    }
}

// A 1440 × 900 output with the divider in the middle: d = 720, the sheets
// pane 717 wide, the page strip from 723 and 717 wide, a workspace 820 tall.
constexpr float kPane = 717.0f;
constexpr float kStripX = 723.0f;
constexpr float kViewHeight = 820.0f;

// The figures quoted for that window are rounded to two decimals.
constexpr float kQuoted = 0.005f;

// Sheet width is 717 × 0.74 = 530.58, and its height is that times 297/210. It is centred at (717
// − 530.58) / 2 = 93.21, and the pitch adds 24 to the height. Sheet i sits at 74 − scroll + i ×
// pitch: at scroll 300 the first sheet's top is −226.
TEST(PreviewGeometry, SheetsPaneOfTheDefaultWindow) {
    const kestro_sheets_pane one = kestro_sheets_pane_geometry(kPane, kViewHeight, 1.0f, 1, 100.0f);
    EXPECT_NEAR(one.sheet_width, 530.58f, kQuoted);
    EXPECT_NEAR(one.sheet_height, 750.39f, kQuoted);
    EXPECT_NEAR(one.sheet_x, 93.21f, kQuoted);
    EXPECT_NEAR(one.pitch, 774.39f, kQuoted);
    EXPECT_EQ(one.max_scroll, 0.0f) << "one sheet fits";
    EXPECT_EQ(one.scroll, 0.0f);
    EXPECT_EQ(kestro_sheets_pane_sheet_y(one, 0), 74.0f);

    // The requested scroll is clamped into [0, max_scroll]: 5000 drops to 770.78 and −42 rises to
    // 0.
    const kestro_sheets_pane two = kestro_sheets_pane_geometry(kPane, kViewHeight, 1.0f, 2, 5000.0f);
    EXPECT_NEAR(two.max_scroll, 770.78f, kQuoted);
    EXPECT_EQ(two.scroll, two.max_scroll) << "scroll is limited to the end";
    EXPECT_EQ(kestro_sheets_pane_sheet_y(two, 1), 74.0f - two.scroll + two.pitch);

    const kestro_sheets_pane above_top = kestro_sheets_pane_geometry(kPane, kViewHeight, 1.0f, 2, -42.0f);
    EXPECT_EQ(above_top.scroll, 0.0f);
    const kestro_sheets_pane between = kestro_sheets_pane_geometry(kPane, kViewHeight, 1.0f, 2, 300.0f);
    EXPECT_EQ(between.scroll, 300.0f);
    EXPECT_EQ(kestro_sheets_pane_sheet_y(between, 0), -226.0f);
}

// The page is 717 × 0.78 = 559.26 wide, so the scale is that width over 1000. It is centred in the
// strip at 723 + (717 − 559.26) / 2 = 801.87. With no pages there is nothing to scroll, so the
// requested 50 becomes 0.
TEST(PreviewGeometry, PageStripOfTheDefaultWindow) {
    const kestro_page pages[] = {{0, 1414, 0, 1}, {1414, 1414, 1, 1}};
    const kestro_page_strip strip = kestro_page_strip_geometry(kStripX, kPane, kViewHeight, pages, 2, 0.0f);
    EXPECT_NEAR(strip.scale, 0.55926f, 1e-6);
    EXPECT_NEAR(strip.page_width, 559.26f, kQuoted);
    EXPECT_NEAR(strip.page_x, 801.87f, kQuoted);
    EXPECT_EQ(strip.first_top, 74.0f);
    // 32 + 2 × 1414 × 0.55926 + 18 = 1631.587; less 820, plus 18.
    EXPECT_NEAR(strip.max_scroll, 829.587f, 1e-2);
    EXPECT_NEAR(kestro_page_strip_page_top(strip, pages, 2, 1), 74.0f + 790.794f + 18.0f, 1e-2);

    const kestro_page_strip no_pages =
        kestro_page_strip_geometry(kStripX, kPane, kViewHeight, nullptr, 0, 50.0f);
    EXPECT_EQ(no_pages.max_scroll, 0.0f);
    EXPECT_EQ(no_pages.scroll, 0.0f);
}

// The scale is bounded: a 60-wide strip gets 0.06 and a page filling it at x 0. A 5000-wide strip
// stops at 2.4, giving a 2400 page centred at (5000 − 2400) / 2 = 1300.
TEST(PreviewGeometry, PageStripScaleIsLimited) {
    const kestro_page_strip narrow = kestro_page_strip_geometry(0.0f, 60.0f, kViewHeight, nullptr, 0, 0.0f);
    EXPECT_FLOAT_EQ(narrow.scale, 0.06f);
    EXPECT_FLOAT_EQ(narrow.page_width, 60.0f);
    EXPECT_FLOAT_EQ(narrow.page_x, 0.0f);
    const kestro_page_strip wide = kestro_page_strip_geometry(0.0f, 5000.0f, kViewHeight, nullptr, 0, 0.0f);
    EXPECT_FLOAT_EQ(wide.scale, 2.4f);
    EXPECT_FLOAT_EQ(wide.page_width, 2400.0f);
    EXPECT_FLOAT_EQ(wide.page_x, 1300.0f);
}

// The hit test has to agree exactly with the drawing loop: page_top and the accumulated next_top
// are compared with EXPECT_EQ, not a tolerance. A handle covers its top edge through its bottom
// edge inclusive, and includes the strip's left edge. The last page has no handle and answers −1.
TEST(PreviewGeometry, HandleUnderThePointerIsTheHandleDrawn) {
    // Page heights whose scaled sums round differently in different orders.
    const kestro_page pages[] = {
        {0, 1333, 0, 1}, {1333, 977, 1, 1}, {2310, 1414, 2, 1}, {3724, 1201, 3, 1}, {4925, 611, 4, 1}};
    const size_t count = std::size(pages);
    const kestro_page_strip strip =
        kestro_page_strip_geometry(kStripX, 701.3f, kViewHeight, pages, count, 917.7f);
    const float inside_x = strip.page_x + strip.page_width * 0.5f;
    // Walk the pages the way a frame draws them and probe each drawn handle.
    float top = strip.first_top;
    for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(kestro_page_strip_page_top(strip, pages, count, i), top) << "page " << i;
        const float handle_top = top + kestro_page_strip_page_height(strip, pages[i].height);
        const int64_t expected = i + 1 < count ? static_cast<int64_t>(i) : -1;
        const float bottom = handle_top + KESTRO_SPLIT_HANDLE_HEIGHT;
        EXPECT_EQ(kestro_page_strip_handle_at(strip, pages, count, inside_x, handle_top), expected) << i;
        EXPECT_EQ(kestro_page_strip_handle_at(strip, pages, count, inside_x, bottom), expected) << i;
        EXPECT_EQ(kestro_page_strip_handle_at(strip, pages, count, strip.page_x, handle_top + 9), expected)
            << i;
        EXPECT_EQ(
            kestro_page_strip_handle_at(strip, pages, count, inside_x, std::nextafter(handle_top, -1e9f)), -1)
            << "just above handle " << i << " is page " << i;
        top = kestro_page_strip_next_top(strip, top, pages[i].height);
        EXPECT_EQ(top, bottom) << "the next page starts where handle " << i << " ends";
    }
    const float handle0 = strip.first_top + kestro_page_strip_page_height(strip, pages[0].height) + 9.0f;
    // Just outside the page's x range, or with a null page array, no handle is hit.
    EXPECT_EQ(kestro_page_strip_handle_at(strip, pages, count, strip.page_x - 0.01f, handle0), -1);
    EXPECT_EQ(
        kestro_page_strip_handle_at(strip, pages, count, strip.page_x + strip.page_width + 0.01f, handle0),
        -1);
    EXPECT_EQ(kestro_page_strip_handle_at(strip, nullptr, count, inside_x, handle0), -1);
}

constexpr float kA4 = 297.0f / 210.0f;

// Gives the view's vertical middle in sheet pitches, with an A4 sheet of the given width plus 24
// as the pitch. The tests compare it before and after zoom, so the same formula on both sides is
// what matters.
float middle_in_sheets(float scroll, float width) {
    return (scroll + kViewHeight / 2 - 16) / (kA4 * width + 24);
}

// A scroll of 0.5 or less counts as the top and stays 0. A scroll within 0.4 of the end maps to
// the new end, in either zoom direction. Otherwise the sheet content at the view's middle keeps
// its place.
TEST(PreviewZoom, ReanchoringKeepsTopBottomAndMiddle) {
    const float w0 = kestro_preview_paper_width(kPane, 1.0f);
    const float w1 = kestro_preview_paper_width(kPane, 1.1f);
    const uint64_t sheets = 4;
    const float end0 = kestro_sheets_pane_geometry(kPane, kViewHeight, 1.0f, sheets, 1e9f).max_scroll;
    const float end1 = kestro_sheets_pane_geometry(kPane, kViewHeight, 1.1f, sheets, 1e9f).max_scroll;

    EXPECT_EQ(kestro_preview_scroll_reanchor(sheets, 0.0f, kViewHeight, w0, w1), 0.0f);
    EXPECT_EQ(kestro_preview_scroll_reanchor(sheets, 0.5f, kViewHeight, w0, w1), 0.0f)
        << "0.5 counts as the top";
    EXPECT_NEAR(kestro_preview_scroll_reanchor(sheets, end0, kViewHeight, w0, w1), end1, 0.01f);
    EXPECT_NEAR(kestro_preview_scroll_reanchor(sheets, end0 - 0.4f, kViewHeight, w0, w1), end1, 0.01f);
    EXPECT_NEAR(kestro_preview_scroll_reanchor(sheets, end1, kViewHeight, w1, w0), end0, 0.01f);

    for (float scroll : {1.0f, 300.0f, 1000.0f, 1700.0f}) {
        const float anchored = kestro_preview_scroll_reanchor(sheets, scroll, kViewHeight, w0, w1);
        EXPECT_GT(anchored, 0.0f);
        EXPECT_NEAR(middle_in_sheets(anchored, w1), middle_in_sheets(scroll, w0), 1e-4)
            << "the content at the middle of the view moved, from scroll " << scroll;
    }
    // Shrinking pulls the middle up; near the start the result stops at 0.
    EXPECT_EQ(kestro_preview_scroll_reanchor(sheets, 2.0f, kViewHeight, w0, 100.0f), 0.0f);
}

// Returns 0 when nothing can scroll: one fitting sheet, no sheets, a zero view height, a zero old
// width, or a NaN scroll.
TEST(PreviewZoom, ReanchoringWithNothingToScrollGivesTheTop) {
    const float w0 = kestro_preview_paper_width(kPane, 1.0f);
    EXPECT_EQ(kestro_preview_scroll_reanchor(1, 100.0f, kViewHeight, w0, w0 * 1.1f), 0.0f)
        << "one sheet fits";
    EXPECT_EQ(kestro_preview_scroll_reanchor(0, 100.0f, kViewHeight, w0, w0), 0.0f);
    EXPECT_EQ(kestro_preview_scroll_reanchor(4, 100.0f, 0.0f, w0, w0), 0.0f);
    EXPECT_EQ(kestro_preview_scroll_reanchor(4, 100.0f, kViewHeight, 0.0f, w0), 0.0f);
    EXPECT_EQ(kestro_preview_scroll_reanchor(4, NAN, kViewHeight, w0, w0), 0.0f);
}

}  // namespace
