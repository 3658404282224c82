// Where a slot's slice is drawn inside its sheet column: heights follow each
// source's own width, a column too tall shrinks as a whole and is centred.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "window.h"

namespace {

// An application record holding only what the placement reads: the layout's
// slices and the pixel widths of the tile sets.
struct GridFixture : ::testing::Test {
    std::unique_ptr<App> app = std::make_unique<App>();
    std::vector<app_tile_set> sets;
    std::vector<kestro_slice> slices;

    void use(std::vector<uint32_t> widths, std::vector<uint32_t> rows_of_slices) {
        for (uint32_t width : widths)
            sets.push_back(app_tile_set{nullptr, nullptr, 0, width, 1, 0, {}});
        for (uint32_t rows : rows_of_slices)
            slices.push_back(kestro_slice{slices.size() % sets.size(), 0, rows, 0, 1});
        app->workspace.tile_sets = sets.data();
        app->workspace.tile_set_count = sets.size();
        app->workspace.layout.slices = slices.data();
        app->workspace.layout.slice_count = slices.size();
    }
};

using GridDestination = GridFixture;

TEST_F(GridDestination, ColumnsStackAtTheirWidthAndShrinkAsAWhole) {
    // Sources 1000 and 500 pixels wide take turns: slice i comes from source i % 2.
    use({1000, 500}, {2500, 1250, 500, 100, 250, 2000, 10, 10, 10, 10});
    const float shrink = 1000.0f / 2200.0f;
    const struct {
        const char *name;
        size_t sheet, columns, slot;
        SDL_FRect expected;
    } cases[] = {
        // Column width 400 and content height 1000: slices 0 and 1 are 1000 high each, so the pair
        // is drawn at half size, one under the other, and centred in the column.
        {"shrunk pair, top", 0, 2, 0, {110.0f, 20.0f, 200.0f, 500.0f}},
        {"shrunk pair, below", 0, 2, 1, {110.0f, 520.0f, 200.0f, 500.0f}},
        // Slices 2 and 3: 200 and 80 high, full width from the top of the content area.
        {"short column, top", 0, 2, 2, {10.0f, 20.0f, 400.0f, 200.0f}},
        {"short column, below", 0, 2, 3, {10.0f, 220.0f, 400.0f, 80.0f}},
        // Three columns: slices 0, 1 and 2 are 1000, 1000 and 200 high, shrunk by 1000 / 2200.
        {"three rows shrunk",
         0,
         3,
         2,
         {10.0f + (400.0f - 400.0f * shrink) * 0.5f, 2000.0f * shrink + 20.0f, 400.0f * shrink,
          200.0f * shrink}},
        // The second sheet of three columns holds slice 9 alone.
        {"last sheet, lone slice", 1, 3, 0, {10.0f, 20.0f, 400.0f, 8.0f}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SDL_FRect rect{1, 1, 1, 1};
        ASSERT_TRUE(app_grid_destination(app.get(), c.sheet, c.columns, c.slot, &rect, 10.0f, 20.0f, 400.0f,
                                         1000.0f));
        EXPECT_FLOAT_EQ(rect.x, c.expected.x);
        EXPECT_FLOAT_EQ(rect.y, c.expected.y);
        EXPECT_FLOAT_EQ(rect.w, c.expected.w);
        EXPECT_FLOAT_EQ(rect.h, c.expected.h);
    }
}

TEST_F(GridDestination, SlotsWithoutASliceAreRefused) {
    use({1000}, {100, 100, 100});
    SDL_FRect rect{1, 1, 1, 1};
    EXPECT_FALSE(app_grid_destination(app.get(), 0, 2, 3, &rect, 0, 0, 400, 1000)) << "index 3 of 3 slices";
    EXPECT_EQ(rect.w, 0.0f);
    EXPECT_FALSE(app_grid_destination(app.get(), SIZE_MAX, 3, 0, &rect, 0, 0, 400, 1000))
        << "index overflows";
    EXPECT_FALSE(app_grid_destination(nullptr, 0, 1, 0, &rect, 0, 0, 400, 1000));
    app->workspace.layout.slices = nullptr;
    EXPECT_FALSE(app_grid_destination(app.get(), 0, 1, 0, &rect, 0, 0, 400, 1000)) << "no slice list";
}

}  // namespace

TEST_F(GridDestination, JoinedSlicesFillOneSlotStackedWithoutAGap) {
    // Slices 0 and 1 are one unit: 1000 rows of the 1000-wide source, then 250
    // of the 500-wide one; slice 2 stands alone.
    use({1000, 500}, {1000, 250, 400});
    slices[1].continues_unit = true;
    const struct {
        size_t sheet, columns, slot;
        SDL_FRect expected;
    } cases[] = {
        {0, 1, 0, {10, 20, 400, 600}},   // 400 + 200 at a column 400 wide
        {1, 1, 0, {10, 20, 400, 160}},   // the unit after it takes the next sheet
        {0, 2, 1, {10, 620, 400, 160}},  // or the slot below it
    };
    for (const auto &c : cases) {
        SDL_FRect rect;
        ASSERT_TRUE(app_grid_destination(app.get(), c.sheet, c.columns, c.slot, &rect, 10.0f, 20.0f, 400.0f,
                                         10000.0f))
            << c.sheet << "/" << c.columns << "/" << c.slot;
        EXPECT_FLOAT_EQ(rect.y, c.expected.y) << c.sheet << "/" << c.columns << "/" << c.slot;
        EXPECT_FLOAT_EQ(rect.h, c.expected.h) << c.sheet << "/" << c.columns << "/" << c.slot;
        EXPECT_FLOAT_EQ(rect.w, c.expected.w);
    }
    SDL_FRect rect;
    EXPECT_FALSE(app_grid_destination(app.get(), 2, 1, 0, &rect, 0, 0, 400, 10000))
        << "two units, two sheets";
    EXPECT_FALSE(app_grid_destination(app.get(), 0, 2, 2, &rect, 0, 0, 400, 10000)) << "two units, two slots";

    // Inside the unit's rectangle the slices follow each other: no gap, no overlap.
    const SDL_FRect unit{10, 20, 400, 600};
    SDL_FRect top, bottom;
    ASSERT_TRUE(app_grid_slice_part(app.get(), 0, 0, unit, &top));
    ASSERT_TRUE(app_grid_slice_part(app.get(), 0, 1, unit, &bottom));
    EXPECT_FLOAT_EQ(top.y, 20.0f);
    EXPECT_FLOAT_EQ(top.h, 400.0f);
    EXPECT_FLOAT_EQ(bottom.y, top.y + top.h);
    EXPECT_FLOAT_EQ(bottom.h, 200.0f);
    EXPECT_FLOAT_EQ(bottom.x, 10.0f);
    EXPECT_FLOAT_EQ(bottom.w, 400.0f);
    EXPECT_FALSE(app_grid_slice_part(app.get(), 0, 3, unit, &rect)) << "past the last slice";
}

TEST_F(GridDestination, APageFillsOneSlotWithItsGapsScaledLikeItsSlices) {
    // A page as the layout cuts it: 1000 rows of the 1000-wide source, 16 blank
    // units, then 250 rows of the 500-wide one (500 units); a joined screen of
    // 100 rows of the first source follows straight below.
    use({1000, 500}, {1000, 250, 100});
    slices[0].y = 0, slices[0].height = 1000;
    slices[1].y = 1016, slices[1].height = 500;
    slices[2].source = 0, slices[2].y = 1516, slices[2].height = 100;
    slices[1].continues_unit = slices[2].continues_unit = true;
    const struct {
        const char *what;
        float content_height;
        SDL_FRect unit;
        SDL_FRect parts[3];
    } cases[] = {
        // At a column 400 wide: 400, a gap of 6.4, 200 and 40.
        {"room to spare",
         10000.0f,
         {10, 20, 400, 646.4f},
         {{10, 20, 400, 400}, {10, 426.4f, 400, 200}, {10, 626.4f, 400, 40}}},
        // Half the room: the unit shrinks as a whole, its gap with it.
        {"shrunk by half",
         323.2f,
         {110, 20, 200, 323.2f},
         {{110, 20, 200, 200}, {110, 223.2f, 200, 100}, {110, 323.2f, 200, 20}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SDL_FRect unit;
        ASSERT_TRUE(app_grid_destination(app.get(), 0, 1, 0, &unit, 10.0f, 20.0f, 400.0f, c.content_height));
        EXPECT_FLOAT_EQ(unit.x, c.unit.x);
        EXPECT_FLOAT_EQ(unit.y, c.unit.y);
        EXPECT_FLOAT_EQ(unit.w, c.unit.w);
        EXPECT_NEAR(unit.h, c.unit.h, 1e-3f);
        for (size_t i = 0; i < 3; ++i) {
            SDL_FRect part;
            ASSERT_TRUE(app_grid_slice_part(app.get(), 0, i, unit, &part)) << "slice " << i;
            EXPECT_FLOAT_EQ(part.x, c.parts[i].x) << "slice " << i;
            EXPECT_NEAR(part.y, c.parts[i].y, 1e-3f) << "slice " << i;
            EXPECT_FLOAT_EQ(part.w, c.parts[i].w) << "slice " << i;
            EXPECT_NEAR(part.h, c.parts[i].h, 1e-3f) << "slice " << i;
        }
    }
    SDL_FRect rect;
    EXPECT_FALSE(app_grid_destination(app.get(), 1, 1, 0, &rect, 0, 0, 400, 10000)) << "one page, one sheet";
}
