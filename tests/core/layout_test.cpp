/*
 * Checks the kestro page layout API: how A4 options are derived, how kestro_layout_build picks
 * page breaks from source boundaries, hints and profile seams, how each page is cut into slices of
 * source rows, how shown rows and crops are handled, how slices group into slots and sheets, and a
 * few small geometry helpers. test_document and built_layout turn plain source specs into a
 * document and a layout, and release both when they go out of scope. build_literally redoes the
 * break choice and the slicing by brute force. expect_matches_literal compares that result field
 * by field with the real build, over random documents and over hints placed at the edges of the
 * search window. expect_layout_invariants adds rules every successful build keeps: pages tile the
 * stack, page heights stay in range, and each source's rows are shown in order to the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "kestro.h"

// Found by argument lookup from inside GoogleTest, so they live beside the record.
static bool operator==(const kestro_slice &a, const kestro_slice &b) {
    // Compares the five placement fields only; continues_unit is left out, so slices that differ
    // only there still compare equal.
    return a.source == b.source && a.source_y == b.source_y && a.source_rows == b.source_rows && a.y == b.y &&
           a.height == b.height;
}

// Lets GoogleTest print a slice in failure messages as source, first row + row count, offset on
// the page and height in layout units.
static std::ostream &operator<<(std::ostream &out, const kestro_slice &s) {
    return out << "{source " << s.source << ", rows " << s.source_y << "+" << s.source_rows << ", y " << s.y
               << ", height " << s.height << "}";
}

namespace {

// One split hint on a source: row in source pixels, kind as the document's split hint kind
// (literal_break treats 2 as manual and indexes its weights by kind), and a strength that the
// tests keep within [0, 1].
struct hint_spec {
    uint32_t row;
    uint32_t kind;
    float strength;
};

// Plain description of one screenshot: pixel size, hints added in the listed order, and an
// optional cut profile of one byte per source row.
struct source_spec {
    uint32_t width;
    uint32_t height;
    std::vector<hint_spec> hints;
    std::vector<uint8_t> profile = {};  // none when empty
};

// Owns a document made from a list of sources.
struct test_document {
    // Null until kestro_document_create fills it; the destructor hands it to
    // kestro_document_destroy.
    kestro_document *document = nullptr;

    // Adds the sources in order, so source index j matches spec index j. Every call is checked
    // with EXPECT, so a failing step is recorded and the rest of the document is still built.
    explicit test_document(const std::vector<source_spec> &sources) {
        EXPECT_EQ(kestro_document_create(&document), KESTRO_STATUS_OK);
        for (size_t j = 0; j < sources.size(); ++j) {
            // Each source gets a distinct path made from its index; the string lives to the end of
            // the iteration, past the add_source call that reads info.
            const std::string path = "/shots/" + std::to_string(j) + ".png";
            const kestro_source_info info{path.c_str(), sources[j].width, sources[j].height};
            EXPECT_EQ(kestro_document_add_source(document, &info, nullptr), KESTRO_STATUS_OK);
            // Hints are added in stored order, which the tie tests rely on: among equal candidates
            // the one visited first stays.
            for (const hint_spec &h : sources[j].hints)
                EXPECT_EQ(kestro_document_add_split_hint(document, j, h.row, h.kind, h.strength),
                          KESTRO_STATUS_OK);
            // An empty profile means the source gets no cut profile, so the seam finder has
            // nothing to scan for it.
            if (sources[j].profile.empty()) continue;
            // The bytes are copied into a malloc buffer that is passed to the document; this
            // helper keeps no pointer to it.
            auto *profile = static_cast<uint8_t *>(std::malloc(sources[j].profile.size()));
            std::copy(sources[j].profile.begin(), sources[j].profile.end(), profile);
            EXPECT_EQ(kestro_document_set_cut_profile(document, j, profile, sources[j].profile.size()),
                      KESTRO_STATUS_OK);
        }
    }
    // Copies are deleted so the document is destroyed exactly once.
    ~test_document() { kestro_document_destroy(document); }
    test_document(const test_document &) = delete;
    test_document &operator=(const test_document &) = delete;
};

// Builds a layout from specs with A4 options for page_width. The document exists only during the
// constructor, so everything read later comes from the layout alone.
struct built_layout {
    kestro_status status;
    // Value-initialised so its pointers and counts start at zero; the destructor destroys it
    // whether or not the build succeeded.
    kestro_layout layout{};
    explicit built_layout(const std::vector<source_spec> &sources, uint32_t page_width = 1000) {
        test_document doc(sources);
        kestro_layout_options options;
        kestro_layout_options_a4(&options, page_width);
        // The status is stored rather than asserted, so tests can also examine failing builds.
        status = kestro_layout_build(doc.document, &options, &layout);
    }
    ~built_layout() { kestro_layout_destroy(&layout); }
    built_layout(const built_layout &) = delete;
    built_layout &operator=(const built_layout &) = delete;

    // Page end positions in layout units, start + height for each page; a single 1000 x 3000
    // source gives {1414, 3000}.
    std::vector<uint64_t> breaks() const {
        std::vector<uint64_t> ends;
        for (size_t i = 0; i < layout.page_count; ++i)
            ends.push_back(layout.pages[i].start + layout.pages[i].height);
        return ends;
    }
};

// Copies one page's slices, which lie next to each other from first_slice for slice_count entries.
std::vector<kestro_slice> slices_of_page(const kestro_layout &layout, size_t page) {
    const kestro_page &p = layout.pages[page];
    return std::vector<kestro_slice>(layout.slices + p.first_slice,
                                     layout.slices + p.first_slice + p.slice_count);
}

// For 1000 units the expected page height is 1.414 times the width. The minimum, maximum and
// radius are 80 %, 120 % and 15 % of that height rounded down (1131.2, 1696.8, 212.1), and the gap
// is the width over 60 (16.67).
TEST(LayoutOptions, A4ForAThousandUnits) {
    kestro_layout_options options;
    kestro_layout_options_a4(&options, 1000);
    EXPECT_EQ(options.page_width, 1000u);
    EXPECT_EQ(options.page_height, 1414u);
    EXPECT_EQ(options.min_page_height, 1131u);
    EXPECT_EQ(options.max_page_height, 1696u);
    EXPECT_EQ(options.search_radius, 212u);
    EXPECT_EQ(options.source_gap, 16u);
    // A null options pointer must simply be accepted.
    kestro_layout_options_a4(nullptr, 1000);
}

// The height saturates at UINT32_MAX instead of wrapping, and the other values follow from the
// saturated height: 80 % of 4294967295 is exactly 3435973836, and 15 % is 644245094.25.
TEST(LayoutOptions, HugeWidthsStayWithinThirtyTwoBits) {
    kestro_layout_options options;
    kestro_layout_options_a4(&options, UINT32_MAX);
    EXPECT_EQ(options.page_height, UINT32_MAX);
    EXPECT_EQ(options.min_page_height, 3435973836u);
    EXPECT_EQ(options.max_page_height, UINT32_MAX) << "120 % of the capped height must not wrap";
    EXPECT_EQ(options.search_radius, 644245094u);
    EXPECT_EQ(options.source_gap, UINT32_MAX / 60);
}

// A 1000-wide source uses one layout unit per row. Heights up to the 1696 maximum stay on one
// page. At 1697 a break is needed and is taken at the ideal 1414, since nothing else is offered.
// At 3111 the remainder after the first page is 1697, again over the maximum, so a second break
// falls at 2828 and the last page holds 283.
TEST(LayoutBuild, SingleSourcePageCounts) {
    const struct {
        uint32_t height;
        std::vector<uint64_t> breaks;
    } cases[] = {
        {1414, {1414}},
        {1696, {1696}},
        {1697, {1414, 1697}},
        {3000, {1414, 3000}},
        {1414 + 1697, {1414, 2828, 3111}},
    };
    for (const auto &c : cases) {
        built_layout built({{1000, c.height, {}}});
        ASSERT_EQ(built.status, KESTRO_STATUS_OK) << c.height;
        EXPECT_EQ(built.layout.total_height, c.height);
        EXPECT_EQ(built.breaks(), c.breaks) << "1000 x " << c.height;
    }
}

// The single slice shows rows 0 to 1414 of source 0 from the top of the page, one unit a row.
TEST(LayoutBuild, OnePageSourceIsOneWholeSlice) {
    built_layout built({{1000, 1414, {}}});
    ASSERT_EQ(built.status, KESTRO_STATUS_OK);
    ASSERT_EQ(built.layout.page_count, 1u);
    EXPECT_EQ(built.layout.pages[0].start, 0u);
    EXPECT_EQ(slices_of_page(built.layout, 0), (std::vector<kestro_slice>{{0, 0, 1414, 0, 1414}}));
}

// The window is 1414 ± 212, that is [1202, 1626]. The seam at 1500 costs 86 / 1414 − 0.8 × 0.42 ≈
// −0.28, below the ideal cut's zero, so it ends the first page.
TEST(LayoutBuild, SeamInsideTheWindowMovesTheBreak) {
    built_layout built({{1000, 3000, {{1500, KESTRO_SPLIT_HINT_SEAM, 0.8f}}}});
    ASSERT_EQ(built.status, KESTRO_STATUS_OK);
    EXPECT_EQ(built.breaks(), (std::vector<uint64_t>{1500, 3000}));
    EXPECT_EQ(slices_of_page(built.layout, 1), (std::vector<kestro_slice>{{0, 1500, 1500, 0, 1500}}));
}

// Two 1000-row sources and the 16-unit gap make 2016 units. Their boundary at 1000 lies below the
// window start 1202, so the page breaks at 1414. Source 1 starts at 1016 on page 0 and shows 398
// rows there; its other 602 rows go on page 1.
TEST(LayoutBuild, BoundaryOutsideTheWindowIsIgnored) {
    built_layout built({{1000, 1000, {}}, {1000, 1000, {}}});
    ASSERT_EQ(built.status, KESTRO_STATUS_OK);
    EXPECT_EQ(built.layout.total_height, 2016u);
    EXPECT_EQ(built.breaks(), (std::vector<uint64_t>{1414, 2016}));
    EXPECT_EQ(slices_of_page(built.layout, 0),
              (std::vector<kestro_slice>{{0, 0, 1000, 0, 1000}, {1, 0, 398, 1016, 398}}));
    EXPECT_EQ(slices_of_page(built.layout, 1), (std::vector<kestro_slice>{{1, 398, 602, 0, 602}}));
    EXPECT_EQ(built.layout.slice_count, 3u);
}

// The boundary at 1300 lies inside the window. Ending there costs 114 / 1414 − 0.6 ≈ −0.52, while
// ending after the gap at 1316 costs 98 / 1414 − 0.58 ≈ −0.51, so the end of the upper source
// wins.
TEST(LayoutBuild, BoundaryInsideTheWindowTakesTheEndOfTheUpperSource) {
    built_layout built({{1000, 1300, {}}, {1000, 1300, {}}});
    ASSERT_EQ(built.status, KESTRO_STATUS_OK);
    EXPECT_EQ(built.breaks(), (std::vector<uint64_t>{1300, 2616}));
    EXPECT_EQ(slices_of_page(built.layout, 1), (std::vector<kestro_slice>{{1, 0, 1300, 16, 1300}}))
        << "the gap becomes blank space at the top of the next page";
}

TEST(LayoutBuild, NarrowSourceScalesUpAndPlacesItsHintByUnits) {
    // The 500 x 100 source is 200 units high from 1216; its hint at row 50 sits 100 units down.
    built_layout built(
        {{1000, 1200, {}}, {500, 100, {{50, KESTRO_SPLIT_HINT_MANUAL, 1.0f}}}, {1000, 1000, {}}});
    // The total is 1200 + 16 + 200 + 16 + 1000 = 2432 units. The manual hint lies at 1216 + (200 ×
    // 50 + 50) / 100 = 1316, within the longest page, so it ends page 0. Each 50-row half of the
    // narrow source is drawn 100 units high.
    ASSERT_EQ(built.status, KESTRO_STATUS_OK);
    EXPECT_EQ(built.layout.total_height, 2432u);
    EXPECT_EQ(built.breaks(), (std::vector<uint64_t>{1316, 2432}));
    EXPECT_EQ(slices_of_page(built.layout, 0),
              (std::vector<kestro_slice>{{0, 0, 1200, 0, 1200}, {1, 0, 50, 1216, 100}}));
    EXPECT_EQ(slices_of_page(built.layout, 1),
              (std::vector<kestro_slice>{{1, 50, 50, 0, 100}, {2, 0, 1000, 116, 1000}}));
}

// A break the user places ends its page wherever it lies: a short page is
// theirs to make, and a page longer than the maximum before it gets an
// automatic break inside it.
TEST(LayoutBuild, ManualBreaksAreHonouredWhereverTheyLie) {
    // Makes full-strength manual hints on the given source rows, in the given order.
    const auto manual = [](std::initializer_list<uint32_t> rows) {
        std::vector<hint_spec> hints;
        for (uint32_t row : rows)
            hints.push_back({row, KESTRO_SPLIT_HINT_MANUAL, 1.0f});
        return hints;
    };
    // Each case lists every page end. A manual hint within the maximum of the current page start
    // ends the page even when that page is shorter than the minimum. At 1697 the first page would
    // be too long, so the ideal 1414 comes first and 1697 ends the second page. Hints stored out
    // of order still give breaks in stack order, because each page takes the nearest hint after
    // its start.
    const struct {
        const char *what;
        std::vector<source_spec> sources;
        std::vector<uint64_t> breaks;
    } cases[] = {
        {"far above the shortest page", {{1000, 3000, manual({1000})}}, {1000, 2414, 3000}},
        {"on the second row", {{1000, 3000, manual({1})}}, {1, 1415, 3000}},
        {"just above the shortest page", {{1000, 3000, manual({1130})}}, {1130, 2544, 3000}},
        {"at the shortest page", {{1000, 3000, manual({1131})}}, {1131, 2545, 3000}},
        {"just below the longest page", {{1000, 3000, manual({1697})}}, {1414, 1697, 3000}},
        {"on the last row", {{1000, 3000, manual({2999})}}, {1414, 2999, 3000}},
        {"three, stored out of order", {{1000, 3000, manual({1150, 1600, 1450})}}, {1150, 1450, 1600, 3000}},
        // The end of the first image at 1300 is outside the window after 200, [1402, 1826].
        {"above a boundary", {{1000, 1300, manual({200})}, {1000, 1300, {}}}, {200, 1614, 2616}},
        // 800 pixels wide: 1.25 units a row; row 1 lands 1 unit into the second image, and
        // wins over the end of the first one.
        {"on the second row of an enlarged image",
         {{1000, 1300, {}}, {800, 1000, manual({1})}},
         {1317, 2566}},
        // 700 pixels wide: about 1.43 units a row, so row 1000 lands at 1429.
        {"in an enlarged image", {{700, 3000, manual({1000})}}, {1429, 2843, 4286}},
    };
    for (const auto &c : cases) {
        built_layout built(c.sources);
        ASSERT_EQ(built.status, KESTRO_STATUS_OK) << c.what;
        EXPECT_EQ(built.breaks(), c.breaks) << c.what;
    }
    // The page above a break on a row ends with the row above it, and the next page starts with that row.
    const struct {
        const char *what;
        source_spec source;
        uint32_t row;
    } rows[] = {
        {"a row a unit", {1000, 3000, manual({1000})}, 1000},
        {"the second row", {1000, 3000, manual({1})}, 1},
        {"1.25 units a row", {800, 3000, manual({1})}, 1},
        {"1.43 units a row", {700, 3000, manual({1000})}, 1000},
        {"ten units a row", {100, 300, manual({7})}, 7},
    };
    // Rows take 4286 / 3000 units each in the 700-wide case, so row 1000 lies at 1429. In the 100
    // x 300 case rows take ten units and row 7 lies at 70. Either way the split in source pixels
    // must fall exactly between the hinted row and the row above it.
    for (const auto &c : rows) {
        built_layout built({c.source});
        ASSERT_EQ(built.status, KESTRO_STATUS_OK) << c.what;
        ASSERT_GE(built.layout.page_count, 2u) << c.what;
        // Page 0 starts at slice 0, so its last slice has index slice_count − 1.
        const kestro_slice &above = built.layout.slices[built.layout.pages[0].slice_count - 1];
        EXPECT_EQ(above.source_y + above.source_rows, c.row) << c.what;
        EXPECT_EQ(built.layout.slices[built.layout.pages[1].first_slice].source_y, c.row) << c.what;
    }
}

// An image a pixel or two wide is a thousand or five hundred layout rows a
// row: a page that holds part of one row only shows that row, and the
// images around it are laid out as ever.
TEST(LayoutBuild, ImagesAPixelOrTwoWideAreLaidOut) {
    // At page width 1000 a one-pixel-wide source scales to 1000 units a row, and a two-pixel-wide
    // one to 500.
    kestro_layout_options a4;
    kestro_layout_options_a4(&a4, 1000);
    kestro_layout_options short_pages = a4;  // pages shorter than a row of a one-pixel-wide image
    // Keeps the A4 proportions of 80 %, 120 % and 15 % around a 700-unit page, so one 1000-unit
    // row cannot fit on a single page.
    short_pages.page_height = 700;
    short_pages.min_page_height = 560;
    short_pages.max_page_height = 840;
    short_pages.search_radius = 105;
    const struct {
        const char *what;
        std::vector<source_spec> sources;
        kestro_layout_options options;
    } cases[] = {
        {"one pixel wide after another image", {{1000, 1000, {}}, {1, 3, {}}}, a4},
        {"two pixels wide after another image", {{1000, 1000, {}}, {2, 5, {}}}, a4},
        {"one pixel wide between two images", {{1000, 700, {}}, {1, 2, {}}, {1000, 900, {}}}, a4},
        {"one pixel wide, one row", {{1000, 1000, {}}, {1, 1, {}}, {1000, 1000, {}}}, a4},
        {"one pixel wide on short pages", {{1000, 300, {}}, {1, 4, {}}}, short_pages},
        {"one pixel wide with a break on a row", {{1000, 1000, {}}, {1, 4, {{2, 2, 1.0f}}}}, a4},
        // The last layout rows of its last row start no row inside it: the profile ends above them.
        {"one pixel wide with a cut profile", {{1000, 1000, {}}, {1, 3, {}, {255, 255, 255}}}, a4},
    };
    // Builds with each case's own options, since built_layout would always use A4.
    for (const auto &c : cases) {
        test_document doc(c.sources);
        kestro_layout layout{};
        ASSERT_EQ(kestro_layout_build(doc.document, &c.options, &layout), KESTRO_STATUS_OK) << c.what;
        // Every row of every image is shown, in order; a row is shown again only on a page inside it.
        std::vector<uint64_t> next_row(c.sources.size(), 0);
        for (size_t s = 0; s < layout.slice_count; ++s) {
            const kestro_slice &slice = layout.slices[s];
            EXPECT_GE(slice.source_rows, 1u) << c.what << ": slice " << s;
            // A slice may repeat the single row just shown, which happens when a page starts
            // inside that row.
            const bool inside_a_row = slice.source_rows == 1 && slice.source_y + 1 == next_row[slice.source];
            EXPECT_TRUE(slice.source_y == next_row[slice.source] || inside_a_row)
                << c.what << ": slice " << s << " skips rows of image " << slice.source;
            // Widened to 64 bits before adding, so the end row cannot wrap.
            next_row[slice.source] = uint64_t{slice.source_y} + slice.source_rows;
        }
        // After all slices, each image must have been shown down to its last row.
        for (size_t j = 0; j < c.sources.size(); ++j)
            EXPECT_EQ(next_row[j], c.sources[j].height)
                << c.what << ": image " << j << " not shown to its end";
        // Destroyed by hand, because no wrapper owns this layout.
        kestro_layout_destroy(&layout);
    }
}

// A named document and the end expected for its first page.
struct first_break_case {
    const char *what;
    std::vector<source_spec> sources;
    uint64_t first_break;
};

// Checks only the first break, where every candidate competes from page start 0.
void expect_first_breaks(const std::vector<first_break_case> &cases) {
    for (const auto &c : cases) {
        built_layout built(c.sources);
        ASSERT_EQ(built.status, KESTRO_STATUS_OK) << c.what;
        EXPECT_EQ(built.breaks().front(), c.first_break) << c.what;
    }
}

// Costs here are the distance to 1414 divided by 1414, minus the strength times the kind weight
// (0.42 for a seam, 0.52 for a suggested hint). The seam at 1420 costs about −0.416 and the
// suggested hint at 1500 about −0.459. A zero-strength seam costs +0.004, worse than the ideal's
// 0. The boundary at 1600 costs about −0.468, against −0.437 for the end of its gap and −0.42 for
// the seam at 1414. A manual hint within the maximum is taken outright.
TEST(LayoutBuild, CandidatesRankAsTheirWeightsSay) {
    expect_first_breaks({
        {"seam outside the window is ignored", {{1000, 3000, {{1650, KESTRO_SPLIT_HINT_SEAM, 1.0f}}}}, 1414},
        {"suggested hint outweighs a nearer seam",
         {{1000, 3000, {{1420, KESTRO_SPLIT_HINT_SEAM, 1.0f}, {1500, KESTRO_SPLIT_HINT_SUGGESTED, 1.0f}}}},
         1500},
        {"zero-strength seam loses to the ideal cut",
         {{1000, 3000, {{1420, KESTRO_SPLIT_HINT_SEAM, 0.0f}}}},
         1414},
        {"boundary beats a seam at the ideal row",
         {{1000, 1600, {{1414, KESTRO_SPLIT_HINT_SEAM, 1.0f}}}, {1000, 1600, {}}},
         1600},
        {"manual hint beats a boundary",
         {{1000, 1600, {{1200, KESTRO_SPLIT_HINT_MANUAL, 1.0f}}}, {1000, 1600, {}}},
         1200},
        {"the first of three manual hints",
         {{1000, 3000, {{1150, 2, 1.0f}, {1600, 2, 1.0f}, {1450, 2, 1.0f}}}},
         1150},
    });
}

// Two seams 14 units either side of 1414 with equal strength both cost 14 / 1414 − 0.336. A later
// candidate replaces the best only when it is cheaper or strictly nearer, so the hint stored first
// stays. In the last case both hints are manual, so literal_break takes the one nearest after the
// page start, 1404, before weighing any cost.
TEST(LayoutBuild, EqualCostAndDistanceKeepTheFirstVisited) {
    expect_first_breaks({
        {"earlier stored hint, below", {{1000, 3000, {{1428, 0, 0.8f}, {1400, 0, 0.8f}}}}, 1428},
        {"earlier stored hint, above", {{1000, 3000, {{1400, 0, 0.8f}, {1428, 0, 0.8f}}}}, 1400},
        // Source 0's hint at 1404 and source 1's at 1421 + 3 = 1424 are both 10 from 1414.
        {"lower source index", {{1000, 1405, {{1404, 2, 1.0f}}}, {1000, 1000, {{3, 2, 1.0f}}}}, 1404},
    });
}

// Each inconsistent option set is refused, as are a document without sources and every null
// argument.
TEST(LayoutBuild, RefusesMissingArgumentsAndInconsistentOptions) {
    test_document doc({{1000, 3000, {}}});
    test_document empty({});
    kestro_layout_options a4;
    kestro_layout_options_a4(&a4, 1000);
    // Returns a copy of the A4 options with one field changed by the given lambda.
    auto with = [&](auto change) {
        kestro_layout_options options = a4;
        change(options);
        return options;
    };
    const struct {
        const char *what;
        kestro_layout_options options;
    } inconsistent[] = {
        {"page width 0", with([](auto &o) { o.page_width = 0; })},
        {"page height 0", with([](auto &o) { o.page_height = 0; })},
        {"minimum 0", with([](auto &o) { o.min_page_height = 0; })},
        {"minimum above the height", with([](auto &o) { o.min_page_height = 1415; })},
        {"maximum below the height", with([](auto &o) { o.max_page_height = 1413; })},
    };
    kestro_layout layout{};
    for (const auto &c : inconsistent) {
        // Set to a nonzero value first, so the check below proves that a refused build resets the
        // out layout.
        layout.total_height = 99;
        EXPECT_EQ(kestro_layout_build(doc.document, &c.options, &layout), KESTRO_STATUS_INVALID_ARGUMENT)
            << c.what;
        EXPECT_EQ(layout.total_height, 0u) << c.what << ": the out layout is left empty";
    }
    // A document without sources has nothing to lay out and is refused.
    EXPECT_EQ(kestro_layout_build(empty.document, &a4, &layout), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_layout_build(nullptr, &a4, &layout), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_layout_build(doc.document, nullptr, &layout), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_layout_build(doc.document, &a4, nullptr), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(layout.pages, nullptr);
}

// A one-pixel-wide source is scaled by the page width, 1000 units a row. 4294968 rows become
// 4294968000 units, just above UINT32_MAX = 4294967295. A failed build leaves the layout fully
// zeroed.
TEST(LayoutBuild, OversizedMeasuresAreTooLarge) {
    const struct {
        const char *what;
        std::vector<source_spec> sources;
    } cases[] = {
        {"a source scaled above 32 bits", {{1, UINT32_MAX, {}}}},
        {"a later source scaled just above 32 bits", {{1000, 10, {}}, {1, 4294968, {}}}},
    };
    for (const auto &c : cases) {
        built_layout built(c.sources);
        EXPECT_EQ(built.status, KESTRO_STATUS_TOO_LARGE) << c.what;
        EXPECT_EQ(built.layout.pages, nullptr) << c.what;
        EXPECT_EQ(built.layout.slices, nullptr) << c.what;
        EXPECT_EQ(built.layout.page_count, 0u) << c.what;
        EXPECT_EQ(built.layout.total_height, 0u) << c.what;
    }
}

// Sources are only added with both sizes positive, but the document's records are plain
// data a caller can change afterwards.
TEST(LayoutBuild, SourcesEditedToAZeroSizeAreRefused) {
    // Width 0 is refused as an invalid argument. Height 0 makes the scaled height 0, which is
    // refused as TOO_LARGE, the same status build_literally returns for a zero scaled height.
    const struct {
        const char *what;
        uint32_t width, height;
        kestro_status expected;
    } cases[] = {
        {"width 0", 0, 3000, KESTRO_STATUS_INVALID_ARGUMENT},
        {"height 0", 1000, 0, KESTRO_STATUS_TOO_LARGE},
    };
    for (const auto &c : cases) {
        test_document doc({{1000, 2000, {}}, {1000, 3000, {}}});
        // Writes straight into the document's source records, bypassing add_source and the
        // positive sizes it requires.
        doc.document->sources[1].width = c.width;
        doc.document->sources[1].height = c.height;
        kestro_layout_options a4;
        kestro_layout_options_a4(&a4, 1000);
        kestro_layout layout{};
        EXPECT_EQ(kestro_layout_build(doc.document, &a4, &layout), c.expected) << c.what;
        EXPECT_EQ(layout.pages, nullptr) << c.what;
        EXPECT_EQ(layout.total_height, 0u) << c.what;
    }
}

// The built_layout destructor calls destroy again on the zeroed layout, so destroying an already
// destroyed layout must do no harm.
TEST(LayoutBuild, DestroyZeroesEverythingAndAcceptsNull) {
    built_layout built({{1000, 5000, {}}});
    ASSERT_EQ(built.status, KESTRO_STATUS_OK);
    kestro_layout_destroy(&built.layout);
    EXPECT_EQ(built.layout.pages, nullptr);
    EXPECT_EQ(built.layout.slices, nullptr);
    EXPECT_EQ(built.layout.page_count, 0u);
    EXPECT_EQ(built.layout.slice_count, 0u);
    EXPECT_EQ(built.layout.total_height, 0u);
    kestro_layout_destroy(nullptr);
}

// Covers only the null checks of kestro_build_slices; the placement is {top 0, height 100}, the
// same field order build_literally fills.
TEST(LayoutBuildSlices, RefusesMissingArguments) {
    test_document doc({{1000, 100, {}}});
    const kestro_source_placement placement{0, 100};
    kestro_layout layout{};
    EXPECT_EQ(kestro_build_slices(nullptr, &placement, &layout), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_build_slices(doc.document, nullptr, &layout), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_build_slices(doc.document, &placement, nullptr), KESTRO_STATUS_INVALID_ARGUMENT);
}

// The break choice and the slicing transcribed step by step, visiting every
// source and every hint for every page: the build must agree with it exactly.
struct literal_layout {
    // Set to TOO_LARGE when a scaled height or a slice cannot be formed; pages and slices then
    // stay empty.
    kestro_status status = KESTRO_STATUS_OK;
    uint64_t total = 0;
    // Pages and slices use the library's own records, so they can be compared field by field.
    std::vector<kestro_page> pages;
    std::vector<kestro_slice> slices;
};

// Where a hint on `row` of source j lies in the stack.
uint64_t literal_hint_position(const kestro_document &doc, const std::vector<kestro_source_placement> &placed,
                               size_t j, uint64_t row) {
    // Rounds the scaled height × row / rows to the nearest unit, halves up. For a 500 x 100 source
    // at 1216 scaled to 200 units, row 50 gives 1216 + 10050 / 100 = 1316.
    const uint64_t H = doc.sources[j].height;
    return placed[j].top + (placed[j].height * row + H / 2) / H;
}

// The row a break d units into source j starts the next page with: the first
// row whose hint lies at d or below where rows take a unit or more, else the
// row the unit begins in.
uint64_t literal_row_at(const kestro_document &doc, const std::vector<kestro_source_placement> &placed,
                        size_t j, uint64_t d) {
    // When rows take less than a unit each (E < H), the row is d × H / E rounded down. A 3000-wide
    // source of 6000 rows scales to 2000 units, so d = 1000 gives row 3000.
    const uint64_t E = placed[j].height, H = doc.sources[j].height;
    if (E < H) return d * H / E;
    // The rows' hints lie in increasing order: the first at d or below, by bisection.
    uint64_t lo = 0, hi = H;
    // Keeps rows below lo lying before d and rows from hi on lying at d or later, until lo equals
    // hi. At ten units a row, d = 70 gives row 7 and d = 71 gives row 8, so a break inside a row
    // starts the next page with the row after it.
    while (lo < hi) {
        const uint64_t mid = lo + (hi - lo) / 2;
        if (literal_hint_position(doc, placed, j, mid) - placed[j].top < d)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Ends the page that starts at p. A manual hint close enough is taken first, then the stack's end
// if the rest fits. Otherwise the cheapest candidate in the window around the ideal end wins, and
// the ideal itself is the fallback.
uint64_t literal_break(const kestro_document &doc, const std::vector<kestro_source_placement> &placed,
                       const std::vector<std::vector<uint8_t>> &profiles, const kestro_layout_options &o,
                       uint64_t p, uint64_t total) {
    // The nearest manual hint below p ends the page if it lies within the longest page.
    uint64_t manual = UINT64_MAX;
    for (size_t j = 0; j < doc.source_count; ++j)
        for (size_t k = 0; k < doc.sources[j].split_hint_count; ++k) {
            const kestro_split_hint &h = doc.sources[j].split_hints[k];
            // Only manual hints strictly inside the source count; hints on row 0, or on rows at or
            // past the height, are skipped.
            if (h.kind != 2 || h.row == 0 || h.row >= doc.sources[j].height) continue;
            const uint64_t I = literal_hint_position(doc, placed, j, h.row);
            // The hint must lie strictly after p, so a hint that ended the previous page is not
            // taken again.
            if (I > p) manual = std::min(manual, I);
        }
    // With no manual hint, manual stays UINT64_MAX, and manual − p then far exceeds the maximum,
    // so the check falls through.
    if (manual - p <= o.max_page_height && manual <= total) return manual;
    // A remainder that fits in the longest page becomes the last page, however short it is.
    if (total - p <= o.max_page_height) return total;
    // lo and hi bound where the page may end, both clamped to the stack's end.
    const uint64_t lo = std::min<uint64_t>(p + o.min_page_height, total);
    const uint64_t hi = std::min<uint64_t>(p + o.max_page_height, total);
    // The ideal end, p + page_height, held within [lo, hi].
    const uint64_t m = std::clamp<uint64_t>(p + o.page_height, lo, hi);
    // The window is m ± search_radius clamped to [lo, hi]; the comparisons keep m − radius from
    // going below zero and m + radius from wrapping.
    const uint64_t ws = m <= o.search_radius ? lo : std::max<uint64_t>(m - o.search_radius, lo);
    const uint64_t we = m + o.search_radius < m ? hi : std::min<uint64_t>(m + o.search_radius, hi);
    const double T = o.page_height;
    auto dist = [](uint64_t a, uint64_t b) { return a > b ? a - b : b - a; };
    // The ideal cut starts as best with cost 0, so a candidate must cost less than zero to replace
    // it.
    uint64_t best = m;
    double best_cost = 0.0;
    // A cheaper candidate wins; at equal cost only one strictly nearer to m wins. Ties therefore
    // keep the first offered, in this order: source by source, its boundary, the end of its gap,
    // its hints in stored order, then its seam.
    auto offer = [&](uint64_t row, double cost) {
        if (cost < best_cost || (cost == best_cost && dist(row, m) < dist(best, m))) {
            best = row;
            best_cost = cost;
        }
    };
    // Bonus weights indexed by hint kind: 0.42, 0.52 and 1.0. The profile seam uses the first.
    const double weights[] = {0.42, 0.52, 1.0};
    for (size_t j = 0; j < doc.source_count; ++j) {
        const uint64_t D = placed[j].top, E = placed[j].height, H = doc.sources[j].height;
        // Only a source with another after it has a boundary; the last source ends at the stack's
        // end.
        if (j + 1 < doc.source_count) {
            const uint64_t r = D + E;
            // The boundary must lie in the window for either candidate to be offered; the boundary
            // itself and the end of the gap are then each offered only inside [lo, hi].
            if (ws <= r && r <= we) {
                if (lo <= r && r <= hi) offer(r, static_cast<double>(dist(r, m)) / T - 0.6);
                const uint64_t next = r + o.source_gap;
                if (lo <= next && next <= hi) offer(next, static_cast<double>(dist(next, m)) / T - 0.58);
            }
        }
        for (size_t k = 0; k < doc.sources[j].split_hint_count; ++k) {
            const kestro_split_hint &h = doc.sources[j].split_hints[k];
            // Uses the same rounding as literal_hint_position.
            const uint64_t I = D + (E * h.row + H / 2) / H;
            // Manual hints count anywhere in [lo, hi]; the other kinds count only inside the
            // window.
            const bool counts = h.kind == 2 ? (lo <= I && I <= hi) : (ws <= I && I <= we);
            if (counts) offer(I, static_cast<double>(dist(I, m)) / T - h.strength * weights[h.kind]);
        }
        // The seam finder on the profile: of the breaks in the window inside the source (none at its
        // first row) whose strength, the profile value of the row below less the distance penalty,
        // reaches the threshold, the one with the highest profile value, then the nearest to the
        // ideal, then the first; offered as a seam hint of its strength.
        const std::vector<uint8_t> &profile = profiles[j];
        // A seam_quality of −1 means no seam has been found yet.
        uint64_t seam = 0;
        int seam_quality = -1;
        double seam_strength = 0.0;
        // Scans each layout unit of the window that lies strictly inside the source, and nothing
        // at all when there is no profile.
        for (uint64_t I = std::max(ws, D + 1); I <= std::min(we, D + E - 1) && !profile.empty(); ++I) {
            // The profile is read at the row the next page would start with; rows 0 and H give no
            // seam.
            const uint64_t r = literal_row_at(doc, placed, j, I - D);
            if (r == 0 || r >= H) continue;
            // The penalty grows linearly to 0.16 at the window's edge, and is 0 when the radius is
            // 0.
            const double penalty = o.search_radius == 0 ? 0.0 : 0.16 * double(dist(I, m)) / o.search_radius;
            const double strength = profile[r] / 255.0 - penalty;
            // With the 0.52 threshold at the ideal row, 133 / 255 ≈ 0.522 passes and 132 / 255 ≈
            // 0.518 fails.
            if (strength < 0.52) continue;
            // Prefers the highest profile value, then the row nearer to m, then the one found
            // first.
            if (profile[r] > seam_quality || (profile[r] == seam_quality && dist(I, m) < dist(seam, m))) {
                seam = I;
                seam_quality = profile[r];
                seam_strength = strength;
            }
        }
        // The winning row competes like a seam hint: a value of 255 at the ideal row costs 0 −
        // 0.42.
        if (seam_quality >= 0)
            offer(seam, static_cast<double>(dist(seam, m)) / T - seam_strength * weights[0]);
    }
    return best;
}

// Places each source, cuts the stack into pages with literal_break, then slices each page source
// by source.
literal_layout build_literally(const kestro_document &doc, const std::vector<std::vector<uint8_t>> &profiles,
                               const kestro_layout_options &o) {
    literal_layout out;
    // Returned whole whenever a size check fails, so no partial pages or slices are returned.
    literal_layout too_large;
    too_large.status = KESTRO_STATUS_TOO_LARGE;
    std::vector<kestro_source_placement> placed(doc.source_count);
    uint64_t y = 0;
    for (size_t j = 0; j < doc.source_count; ++j) {
        const uint64_t W = doc.sources[j].width, H = doc.sources[j].height;
        // The scaled height rounds up: 500 x 100 at page width 1000 gives 200, and 700 x 3000
        // gives 4286 (4285.7 rounded up).
        const uint64_t E = (uint64_t{o.page_width} * H + W - 1) / W;
        // A zero height, or a height past 32 bits, cannot be stored in a placement and makes the
        // build too large.
        if (E == 0 || E > UINT32_MAX) return too_large;
        placed[j] = {y, static_cast<uint32_t>(E)};
        y += E;
        // The gap comes only between sources, never after the last one.
        if (j + 1 < doc.source_count) y += o.source_gap;
    }
    out.total = y;
    // Pages are cut one after another from the end of the previous page until the stack's end.
    for (uint64_t p = 0; p < out.total;) {
        const uint64_t e = literal_break(doc, placed, profiles, o, p, out.total);
        // first_slice and slice_count are filled in by the slicing pass below.
        out.pages.push_back({p, static_cast<uint32_t>(e - p), 0, 0});
        p = e;
    }
    for (kestro_page &page : out.pages) {
        page.first_slice = out.slices.size();
        const uint64_t end = page.start + page.height;
        for (size_t j = 0; j < doc.source_count; ++j) {
            const uint64_t D = placed[j].top, E = placed[j].height, H = doc.sources[j].height;
            // [a, b) is the part of source j's placement on this page; a source outside the page
            // gives no slice.
            const uint64_t a = std::max(page.start, D), b = std::min(end, D + E);
            if (a >= b) continue;
            uint64_t r0 = literal_row_at(doc, placed, j, a - D);
            // r1 is H when the source ends on this page, otherwise the row the next page starts
            // with.
            uint64_t r1 = D + E > end ? literal_row_at(doc, placed, j, b - D) : H;
            // On a page inside one row, r0 and r1 meet. Stepping r0 back shows the row the page
            // lies in, so r0 = r1 = 3 becomes rows [2, 3).
            if (r1 <= r0 && r0 > 0) r1 = r0--;  // a page inside one row shows that row
            // A slice with no rows left makes the whole build too large.
            if (r1 <= r0) return too_large;
            // The slice's y is its offset within the page, and its height is the number of units
            // it covers.
            out.slices.push_back({j, static_cast<uint32_t>(r0), static_cast<uint32_t>(r1 - r0),
                                  static_cast<uint32_t>(a - page.start), static_cast<uint32_t>(b - a)});
        }
        page.slice_count = out.slices.size() - page.first_slice;
    }
    return out;
}

source_spec random_source(std::mt19937_64 &rng) {
    std::uniform_int_distribution<int> pick(0, 99);
    source_spec s;
    // Mostly screenshot-like widths, some narrow ones that scale up (and may leave slivers).
    s.width = pick(rng) < 85 ? std::uniform_int_distribution<uint32_t>(600, 3000)(rng)
                             : std::uniform_int_distribution<uint32_t>(40, 599)(rng);
    // A fifth of the sources are short, down to a single row; the rest have up to 30000 rows.
    s.height = pick(rng) < 20 ? std::uniform_int_distribution<uint32_t>(1, 400)(rng)
                              : std::uniform_int_distribution<uint32_t>(2, 30000)(rng);
    // A one-row source has no row strictly inside it that could take a hint.
    if (s.height < 2) return s;
    // One source in ten gets 300 hints, to exercise the hint scan; the others get 0 to 11.
    const int hint_count = pick(rng) < 10 ? 300 : pick(rng) % 12;
    std::uniform_int_distribution<uint32_t> row(1, s.height - 1);
    for (int k = 0; k < hint_count; ++k) {
        const uint32_t kind = static_cast<uint32_t>(pick(rng) % 3);
        float strength = std::uniform_real_distribution<float>(0.0f, 1.0f)(rng);
        // One strength in ten is forced to exactly 0 or exactly 1.
        if (pick(rng) < 10) strength = pick(rng) < 50 ? 0.0f : 1.0f;
        const uint32_t at = (k > 0 && pick(rng) < 10) ? s.hints.back().row : row(rng);  // same-row duplicates
        s.hints.push_back({at, kind, strength});
    }
    // A third with a profile: blank and inked runs, and values either side of the threshold.
    if (pick(rng) < 33) {
        // Values on either side of 0.52 × 255 = 132.6, plus blank, inked and extreme bytes.
        constexpr uint8_t values[] = {0, 46, 131, 132, 133, 134, 200, 209, 240, 254, 255};
        std::uniform_int_distribution<size_t> value(0, std::size(values) - 1);
        s.profile.resize(s.height);
        // Fills the profile in runs of 1 to 40 rows, each mostly one value with a fifth of its
        // rows drawn again.
        for (uint32_t y = 0; y < s.height;) {
            const uint32_t run = std::uniform_int_distribution<uint32_t>(1, 40)(rng);
            const uint8_t v = values[value(rng)];
            for (uint32_t k = 0; k < run && y < s.height; ++k, ++y)
                s.profile[y] = pick(rng) < 80 ? v : values[value(rng)];
        }
    }
    return s;
}

// Half the time A4 at width 1000. Otherwise random values that pass the option checks the build
// applies: minimum in [1, height], maximum in [height, 3 × height], and a radius up to the height,
// 0 included.
kestro_layout_options random_options(std::mt19937_64 &rng) {
    kestro_layout_options o;
    if (std::uniform_int_distribution<int>(0, 1)(rng) == 0) {
        kestro_layout_options_a4(&o, 1000);
        return o;
    }
    o.page_width = std::uniform_int_distribution<uint32_t>(200, 3000)(rng);
    o.page_height = std::uniform_int_distribution<uint32_t>(300, 5000)(rng);
    o.min_page_height = std::uniform_int_distribution<uint32_t>(1, o.page_height)(rng);
    o.max_page_height = std::uniform_int_distribution<uint32_t>(o.page_height, 3 * o.page_height)(rng);
    o.search_radius = std::uniform_int_distribution<uint32_t>(0, o.page_height)(rng);
    o.source_gap = std::uniform_int_distribution<uint32_t>(0, 100)(rng);
    return o;
}

// Whether a manual hint of a document stacked without joins lies at layout row `row`.
bool manual_break_at(const kestro_document &doc, const kestro_layout_options &o, uint64_t row) {
    // Recomputes placements from the sizes and the gap alone, ignoring shown rows and crops, and
    // reports whether any manual hint lands exactly on row.
    uint64_t top = 0;
    for (size_t j = 0; j < doc.source_count; ++j) {
        const uint64_t W = doc.sources[j].width, H = doc.sources[j].height;
        const uint64_t E = (uint64_t{o.page_width} * H + W - 1) / W;
        for (size_t k = 0; k < doc.sources[j].split_hint_count; ++k) {
            const kestro_split_hint &h = doc.sources[j].split_hints[k];
            if (h.kind == 2 && h.row > 0 && h.row < H && top + (E * h.row + H / 2) / H == row) return true;
        }
        top += E + o.source_gap;
    }
    return false;
}

// Pages must tile [0, total) in order. Each page but the last must lie within [min, max] unless a
// manual hint ends it, and the last may be short but not over the maximum. Slices must be
// contiguous per page, lie inside their page, and show each source's rows in order down to its
// last row.
void expect_layout_invariants(const kestro_layout &layout, const kestro_document &doc,
                              const kestro_layout_options &o, const std::string &where) {
    ASSERT_GT(layout.page_count, 0u) << where;
    uint64_t at = 0;
    std::vector<uint64_t> next_row(doc.source_count, 0);
    size_t next_slice = 0;
    for (size_t i = 0; i < layout.page_count; ++i) {
        const kestro_page &page = layout.pages[i];
        ASSERT_EQ(page.start, at) << where << ": page " << i << " does not start where the previous ended";
        if (i + 1 < layout.page_count) {
            // A manual break may end a page short of the minimum, so the minimum is waived there.
            if (!manual_break_at(doc, o, page.start + page.height)) {
                EXPECT_GE(page.height, o.min_page_height) << where << ": page " << i;
            }
            EXPECT_LE(page.height, o.max_page_height) << where << ": page " << i;
        } else {
            EXPECT_LE(page.height, o.max_page_height) << where << ": last page";
        }
        ASSERT_EQ(page.first_slice, next_slice) << where << ": page " << i;
        for (size_t s = page.first_slice; s < page.first_slice + page.slice_count; ++s) {
            const kestro_slice &slice = layout.slices[s];
            EXPECT_GT(slice.height, 0u) << where;
            EXPECT_LE(uint64_t{slice.y} + slice.height, page.height)
                << where << ": slice " << s << " leaves its page";
            ASSERT_LT(slice.source, doc.source_count) << where;
            // A page inside one row of a source shows that row again.
            const bool inside_a_row = slice.source_rows == 1 && slice.source_y + 1 == next_row[slice.source];
            EXPECT_TRUE(slice.source_y == next_row[slice.source] || inside_a_row)
                << where << ": slice " << s << " skips or repeats rows of source " << slice.source;
            next_row[slice.source] = uint64_t{slice.source_y} + slice.source_rows;
        }
        next_slice += page.slice_count;
        at += page.height;
    }
    EXPECT_EQ(at, layout.total_height) << where << ": pages must end at the stack's end";
    EXPECT_EQ(next_slice, layout.slice_count) << where;
    for (size_t j = 0; j < doc.source_count; ++j)
        EXPECT_EQ(next_row[j], doc.sources[j].height)
            << where << ": source " << j << " not covered to its end";
}

// Builds the document both ways; true when the layout was built (and checked).
bool expect_matches_literal(const std::vector<source_spec> &sources, const kestro_layout_options &options,
                            const std::string &where) {
    // The literal build reads the same document and takes its profiles from the specs.
    test_document doc(sources);
    kestro_layout layout{};
    const kestro_status status = kestro_layout_build(doc.document, &options, &layout);
    std::vector<std::vector<uint8_t>> profiles;
    for (const source_spec &s : sources)
        profiles.push_back(s.profile);
    const literal_layout expected = build_literally(*doc.document, profiles, options);
    // The statuses must agree; when either build fails, the library's layout must hold no pages.
    EXPECT_EQ(status, expected.status) << where;
    if (status != KESTRO_STATUS_OK || expected.status != KESTRO_STATUS_OK) {
        EXPECT_EQ(layout.pages, nullptr) << where;
        kestro_layout_destroy(&layout);
        return false;
    }
    expect_layout_invariants(layout, *doc.document, options, where);
    EXPECT_EQ(layout.total_height, expected.total) << where;
    EXPECT_EQ(layout.page_count, expected.pages.size()) << where;
    // Page heights follow from the starts and from the total checked above, so only starts and
    // slice counts are compared.
    for (size_t i = 0; i < std::min(layout.page_count, expected.pages.size()); ++i) {
        EXPECT_EQ(layout.pages[i].start, expected.pages[i].start) << where << ": page " << i;
        EXPECT_EQ(layout.pages[i].slice_count, expected.pages[i].slice_count) << where << ": page " << i;
    }
    EXPECT_EQ(layout.slice_count, expected.slices.size()) << where;
    for (size_t s = 0; s < std::min(layout.slice_count, expected.slices.size()); ++s)
        EXPECT_EQ(layout.slices[s], expected.slices[s]) << where << ": slice " << s;
    kestro_layout_destroy(&layout);
    return true;
}

// The fixed seed makes failures reproducible, and the loop stops at the first failing document.
// More than 300 of the 400 documents must build for the comparison to cover enough ground.
TEST(LayoutBuildProperty, RandomDocumentsTileAndMatchTheLiteralBuild) {
    std::mt19937_64 rng(20240611);
    int built = 0;
    constexpr int kDocuments = 400;
    for (int n = 0; n < kDocuments; ++n) {
        std::vector<source_spec> sources;
        const int count = std::uniform_int_distribution<int>(1, 9)(rng);
        for (int j = 0; j < count; ++j)
            sources.push_back(random_source(rng));
        if (expect_matches_literal(sources, random_options(rng), "document " + std::to_string(n))) ++built;
        if (HasFailure()) return;
    }
    EXPECT_GT(built, kDocuments * 3 / 4) << "too few random documents built to say much";
}

// Tells whether value lies within 2 of any mark; written without mark − 2, so marks below 2 cannot
// wrap.
bool near_any(uint64_t value, std::initializer_list<uint64_t> marks) {
    for (uint64_t mark : marks)
        if (value + 2 >= mark && value <= mark + 2) return true;
    return false;
}

// For A4, and for a radius of 1000 whose window is clipped to exactly [lo, hi], places hints and
// source ends within 2 units of lo, hi and the window edges; both builds must agree on each.
TEST(LayoutBuildProperty, HintsAndSourceEndsAtTheEdgesOfTheWindow) {
    kestro_layout_options a4;
    kestro_layout_options_a4(&a4, 1000);
    kestro_layout_options wide = a4;  // a radius so large that the window is the whole allowed range
    wide.search_radius = 1000;
    for (const kestro_layout_options &options : {a4, wide}) {
        const uint64_t lo = options.min_page_height, hi = options.max_page_height;
        // Window start for the first page, p = 0: 1414 − 212 = 1202 for A4.
        const uint64_t ws = std::max<uint64_t>(
            options.page_height - std::min(options.search_radius, options.page_height), lo);
        const uint64_t we = std::min<uint64_t>(uint64_t{options.page_height} + options.search_radius, hi);
        for (uint32_t width : {300u, 700u, 999u, 1000u, 1001u, 1170u, 2000u, 3000u}) {
            const uint32_t height = 3 * width;
            // Scaled height of a source three times its width tall, about 3000 units. Row
            // positions are rounded as the layout rounds them, and only rows landing near an edge
            // are built, once for each kind.
            const uint64_t units = (uint64_t{1000} * height + width - 1) / width;
            for (uint32_t row = 1; row < height; ++row) {
                const uint64_t position = (units * row + height / 2) / height;
                if (!near_any(position, {lo, hi, ws, we})) continue;
                for (uint32_t kind = 0; kind <= 2; ++kind)
                    expect_matches_literal({{width, height, {{row, kind, 1.0f}}}}, options,
                                           "width " + std::to_string(width) + ", row " + std::to_string(row) +
                                               ", kind " + std::to_string(kind));
            }
        }
        // Wide sources (a third of a unit per row) ending, or starting, at the edges of the
        // range, with manual hints on their last and first rows.
        for (uint64_t end = lo - 2; end <= hi + 2; ++end) {
            if (!near_any(end, {lo, hi, ws, we}) && !near_any(end + options.source_gap, {lo, hi, ws, we}))
                continue;
            const auto height = static_cast<uint32_t>(3 * end);
            const std::string where = "upper source ending at " + std::to_string(end);
            const hint_spec manual_last{height - 1, KESTRO_SPLIT_HINT_MANUAL, 1.0f};
            const hint_spec manual_first{1, KESTRO_SPLIT_HINT_MANUAL, 1.0f};
            expect_matches_literal({{3000, height, {}}, {3000, 6000, {}}}, options, where);
            expect_matches_literal({{3000, height, {manual_last}}, {3000, 6000, {}}}, options,
                                   where + ", last row");
            expect_matches_literal({{3000, height, {}}, {3000, 6000, {manual_first}}}, options,
                                   where + ", next source's first row");
        }
        if (HasFailure()) return;
    }
}

// The expected sizes agree with A4's 210 x 297 mm at each dpi rounded to nearest: at 96 dpi that
// is 793.7 and 1122.5, so 794 and 1123. 0 dpi gives 0.
TEST(PageGeometry, A4PixelSizes) {
    const struct {
        uint32_t dpi;
        uint64_t width, height;
    } cases[] = {{300, 2480, 3508}, {72, 595, 842}, {96, 794, 1123}, {150, 1240, 1754}, {0, 0, 0}};
    for (const auto &c : cases) {
        EXPECT_EQ(kestro_a4_width_px(c.dpi), c.width) << c.dpi << " dpi";
        EXPECT_EQ(kestro_a4_height_px(c.dpi), c.height) << c.dpi << " dpi";
    }
}

// The result is the smaller of the two axes' values, capped by the maximum and never below 1. An
// empty, negative or NaN rectangle gives the maximum.
TEST(PageGeometry, SliceEffectiveDpi) {
    const struct {
        uint32_t width, rows, max_dpi;
        float dest_width, dest_height;
        uint32_t expected;
    } cases[] = {
        {1000, 1414, 300, 2480.0f, 3508.0f, 120},  // the smaller of 120.97 and 120.92
        {1000, 1414, 300, 500.0f, 707.0f, 300},    // capped
        {1000, 1414, 0, 2480.0f, 3508.0f, 1},      // a maximum of 0 counts as 1
        {1000, 1414, 300, 0.0f, 3508.0f, 300},     // no rectangle
        {1000, 1414, 300, 2480.0f, -1.0f, 300},   {1000, 1414, 300, std::nanf(""), 100.0f, 300},
        {1, 1, 300, 2480.0f, 3508.0f, 1},  // at least 1
    };
    for (const auto &c : cases)
        EXPECT_EQ(kestro_slice_effective_dpi(c.width, c.rows, c.max_dpi, c.dest_width, c.dest_height),
                  c.expected)
            << c.width << " x " << c.rows << " into " << c.dest_width << " x " << c.dest_height;
}

// The expected values agree with the largest listed value held within 72 and 300, and with 72 for
// a missing or empty list. A first argument of 1 gives 300 whatever the list holds.
TEST(PageGeometry, PdfPageDpi) {
    const uint32_t low[] = {40, 60};
    const uint32_t mid[] = {96, 150};
    const uint32_t high[] = {450};
    EXPECT_EQ(kestro_pdf_page_dpi(0, low, 2), 72u);
    EXPECT_EQ(kestro_pdf_page_dpi(0, mid, 2), 150u);
    EXPECT_EQ(kestro_pdf_page_dpi(0, high, 1), 300u);
    EXPECT_EQ(kestro_pdf_page_dpi(0, nullptr, 3), 72u);
    EXPECT_EQ(kestro_pdf_page_dpi(0, mid, 0), 72u);
    EXPECT_EQ(kestro_pdf_page_dpi(1, low, 2), 300u) << "printing is always 300";
    EXPECT_EQ(kestro_pdf_page_dpi(1, nullptr, 0), 300u);
}

// The start rounds down and the end rounds up, then the end is clipped to limit: 10.5 + 2.2 covers
// [10, 13), and 99.5 + 5 is cut to [99, 100). A failing span sets both outputs to 0.
TEST(PageGeometry, PixelSpanQuantize) {
    const float nan = std::nanf("");
    const struct {
        uint32_t limit;
        float start, length;
        bool ok;
        uint32_t out_start, out_length;
    } cases[] = {
        {100, 10.5f, 2.2f, true, 10, 3},
        {100, 99.5f, 5.0f, true, 99, 1},
        {100, 100.0f, 1.0f, false, 0, 0},
        {100, 10.0f, 2.0f, true, 10, 2},  // whole pixels stay whole
        {100, 0.0f, 1e-3f, true, 0, 1},   // never empty
        {100, 1e8f, 1.0f, false, 0, 0},
        {100000000, 1e8f - 8.0f, 1e-9f, false, 0, 0},  // the length vanishes against the start
        {100, -0.5f, 2.0f, false, 0, 0},
        {100, 10.0f, 0.0f, false, 0, 0},
        {100, 10.0f, -1.0f, false, 0, 0},
        {0, 0.0f, 1.0f, false, 0, 0},
        {100, nan, 1.0f, false, 0, 0},
        {100, 10.0f, nan, false, 0, 0},
        {100, 10.0f, INFINITY, true, 10, 90},
    };
    for (const auto &c : cases) {
        uint32_t start = 77, length = 77;
        EXPECT_EQ(kestro_pixel_span_quantize(c.limit, &start, &length, c.start, c.length), c.ok)
            << c.start << " + " << c.length << " within " << c.limit;
        EXPECT_EQ(start, c.out_start) << c.start << " + " << c.length;
        EXPECT_EQ(length, c.out_length) << c.start << " + " << c.length;
    }
    // A null pointer for either output makes the call fail.
    uint32_t start = 0;
    EXPECT_FALSE(kestro_pixel_span_quantize(100, &start, nullptr, 1.0f, 1.0f));
    EXPECT_FALSE(kestro_pixel_span_quantize(100, nullptr, &start, 1.0f, 1.0f));
}

}  // namespace

namespace {

// Two screens of 1000 x 2000 joined as an overlap merge leaves them: the first
// shows rows [0, 1500), the second continues with rows [500, 2000).
struct joined_screens {
    test_document doc;
    // Takes the second screen's hints first, then the first screen's. The first screen is not
    // joined; the second is marked as joining it.
    explicit joined_screens(const std::vector<hint_spec> &second_hints,
                            const std::vector<hint_spec> &first_hints)
        : doc({{1000, 2000, first_hints}, {1000, 2000, second_hints}}) {
        EXPECT_EQ(kestro_document_set_shown_rows(doc.document, 0, 0, 1500, false), KESTRO_STATUS_OK);
        EXPECT_EQ(kestro_document_set_shown_rows(doc.document, 1, 500, 2000, true), KESTRO_STATUS_OK);
    }
};

}  // namespace

// The 1500 + 1500 shown rows stack without a gap, 3000 units in all. The break stays at the ideal
// 1414, and page 1 finishes rows 1414 to 1500 of the first screen before the second screen's rows
// from 500 on, at y 86.
TEST(LayoutShownRows, JoinedScreensStackTheirShownRowsWithoutAGap) {
    joined_screens screens({}, {});
    kestro_layout_options a4;
    kestro_layout_options_a4(&a4, 1000);
    kestro_layout layout{};
    ASSERT_EQ(kestro_layout_build(screens.doc.document, &a4, &layout), KESTRO_STATUS_OK);
    EXPECT_EQ(layout.total_height, 3000u);
    ASSERT_EQ(layout.page_count, 2u);
    EXPECT_EQ(layout.pages[1].start, 1414u) << "a join is no boundary the break prefers";
    EXPECT_EQ(slices_of_page(layout, 1),
              (std::vector<kestro_slice>{{0, 1414, 86, 0, 86}, {1, 500, 1500, 86, 1500}}));
    kestro_layout_destroy(&layout);
}

TEST(LayoutShownRows, OnlyHintsOnShownRowsPlaceBreaks) {
    // Hints on hidden rows are ignored. A manual hint on row 600 of the second screen lands at
    // 1500 + (600 − 500) = 1600. A seam on the second screen's first shown row would lie at 1500,
    // inside the window, and cost 86 / 1414 − 0.42, yet the break stays at 1414, so that row is
    // not offered.
    const struct {
        const char *what;
        std::vector<hint_spec> first, second;
        uint64_t first_break;
    } cases[] = {
        {"manual break on a hidden row of the first screen",
         {{1600, KESTRO_SPLIT_HINT_MANUAL, 1.0f}},
         {},
         1414},
        {"manual break on a hidden row of the second screen",
         {},
         {{300, KESTRO_SPLIT_HINT_MANUAL, 1.0f}},
         1414},
        {"manual break on a shown row of the second screen",
         {},
         {{600, KESTRO_SPLIT_HINT_MANUAL, 1.0f}},
         1600},
        {"seam on a shown row of the first screen", {{1300, KESTRO_SPLIT_HINT_SEAM, 1.0f}}, {}, 1300},
        {"seam on the second screen's first shown row", {}, {{500, KESTRO_SPLIT_HINT_SEAM, 1.0f}}, 1414},
    };
    for (const auto &c : cases) {
        joined_screens screens(c.second, c.first);
        kestro_layout_options a4;
        kestro_layout_options_a4(&a4, 1000);
        kestro_layout layout{};
        ASSERT_EQ(kestro_layout_build(screens.doc.document, &a4, &layout), KESTRO_STATUS_OK) << c.what;
        EXPECT_EQ(layout.pages[0].height, c.first_break) << c.what;
        kestro_layout_destroy(&layout);
    }
}

// Shown rows must form a non-empty range inside the image, on a valid source index. A join asked
// for on the first source is not recorded.
TEST(DocumentShownRows, SetterKeepsRowsInsideTheImage) {
    test_document doc({{1000, 2000, {}}, {1000, 2000, {}}});
    EXPECT_EQ(doc.document->sources[0].shown_bottom, 2000u) << "a new source shows every row";
    EXPECT_EQ(kestro_document_set_shown_rows(doc.document, 1, 10, 2001, true),
              KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_document_set_shown_rows(doc.document, 1, 10, 10, true), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_document_set_shown_rows(doc.document, 2, 0, 10, true), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_document_set_shown_rows(nullptr, 0, 0, 10, true), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_document_set_shown_rows(doc.document, 0, 0, 10, true), KESTRO_STATUS_OK);
    EXPECT_FALSE(doc.document->sources[0].joins_previous) << "the first source has nothing to join";
}

namespace {

// Screens of 1000 x 2000; joined ones show rows [500, 2000) after the one
// before them, which shows down to row 1500 when the next one joins it.
struct screen_run {
    test_document doc;
    kestro_layout layout{};
    // Builds a run of 1000 x 2000 screens with A4 options. joins[j] says whether screen j joins
    // the one before it; a screen that the next one joins shows rows only down to 1500.
    explicit screen_run(const std::vector<bool> &joins)
        : doc(std::vector<source_spec>(joins.size(), source_spec{1000, 2000, {}})) {
        for (size_t j = 0; j < joins.size(); ++j) {
            const bool next_joins = j + 1 < joins.size() && joins[j + 1];
            EXPECT_EQ(kestro_document_set_shown_rows(doc.document, j, joins[j] ? 500 : 0,
                                                     next_joins ? 1500 : 2000, joins[j]),
                      KESTRO_STATUS_OK);
        }
        kestro_layout_options a4;
        kestro_layout_options_a4(&a4, 1000);
        EXPECT_EQ(kestro_layout_build(doc.document, &a4, &layout), KESTRO_STATUS_OK);
    }
    ~screen_run() { kestro_layout_destroy(&layout); }
    screen_run(const screen_run &) = delete;
    screen_run &operator=(const screen_run &) = delete;
};

}  // namespace

TEST(LayoutUnits, EveryPageFillsOneSlot) {
    const struct {
        const char *what;
        std::vector<bool> joins;
        size_t units;
        std::vector<size_t> unit_first;  // the first slice of each unit
        size_t sheets[3];                // for 1, 2 and 3 columns
    } cases[] = {
        // 2000 + 16 + 2000 units: pages [0,1414) [1414,2828) [2828,4016); the second holds
        // the first image's tail and the second image's head, and is still one sheet.
        {"a page across two images", {false, false}, 3, {0, 1, 3}, {3, 1, 1}},
        {"no joins", {false, false, false}, 0, {}, {0, 0, 0}},
        // 1500 + 1500 rows: pages [0,1414) [1414,3000); the second crosses the join.
        {"a join inside a page", {false, true}, 2, {0, 1}, {2, 1, 1}},
        // Six joined screens make 1500 + 4 × 1500 + 1500 = 9000 rows, about six pages, each one unit.
        {"joins across several pages", {false, true, true, true, true, true}, 0, {}, {0, 0, 0}},
        // A join, then a plain gap, then another join: the gap still parts slots.
        {"joins and a gap", {false, true, false, true}, 0, {}, {0, 0, 0}},
    };
    // In every case each page starts a new unit, so the number of units equals the number of
    // pages.
    for (const auto &c : cases) {
        screen_run run(c.joins);
        const kestro_layout &layout = run.layout;
        ASSERT_GT(layout.page_count, 0u) << c.what;
        // Whatever the case, a slice continues its slot exactly when it is not
        // the first of its page; the gap above it is the page's: none below a
        // join, the layout's gap between two sources otherwise.
        size_t expected_units = 0;
        std::vector<size_t> firsts;
        for (size_t p = 0; p < layout.page_count; ++p) {
            const kestro_page &page = layout.pages[p];
            for (size_t i = page.first_slice; i < page.first_slice + page.slice_count; ++i) {
                const kestro_slice &slice = layout.slices[i];
                // A slice continues its unit exactly when it is not the first slice of its page.
                const bool continues = i != page.first_slice;
                EXPECT_EQ(slice.continues_unit, continues) << c.what << ", slice " << i;
                // The gap above a slice inside a unit is 16 between sources that are not joined,
                // and 0 below a join or at the top of a page.
                const uint32_t gap = continues && !c.joins[slice.source] ? 16 : 0;
                EXPECT_EQ(kestro_slice_unit_gap(layout.slices, layout.slice_count, i), gap)
                    << c.what << ", slice " << i;
                if (continues) continue;
                ++expected_units;
                firsts.push_back(i);
            }
        }
        // The unit count must equal the number of slices that begin a page.
        const size_t units = kestro_slice_unit_count(layout.slices, layout.slice_count);
        EXPECT_EQ(units, expected_units) << c.what;
        if (c.units != 0) {
            EXPECT_EQ(units, c.units) << c.what;
            EXPECT_EQ(firsts, c.unit_first) << c.what;
        }
        for (size_t u = 0; u < firsts.size(); ++u) {
            EXPECT_EQ(kestro_slice_unit_first(layout.slices, layout.slice_count, u), firsts[u]) << c.what;
            const size_t end = u + 1 < firsts.size() ? firsts[u + 1] : layout.slice_count;
            for (size_t i = firsts[u]; i < end; ++i)
                EXPECT_EQ(kestro_slice_unit_end(layout.slices, layout.slice_count, i), end) << c.what;
        }
        // Asking for a unit past the last one gives slice_count.
        EXPECT_EQ(kestro_slice_unit_first(layout.slices, layout.slice_count, units), layout.slice_count);
        for (size_t columns = 1; columns <= 3; ++columns) {
            // A sheet with n columns holds n × n slots. The three units of the first case need 3
            // sheets at one column and 1 sheet at two or three columns.
            const size_t slots = columns * columns;
            const size_t sheets = kestro_sheet_count(units, columns);
            EXPECT_EQ(sheets, (units + slots - 1) / slots) << c.what << ", " << columns << " columns";
            if (c.units != 0) {
                EXPECT_EQ(sheets, c.sheets[columns - 1]) << c.what << ", " << columns << " columns";
            }
            // Slot s of sheet k holds unit k × n² + s, or nothing past the last unit.
            for (size_t sheet = 0; sheet <= sheets; ++sheet)
                for (size_t slot = 0; slot < slots; ++slot) {
                    const size_t unit = sheet * slots + slot;
                    EXPECT_EQ(kestro_sheet_slot_first_slice(layout.slices, layout.slice_count, sheet, columns,
                                                            slot),
                              unit < units ? firsts[unit] : layout.slice_count)
                        << c.what << ", sheet " << sheet << " slot " << slot;
                }
        }
        EXPECT_EQ(units, layout.page_count) << c.what << ": one slot a page";
        EXPECT_EQ(kestro_sheet_count(units, 1), layout.page_count)
            << c.what << ": one column, one sheet a page";
    }
}

TEST(LayoutCrop, ACroppedImageIsLaidOutAsTheImageItLeaves) {
    const struct {
        const char *what;
        kestro_crop crop;
        std::vector<hint_spec> hints;  // on the whole image
    } cases[] = {
        {"every edge", {200, 100, 300, 400}, {}},
        {"a status bar", {0, 141, 0, 0}, {{1400, KESTRO_SPLIT_HINT_MANUAL, 1.0f}}},
        {"a sidebar, with a break pinned on a kept row",
         {250, 0, 0, 0},
         {{2100, KESTRO_SPLIT_HINT_MANUAL, 1.0f}}},
        {"breaks pinned on cropped rows",
         {0, 300, 0, 500},
         {{200, KESTRO_SPLIT_HINT_MANUAL, 1.0f}, {2700, KESTRO_SPLIT_HINT_MANUAL, 1.0f}}},
    };
    for (const auto &c : cases) {
        const uint32_t width = 1000, height = 6000;
        test_document cropped({{width, height, c.hints}});
        ASSERT_EQ(kestro_document_set_crop(cropped.document, 0, c.crop), KESTRO_STATUS_OK) << c.what;
        // The image the crop leaves, with the hints that fall on its rows moved up with them.
        std::vector<hint_spec> kept;
        // Rows left after cropping the top and the bottom. A hint exactly on the top crop edge
        // would become row 0 of the plain image, so it is dropped.
        const uint32_t rows = height - c.crop.top - c.crop.bottom;
        for (const hint_spec &hint : c.hints)
            if (hint.row > c.crop.top && hint.row < c.crop.top + rows)
                kept.push_back({hint.row - c.crop.top, hint.kind, hint.strength});
        test_document plain({{width - c.crop.left - c.crop.right, rows, kept}});
        kestro_layout_options a4;
        kestro_layout_options_a4(&a4, 1000);
        kestro_layout a{}, b{};
        ASSERT_EQ(kestro_layout_build(cropped.document, &a4, &a), KESTRO_STATUS_OK) << c.what;
        ASSERT_EQ(kestro_layout_build(plain.document, &a4, &b), KESTRO_STATUS_OK) << c.what;
        EXPECT_EQ(a.total_height, b.total_height) << c.what << ": a narrower image scales up the same";
        ASSERT_EQ(a.slice_count, b.slice_count) << c.what;
        for (size_t i = 0; i < a.slice_count; ++i) {
            // Shifts the plain slice's rows down by the top crop; every other compared field must
            // already match.
            kestro_slice moved = b.slices[i];
            moved.source_y += c.crop.top;
            EXPECT_EQ(a.slices[i], moved) << c.what << ": slice " << i;
        }
        kestro_layout_destroy(&a);
        kestro_layout_destroy(&b);
    }
}

TEST(LayoutCrop, OnlyRowsBothShownAndKeptAreLaidOut) {
    test_document doc({{1000, 2000, {}}, {1000, 2000, {}}});
    ASSERT_EQ(kestro_document_set_shown_rows(doc.document, 0, 0, 1500, false), KESTRO_STATUS_OK);
    ASSERT_EQ(kestro_document_set_shown_rows(doc.document, 1, 500, 2000, true), KESTRO_STATUS_OK);
    ASSERT_EQ(kestro_document_set_crop(doc.document, 0, kestro_crop{0, 100, 0, 0}), KESTRO_STATUS_OK);
    ASSERT_EQ(kestro_document_set_crop(doc.document, 1, kestro_crop{0, 0, 0, 300}), KESTRO_STATUS_OK);
    kestro_layout_options a4;
    kestro_layout_options_a4(&a4, 1000);
    kestro_layout layout{};
    ASSERT_EQ(kestro_layout_build(doc.document, &a4, &layout), KESTRO_STATUS_OK);
    // Source 0 shows [0, 1500) with 100 rows cropped from the top, leaving 1400 rows. Source 1
    // shows [500, 2000) with 300 cropped from the bottom, leaving [500, 1700), 1200 rows. The join
    // adds no gap.
    EXPECT_EQ(layout.total_height, 1400u + 1200u);
    ASSERT_GE(layout.slice_count, 2u);
    EXPECT_EQ(layout.slices[0].source_y, 100u) << "the crop hides rows the stack would show";
    const kestro_slice &last = layout.slices[layout.slice_count - 1];
    EXPECT_EQ(last.source, 1u);
    EXPECT_EQ(last.source_y + last.source_rows, 1700u)
        << "the crop ends the second screen above its bottom bar";
    kestro_layout_destroy(&layout);
}
