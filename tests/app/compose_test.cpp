// Output sheets composed from real PNG files: where each slice lands, the
// margins and columns around it, the resolution chosen per sheet, page
// numbers, transparency, and what happens when a source has gone.
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "output_document.h"

namespace {

// The paper colour: every pixel a slice, a gap or a number does not cover should read as this.
constexpr Rgba kWhite{255, 255, 255, 255};
// Ten opaque colours, one per source in import order, so a sampled pixel tells which source's
// slice landed there. The slot test imports all ten, and any slot past the tenth slice is expected
// to be white.
constexpr Rgba kColours[] = {
    {200, 30, 30, 255},  {30, 160, 40, 255}, {40, 60, 200, 255},  {220, 150, 20, 255}, {150, 40, 170, 255},
    {20, 170, 170, 255}, {90, 60, 30, 255},  {240, 90, 160, 255}, {120, 200, 60, 255}, {10, 10, 90, 255},
};

// One composed sheet, released when it goes out of scope.
class Sheet {
  public:
    // The page member is value-initialised before the body runs, so it starts zeroed. Acquiring
    // stores its result in `status` rather than failing the test, so tests can expect a failure.
    Sheet(OutputJob &job, uint64_t index) : context_(job.context), index_(index) {
        status = app_pdf_acquire_page(&context_, index_, &page);
    }
    // Releases whatever acquire handed out, even when it failed. The missing-source test relies on
    // this to free a bitmap from a failed sheet.
    ~Sheet() { app_pdf_release_page(&context_, index_, &page); }
    // Not copyable, so each acquired page is released exactly once.
    Sheet(const Sheet &) = delete;
    Sheet &operator=(const Sheet &) = delete;

    // Reads three bytes a pixel from rows of exactly `page.width * 3` bytes. Coordinates are
    // truncated by the casts, so 63.9 reads column 63. There is no bounds check, so callers must
    // stay inside the sheet. Alpha is fixed at 255 because the sheet is RGB.
    Rgba at(float x, float y) const {
        const uint8_t *p = page.rgb + (size_t(y) * page.width + size_t(x)) * 3;
        return {p[0], p[1], p[2], 255};
    }
    float width() const { return float(page.width); }
    float height() const { return float(page.height); }

    // Filled by `app_pdf_acquire_page`. Tests read its pixel size, point size and `rgb` directly.
    kestro_pdf_page page{};
    kestro_status status;

  private:
    // Refers into the job's context, so a Sheet must not outlive the OutputJob it was made from.
    app_pdf_context &context_;
    uint64_t index_;
};

// The bounding box of the grey page-number ink inside the lower half of a sheet.
struct InkBox {
    // Sentinels that the first hit replaces on all four sides. The box stays empty only while no
    // pixel qualified, which leaves `right` at -1.
    int left = INT32_MAX, right = -1, top = INT32_MAX, bottom = -1;
    bool empty() const { return right < 0; }
};

// Scans only the lower half, where numbers sit. A pixel counts when its three channels are equal
// and at most 200: neutral grey or black. White paper and the coloured slices are skipped.
InkBox grey_ink(const Sheet &sheet) {
    InkBox box;
    for (uint32_t y = sheet.page.height / 2; y < sheet.page.height; ++y) {
        for (uint32_t x = 0; x < sheet.page.width; ++x) {
            const Rgba c = sheet.at(float(x), float(y));
            if (c.r != c.g || c.g != c.b || c.r > 200) continue;
            box.left = std::min(box.left, int(x));
            box.right = std::max(box.right, int(x));
            box.top = std::min(box.top, int(y));
            box.bottom = std::max(box.bottom, int(y));
        }
    }
    return box;
}

// Composes sheets from PNG files written into a fresh temporary directory for each test.
class ComposeTest : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        dir = temp_dir();
    }

    // Names each file by the tile set count before the import, giving source-0.png, source-1.png
    // and so on. Returns the path so a test can delete or rewrite the file later.
    std::string add_source(uint32_t width, uint32_t height, Rgba colour) {
        const std::string path = dir + "/source-" + std::to_string(app->workspace.tile_set_count) + ".png";
        write_solid_png(path, width, height, colour);
        import_file(app, path);
        return path;
    }

    // Only for tests with a single source and the layout built straight from it.
    void show_single_source(uint32_t width, uint32_t height, Rgba colour) {
        add_source(width, height, colour);
        build_layout(app);
        expect_one_slice_per_source();
    }

    // Sources laid out one slice each, in order.
    void expect_one_slice_per_source() {
        // These ASSERTs end only this helper on failure. The calling test goes on to its own
        // checks.
        ASSERT_EQ(app->workspace.layout.slice_count, app->workspace.tile_set_count);
        for (size_t i = 0; i < app->workspace.layout.slice_count; ++i) {
            ASSERT_EQ(app->workspace.layout.slices[i].source, i);
            ASSERT_EQ(app->workspace.layout.slices[i].source_rows, app->workspace.tile_sets[i].height);
        }
    }

    std::string dir;
};

// Default A4 output. The sheet is 794 x 1123 pixels for 595 x 842 points, with a margin of 8% of
// each dimension.
TEST_F(ComposeTest, OneColumnSheetIsWhiteAroundTheSliceAtTheSourcesOwnResolution) {
    show_single_source(667, 900, kColours[0]);
    OutputJob job(app, 1);
    Sheet sheet(job, 0);
    ASSERT_EQ(sheet.status, KESTRO_STATUS_OK);
    // 667 source pixels across 6.94 inches of column: 96 DPI.
    EXPECT_EQ(sheet.page.width, 794u);
    EXPECT_EQ(sheet.page.height, 1123u);
    EXPECT_EQ(sheet.page.page_width_pt, 595u);
    EXPECT_EQ(sheet.page.page_height_pt, 842u);

    // Worked numbers: mx = 63.52 and the column is 666.96 wide, so left = 63 and right = 731. my =
    // 89.84 and the slice is 899.95 tall, so top = 89 and bottom = 990. A partly covered edge
    // pixel takes the slice's colour.
    const float mx = 0.08f * sheet.width(), my = 0.08f * sheet.height();
    const float column_width = sheet.width() - 2 * mx;
    const float slice_height = 900.0f * column_width / 667.0f;
    const float left = std::floor(mx), right = std::ceil(mx + column_width);
    const float top = std::floor(my), bottom = std::ceil(my + slice_height);
    const float mid_x = sheet.width() / 2, mid_y = my + slice_height / 2;
    EXPECT_EQ(sheet.at(left, mid_y), kColours[0]) << "the first pixel the slice touches is drawn";
    EXPECT_EQ(sheet.at(left - 1, mid_y), kWhite);
    EXPECT_EQ(sheet.at(right - 1, mid_y), kColours[0]);
    EXPECT_EQ(sheet.at(right, mid_y), kWhite);
    EXPECT_EQ(sheet.at(mid_x, top), kColours[0]);
    EXPECT_EQ(sheet.at(mid_x, top - 1), kWhite);
    EXPECT_EQ(sheet.at(mid_x, bottom - 1), kColours[0]);
    EXPECT_EQ(sheet.at(mid_x, bottom), kWhite) << "a short column keeps empty space at the bottom";
    EXPECT_EQ(sheet.at(0, 0), kWhite);
    EXPECT_EQ(job.stats.pages, 1u);
    EXPECT_EQ(job.stats.min_dpi, 96u);
    EXPECT_EQ(job.stats.max_dpi, 96u);
}

// With 2 columns there are 4 slots a sheet, so 10 sources fill 3 sheets (4, 4 and 2). With 3
// columns there are 9 slots a sheet, filling 2 sheets (9 and 1). The last sheet's unused slots are
// expected white.
TEST_F(ComposeTest, SlotsFillEachColumnTopToBottomThenTheNextColumn) {
    for (const Rgba &colour : kColours)
        add_source(667, 900, colour);
    build_layout(app);
    expect_one_slice_per_source();

    struct Case {
        uint64_t columns;
        float margin;
        size_t sheets;
    };
    for (const Case c : {Case{2, 0.12f, 3}, Case{3, 0.08f, 2}}) {
        OutputJob job(app, c.columns, c.margin);
        // The test assumes each column holds n slices. The assertion below guards that no column
        // is shrunk, so the computed slot positions hold.
        const size_t n = c.columns, slots = n * n;
        for (uint64_t index = 0; index < c.sheets; ++index) {
            Sheet sheet(job, index);
            ASSERT_EQ(sheet.status, KESTRO_STATUS_OK);
            const float mx = c.margin * sheet.width(), my = c.margin * sheet.height();
            // The gap between columns is 2.5% of the sheet width.
            const float gap = 0.025f * sheet.width();
            const float column_width = (sheet.width() - 2 * mx - float(n - 1) * gap) / float(n);
            const float slice_height = 900.0f * column_width / 667.0f;
            ASSERT_LE(float(n) * slice_height, sheet.height() - 2 * my) << "no column is shrunk here";
            for (size_t slot = 0; slot < slots; ++slot) {
                const size_t slice = index * slots + slot;
                // slot / n picks the column and slot % n the row within it, so slots run down a
                // column before moving to the next. Both coordinates are the slot's centre.
                const float x = float(slot / n) * (column_width + gap) + mx + column_width / 2;
                const float y = my + (float(slot % n) + 0.5f) * slice_height;
                EXPECT_EQ(sheet.at(x, y), slice < std::size(kColours) ? kColours[slice] : kWhite)
                    << c.columns << " columns, sheet " << index << ", slot " << slot;
            }
            // Half a gap right of the first column's edge, at mid-height: paper between columns.
            EXPECT_EQ(sheet.at(mx + column_width + gap / 2, sheet.height() / 2), kWhite)
                << "gap between columns";
        }
    }
}

// The slice would be 1.6 column widths tall, which exceeds the content height. The column is
// therefore scaled to that height and centred across the column.
TEST_F(ComposeTest, ColumnTooTallForTheContentAreaShrinksAndIsCentred) {
    show_single_source(1000, 1600, kColours[2]);
    OutputJob job(app, 1);
    Sheet sheet(job, 0);
    ASSERT_EQ(sheet.status, KESTRO_STATUS_OK);
    // On A4 the content is about 9.82 inches tall, so the drawn width is about 6.14 inches. 1000 /
    // 6.14 is about 162.9, and the expected 162 shows the value is not rounded up.
    EXPECT_EQ(job.stats.min_dpi, 162u) << "measured on the shrunk rectangle";

    const float mx = 0.08f * sheet.width(), my = 0.08f * sheet.height();
    const float column_width = sheet.width() - 2 * mx, content_height = sheet.height() - 2 * my;
    const float drawn_width = column_width * content_height / (1600.0f * column_width / 1000.0f);
    const float left = mx + (column_width - drawn_width) / 2;
    const float mid_y = sheet.height() / 2;
    // Samples sit two pixels off each computed edge, clear of pixels the edge only partly covers.
    EXPECT_EQ(sheet.at(left - 2, mid_y), kWhite);
    EXPECT_EQ(sheet.at(left + 2, mid_y), kColours[2]);
    EXPECT_EQ(sheet.at(left + drawn_width - 2, mid_y), kColours[2]);
    EXPECT_EQ(sheet.at(left + drawn_width + 2, mid_y), kWhite);
    EXPECT_EQ(sheet.at(sheet.width() / 2, std::ceil(my)), kColours[2]) << "the column starts at the top";
    EXPECT_EQ(sheet.at(sheet.width() / 2, std::floor(my + content_height) - 1), kColours[2]);
    EXPECT_EQ(sheet.at(sheet.width() / 2, std::ceil(my + content_height) + 1), kWhite);
}

TEST_F(ComposeTest, SheetResolutionFollowsTheSharpestSliceBetween72And300Dpi) {
    struct Case {
        uint32_t width, height;
        int32_t for_print;
        uint32_t sheet_width, sheet_height, dpi;
    };
    // The column is about 6.945 inches wide. 667 px gives 96 DPI and 1042 px gives 150 DPI. 2500
    // px would be 360 DPI and is held to 300, and 400 px would be 57.6 DPI and is raised to 72.
    // Printing uses 300 DPI here whatever the source. Sheet sizes are A4 at those resolutions.
    const Case cases[] = {
        {667, 900, 0, 794, 1123, 96}, {1042, 1300, 0, 1240, 1754, 150}, {2500, 3000, 0, 2480, 3508, 300},
        {400, 540, 0, 595, 842, 72},  {400, 540, 1, 2480, 3508, 300},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " pixels wide, for print " + std::to_string(c.for_print));
        add_source(c.width, c.height, kColours[4]);
        build_layout(app);
        expect_one_slice_per_source();
        OutputJob job(app, 1, 0.08f, 0, c.for_print);
        {
            Sheet sheet(job, 0);
            ASSERT_EQ(sheet.status, KESTRO_STATUS_OK);
            EXPECT_EQ(sheet.page.width, c.sheet_width);
            EXPECT_EQ(sheet.page.height, c.sheet_height);
            EXPECT_EQ(sheet.at(sheet.width() / 2, sheet.height() * 0.2f), kColours[4]);
        }
        EXPECT_EQ(job.stats.min_dpi, c.dpi);
        // Clears the document so the next case lays out only its own source.
        app_clear_document(app);
    }
}

// Each sheet takes its own resolution from its slice: 150, 300 and 150 DPI. The job's statistics
// record the lowest and highest.
TEST_F(ComposeTest, StatisticsCollectTheSheetsResolutions) {
    add_source(1042, 1300, kColours[0]);
    add_source(2500, 3000, kColours[1]);
    add_source(1042, 1300, kColours[2]);
    build_layout(app);
    expect_one_slice_per_source();
    OutputJob job(app, 1);
    const uint32_t widths[] = {1240, 2480, 1240};
    for (uint64_t index = 0; index < 3; ++index) {
        Sheet sheet(job, index);
        ASSERT_EQ(sheet.status, KESTRO_STATUS_OK);
        EXPECT_EQ(sheet.page.width, widths[index]) << "sheet " << index;
        EXPECT_EQ(sheet.at(sheet.width() / 2, sheet.height() * 0.2f), kColours[index]);
    }
    EXPECT_EQ(job.stats.pages, 3u);
    EXPECT_EQ(job.stats.min_dpi, 150u);
    EXPECT_EQ(job.stats.max_dpi, 300u);
}

// The left 333 columns are fully transparent and the rest are red at alpha 128. 0.3 of the sheet
// width maps to source column 175 and 0.7 maps to 492, one on each side. Green and blue are (0 ×
// 128 + 255 × 127) / 255 = 127.
TEST_F(ComposeTest, TransparentSourcePixelsShowTheSheetAndHalfTransparentOnesBlend) {
    const std::string path = dir + "/alpha.png";
    write_png(path, 667, 900, [](uint32_t x, uint32_t) {
        return x < 333 ? Rgba{0, 0, 0, 0} : Rgba{255, 0, 0, 128};
    });
    import_file(app, path);
    build_layout(app);
    OutputJob job(app, 1);
    Sheet sheet(job, 0);
    ASSERT_EQ(sheet.status, KESTRO_STATUS_OK);
    EXPECT_EQ(sheet.at(sheet.width() * 0.3f, sheet.height() / 2), kWhite);
    // (src × a + 255 × (255 − a)) / 255 per channel, truncated.
    EXPECT_EQ(sheet.at(sheet.width() * 0.7f, sheet.height() / 2), (Rgba{255, 127, 127, 255}));
}

// The band a sheet of this size keeps for its number, in whole pixel rows:
// from the first row wholly inside it to the bottom margin line.
struct BandRows {
    // Row range [top, end), in sheet pixels.
    uint32_t top, end;
};

// The margin is passed in pixels of sheet height. `top` is rounded up so only whole rows count,
// and `end` is truncated. EXPECT rather than ASSERT, because this helper returns a value.
BandRows band_rows(uint32_t mode, float width, float height, float margin) {
    float top = 0, band_height = 0;
    EXPECT_TRUE(kestro_page_number_band(mode, width, height, margin * height, &top, &band_height));
    return {uint32_t(std::ceil(top)), uint32_t(top + band_height)};
}

// For print, so the sheets are 300 DPI. Sheet index 11 carries the number 12.
TEST_F(ComposeTest, PageNumbersSitInTheirBandAndFontSizeIsRestored) {
    add_source(667, 900, kColours[0]);
    build_layout(app);
    const float font_size = TTF_GetFontSize(app->view.ui_font);

    OutputJob right(app, 1, 0.08f, KESTRO_PAGE_NUMBER_BOTTOM_RIGHT, 1);
    InkBox first, twelfth;
    {
        Sheet sheet(right, 0);
        ASSERT_EQ(sheet.status, KESTRO_STATUS_OK);
        first = grey_ink(sheet);
    }
    {
        Sheet sheet(right, 11);
        ASSERT_EQ(sheet.status, KESTRO_STATUS_OK);
        twelfth = grey_ink(sheet);
        ASSERT_FALSE(twelfth.empty());
        // The right margin line sits at 92% of the width. The ink's right edge must end within 6
        // pixels left of it.
        const float right_margin = sheet.width() - 0.08f * sheet.width();
        const BandRows band =
            band_rows(KESTRO_PAGE_NUMBER_BOTTOM_RIGHT, sheet.width(), sheet.height(), 0.08f);
        EXPECT_LE(twelfth.right, right_margin);
        EXPECT_GE(twelfth.right, right_margin - 6) << "right edge on the right margin";
        EXPECT_GE(twelfth.top, int(band.top)) << "the number stays below the content area";
        EXPECT_LT(twelfth.bottom, int(band.end)) << "and above the bottom margin";
        EXPECT_GT(twelfth.bottom - twelfth.top, 12) << "30 pixels tall text at 300 DPI";
    }
    ASSERT_FALSE(first.empty());
    // Compares ink widths rather than glyphs: two digits must span more than 1.5 times one.
    EXPECT_GT(twelfth.right - twelfth.left, (first.right - first.left) * 3 / 2)
        << "\"12\" is wider than \"1\"";

    OutputJob centre(app, 1, 0.08f, KESTRO_PAGE_NUMBER_BOTTOM_CENTER, 1);
    {
        Sheet sheet(centre, 0);
        const InkBox box = grey_ink(sheet);
        ASSERT_FALSE(box.empty());
        // The ink's midpoint must lie within 4 pixels of the sheet's centre.
        EXPECT_NEAR((box.left + box.right) / 2.0, sheet.width() / 2, 4.0);
    }
    OutputJob hidden(app, 1, 0.08f, KESTRO_PAGE_NUMBER_HIDDEN, 1);
    {
        Sheet sheet(hidden, 0);
        EXPECT_TRUE(grey_ink(sheet).empty());
    }
    // Drawing the numbers may not leave the shared UI font at another size.
    EXPECT_EQ(TTF_GetFontSize(app->view.ui_font), font_size);
}

// Only the paper and the grey of the number (110 blended over white) in rows
// [band.top, band.end) of a picture, across [left, right); false, with the
// first offending pixel named, otherwise. `number_seen` tells whether any
// number pixel was there.
template <typename PixelAt>
::testing::AssertionResult band_holds_only_the_number(PixelAt pixel_at, BandRows band, int left, int right,
                                                      bool *number_seen) {
    *number_seen = false;
    // Stops at the first offending pixel, so a failure names only that one.
    for (uint32_t y = band.top; y < band.end; ++y)
        for (int x = left; x < right; ++x) {
            const Rgba c = pixel_at(x, int(y));
            if (c == kWhite) continue;
            // The number is grey 110 blended over white, so its anti-aliased pixels are neutral
            // and between 110 and 255. The bound of 108 leaves two levels of slack. Anything
            // tinted or darker counts as content.
            if (c.r != c.g || c.g != c.b || c.r < 108)
                return ::testing::AssertionFailure() << "content at " << x << ", " << y << ": " << c;
            *number_seen = true;
        }
    return ::testing::AssertionSuccess();
}

// A page that is ink to its bottom, numbered: the number keeps a band of its
// own above the bottom margin that holds nothing but the paper and the
// number, on paper and in the window alike, and the ink ends where the band
// begins, at the same share of the sheet in both.
TEST_F(ComposeTest, PageNumbersNeverOverlapInk) {
    // Black is neutral but below 108, so any ink inside the band fails the band check.
    constexpr Rgba kInk{0, 0, 0, 255};
    // 1500 units tall at a page width of 1000: taller than the content area, so it fills it to the bottom.
    show_single_source(1000, 1500, kInk);
    for (const uint32_t mode : {KESTRO_PAGE_NUMBER_BOTTOM_RIGHT, KESTRO_PAGE_NUMBER_BOTTOM_CENTER}) {
        // Right and centre numbers, each at two margins, one printed and one exported.
        for (const auto &[margin, for_print] : {std::pair{0.08f, 1}, std::pair{0.12f, 0}}) {
            SCOPED_TRACE("mode " + std::to_string(mode) + ", margin " + std::to_string(margin) +
                         (for_print ? ", printed" : ", exported"));
            OutputJob job(app, 1, margin, int32_t(mode), for_print);
            Sheet sheet(job, 0);
            ASSERT_EQ(sheet.status, KESTRO_STATUS_OK);
            const BandRows band = band_rows(mode, sheet.width(), sheet.height(), margin);
            bool number_seen = false;
            EXPECT_TRUE(band_holds_only_the_number([&](int x, int y) { return sheet.at(float(x), float(y)); },
                                                   band, 0, int(sheet.page.width), &number_seen));
            EXPECT_TRUE(number_seen);
            const float mid_x = sheet.width() / 2;
            // The row just above the band is still ink, so the content really reaches the band.
            ASSERT_EQ(sheet.at(mid_x, float(band.top - 1)), kInk) << "the ink reaches the band";
            const uint32_t paper_ink_end = band.top;

            // The window's sheet, laid out by the same band at its own size.
            app->workspace.page_numbers = int32_t(mode);
            app->workspace.margin = margin;
            SDL_Surface *frame = render_frame();
            ASSERT_NE(frame, nullptr);
            // Rebuilds the preview pane for a 1440 x 900 window: the divider's share of the width
            // less 3, and the height less the toolbar and the status bar.
            const kestro_sheets_pane pane =
                kestro_sheets_pane_geometry_paper(1440.0f * app->view.divider_ratio - 3.0f, 900.0f - APP_TOOLBAR_HEIGHT - APP_STATUS_BAR_HEIGHT,
                                                  app->view.preview_scale, 1, app->workspace.preview_scroll, app->workspace.paper);
            const float sheet_top = kestro_sheets_pane_sheet_y(pane, 0);
            // Band rows are computed at the on-screen sheet size, then shifted down by the sheet's
            // truncated top.
            BandRows shown = band_rows(mode, pane.sheet_width, pane.sheet_height, margin);
            shown = {shown.top + uint32_t(sheet_top), shown.end + uint32_t(sheet_top)};
            EXPECT_TRUE(band_holds_only_the_number([&](int x, int y) { return pixel_of(frame, x, y); }, shown,
                                                   int(pane.sheet_x), int(pane.sheet_x + pane.sheet_width),
                                                   &number_seen));
            EXPECT_TRUE(number_seen);
            const int shown_mid_x = int(pane.sheet_x + pane.sheet_width / 2);
            // Walks up from the band's top to the nearest black pixel, but no higher than the
            // sheet's top. The row after it is where the ink ends on screen.
            int shown_ink_end = int(shown.top);
            while (shown_ink_end > int(sheet_top) && pixel_of(frame, shown_mid_x, shown_ink_end - 1) != kInk)
                --shown_ink_end;
            SDL_DestroySurface(frame);
            // Heights are compared as shares of each sheet. The tolerance is two screen pixels.
            EXPECT_NEAR((float(shown_ink_end) - sheet_top) / pane.sheet_height,
                        float(paper_ink_end) / sheet.height(), 2.0f / pane.sheet_height)
                << "the ink ends at the same share of the sheet in the window and on paper";
        }
    }

    // Without numbers the content keeps the whole area: the ink goes on to the bottom margin.
    OutputJob plain(app, 1, 0.08f, KESTRO_PAGE_NUMBER_HIDDEN, 1);
    Sheet sheet(plain, 0);
    ASSERT_EQ(sheet.status, KESTRO_STATUS_OK);
    // 92% of the height is the bottom margin line, and the row just above it is still ink.
    EXPECT_EQ(sheet.at(sheet.width() / 2, std::floor(sheet.height() * 0.92f) - 1), kInk);
}

// Sheet 0 needs only the first source, so deleting the second fails only sheet 1.
TEST_F(ComposeTest, MissingOrChangedSourceFailsTheSheetThatNeedsIt) {
    add_source(667, 900, kColours[0]);
    const std::string second = add_source(667, 900, kColours[1]);
    build_layout(app);
    expect_one_slice_per_source();
    OutputJob job(app, 1);

    std::filesystem::remove(second);
    {
        Sheet sheet(job, 0);
        EXPECT_EQ(sheet.status, KESTRO_STATUS_OK);
    }
    {
        Sheet sheet(job, 1);
        EXPECT_EQ(sheet.status, KESTRO_STATUS_CORRUPT_IMAGE);
        // A failed acquire still hands out a bitmap, which the Sheet destructor releases.
        EXPECT_NE(sheet.page.rgb, nullptr) << "the bitmap stays for release to free";
    }
    EXPECT_EQ(job.stats.pages, 1u) << "only finished sheets count";

    // A file replaced by a shorter image would send the slice's rows past its end.
    write_solid_png(second, 667, 300, kColours[1]);
    {
        Sheet sheet(job, 1);
        EXPECT_EQ(sheet.status, KESTRO_STATUS_CORRUPT_IMAGE);
    }

    const std::string destination = dir + "/out.pdf";
    // Seeded with 9s so the check below shows a failed export resets the count to zero.
    app_pdf_stats stats{9, 9, 9};
    // The export fails on the same missing rows, and no partial file may remain at the
    // destination.
    EXPECT_EQ(app_export_pdf(app, destination.c_str(), 1, 0, 0, 0.08f, &stats), KESTRO_STATUS_CORRUPT_IMAGE);
    EXPECT_FALSE(std::filesystem::exists(destination));
    EXPECT_EQ(stats.pages, 0u);
}

TEST_F(ComposeTest, APageAcrossTwoImagesIsOneSheetWithTheGapBetweenThem) {
    // 1000 + 16 + 1000 units: the first page [0, 1414) ends 398 rows into the second image.
    add_source(1000, 1000, kColours[0]);
    add_source(1000, 1000, kColours[2]);
    build_layout(app);
    ASSERT_EQ(app->workspace.layout.page_count, 2u);
    ASSERT_EQ(app->workspace.layout.slice_count, 3u);

    OutputJob job(app, 1);
    EXPECT_EQ(app_export_sheet_count(&job.request), 2u) << "one sheet a page";
    Sheet sheet(job, 0);
    ASSERT_EQ(sheet.status, KESTRO_STATUS_OK);
    const float mx = 0.08f * sheet.width(), my = 0.08f * sheet.height();
    const float column_width = sheet.width() - 2 * mx;
    // A page is 1414 units tall at a width of 1000. That is also about the content height in
    // units, so the scale comes out near 1.
    const float unit = column_width / 1000.0f;  // one layout unit, or one source row, at the column's width
    const float scale = std::min(1.0f, (sheet.height() - 2 * my) / ((1000 + 16 + 398) * unit));
    const float first_end = my + 1000 * unit * scale, second_top = first_end + 16 * unit * scale;
    ASSERT_GT(second_top - first_end, 6.0f) << "a gap wide enough to look into";
    const float mid_x = sheet.width() / 2;
    EXPECT_EQ(sheet.at(mid_x, (my + first_end) / 2), kColours[0]);
    EXPECT_EQ(sheet.at(mid_x, first_end - 2), kColours[0]);
    EXPECT_EQ(sheet.at(mid_x, (first_end + second_top) / 2), kWhite) << "the images' gap, as the page has it";
    EXPECT_EQ(sheet.at(mid_x, second_top + 2), kColours[2]);
    // Row 390 of the second image is inside the page. Row 402 is past the break at 398 and is
    // white.
    EXPECT_EQ(sheet.at(mid_x, second_top + 390 * unit * scale), kColours[2]);
    EXPECT_EQ(sheet.at(mid_x, second_top + 402 * unit * scale), kWhite) << "the page ends at its break";

    Sheet next(job, 1);
    ASSERT_EQ(next.status, KESTRO_STATUS_OK);
    // The first whole row below the top margin, plus one.
    EXPECT_EQ(next.at(next.width() / 2, std::ceil(0.08f * next.height()) + 1), kColours[2])
        << "the second page starts the next sheet at the top";
}

// 700 + 900 = 1600 shown rows, more than one page of 1414, so page 0 takes both slices.
TEST_F(ComposeTest, APageAcrossAJoinFillsOneSlotWithoutAGap) {
    // Two screens of 667 x 1000 joined: the first shows its rows [0, 700), the
    // second continues with [100, 1000). The first page crosses the join.
    add_source(667, 1000, kColours[0]);
    add_source(667, 1000, kColours[2]);
    ASSERT_EQ(kestro_document_set_shown_rows(app->workspace.document, 0, 0, 700, false), KESTRO_STATUS_OK);
    ASSERT_EQ(kestro_document_set_shown_rows(app->workspace.document, 1, 100, 1000, true), KESTRO_STATUS_OK);
    build_layout(app);
    ASSERT_EQ(app->workspace.layout.page_count, 2u);
    ASSERT_EQ(app->workspace.layout.pages[0].slice_count, 2u);

    OutputJob job(app, 1);
    EXPECT_EQ(app_export_sheet_count(&job.request), 2u) << "one sheet a page, the join notwithstanding";
    Sheet sheet(job, 0);
    ASSERT_EQ(sheet.status, KESTRO_STATUS_OK);
    const float mx = 0.08f * sheet.width(), my = 0.08f * sheet.height();
    const float column_width = sheet.width() - 2 * mx;
    const kestro_slice *slices = app->workspace.layout.slices;
    const float first_height = float(slices[0].source_rows) * column_width / 667.0f;
    const float unit_height = first_height + float(slices[1].source_rows) * column_width / 667.0f;
    const float scale = std::min(1.0f, (sheet.height() - 2 * my) / unit_height);
    const float mid_x = sheet.width() / 2;
    // Every row from the unit's top to its bottom is the first screen, then the second: no white row between.
    const uint32_t join = uint32_t(my + first_height * scale);
    // From the first whole row of the unit to one row before its scaled bottom.
    for (uint32_t y = uint32_t(std::ceil(my)); y + 1 < uint32_t(my + unit_height * scale); ++y) {
        const Rgba colour = sheet.at(mid_x, float(y));
        // The row the join falls in may go either way; it is never white.
        if (y + 1 >= join && y <= join + 1)
            ASSERT_TRUE(colour == kColours[0] || colour == kColours[2]) << "row " << y;
        else
            ASSERT_EQ(colour, y < join ? kColours[0] : kColours[2]) << "row " << y;
    }
}

}  // namespace
