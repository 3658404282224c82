// Page breaks chosen from the images' cut profiles: wherever a page starts,
// whatever the paper, its break is looked for on the rows that are there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "kestro.h"

namespace {

// A page of text: lines `line` rows tall of glyph-like ink whose pattern
// changes from row to row, `pitch` rows apart, white between them.
struct text_image {
    uint32_t width, height, pitch, line;
    std::vector<uint8_t> rgba;

    text_image(uint32_t w, uint32_t h, uint32_t pitch_rows, uint32_t line_rows)
        : width(w), height(h), pitch(pitch_rows), line(line_rows), rgba(size_t{4} * w * h, 255) {
        for (uint32_t y = 0; y < h; ++y) {
            if (!ink(y)) continue;
            for (uint32_t x = 0; x < w; ++x)
                if ((x + 3 * y) % 5 != 0) {
                    uint8_t *p = &rgba[(size_t{y} * w + x) * 4];
                    p[0] = p[1] = p[2] = 25;
                }
        }
    }
    bool ink(uint32_t y) const { return y % pitch < line; }
    size_t stride() const { return size_t{4} * width; }
};

struct stack {
    kestro_document *document = nullptr;
    std::vector<const text_image *> images;

    stack(const std::vector<const text_image *> &stacked, bool with_profiles) : images(stacked) {
        EXPECT_EQ(kestro_document_create(&document), KESTRO_STATUS_OK);
        for (size_t j = 0; j < stacked.size(); ++j) {
            const std::string path = "/captures/" + std::to_string(j) + ".png";
            const kestro_source_info info{path.c_str(), stacked[j]->width, stacked[j]->height};
            size_t index = 0;
            EXPECT_EQ(kestro_document_add_source(document, &info, &index), KESTRO_STATUS_OK);
            if (!with_profiles) continue;
            EXPECT_EQ(
                kestro_cut_profile_attach(document, index, stacked[j]->rgba.data(), stacked[j]->stride()),
                KESTRO_STATUS_OK);
        }
    }
    ~stack() { kestro_document_destroy(document); }
    stack(const stack &) = delete;
    stack &operator=(const stack &) = delete;
};

struct cut {
    size_t source;
    uint32_t row;  // between rows row - 1 and row
};

// Where each page but the last ends inside an image; breaks at an image's end are left out.
std::vector<cut> cuts_inside_images(const kestro_layout &layout, const kestro_document &document) {
    std::vector<cut> cuts;
    for (size_t p = 0; p + 1 < layout.page_count; ++p) {
        const kestro_page &page = layout.pages[p];
        const kestro_slice &last = layout.slices[page.first_slice + page.slice_count - 1];
        const uint32_t row = last.source_y + last.source_rows;
        if (row < document.sources[last.source].height) cuts.push_back({last.source, row});
    }
    return cuts;
}

kestro_layout_options landscape_options() {
    // A page shorter than it is wide: 1000 x 707 units, limits and radius as for any paper.
    kestro_layout_options o{};
    o.page_width = 1000;
    o.page_height = 707;
    o.min_page_height = 707 * 80 / 100;
    o.max_page_height = 707 * 120 / 100;
    o.search_radius = 707 * 15 / 100;
    o.source_gap = 1000 / 60;
    return o;
}

struct paper_case {
    const char *name;
    kestro_layout_options options;
};

std::vector<paper_case> papers() {
    paper_case a4{"A4", {}}, letter{"Letter", {}};
    kestro_layout_options_a4(&a4.options, 1000);
    kestro_layout_options_paper(&letter.options, 1000, KESTRO_PAPER_LETTER);
    return {a4, letter, {"landscape", landscape_options()}};
}

// The second image starts part-way down a page: its rows meet page starts
// at offsets no multiple of the page height from its own top reaches.
TEST(LayoutProfile, EveryCutOfATwoImageStackFallsOnAQuietRow) {
    const struct {
        uint32_t width, first_height, second_height, pitch, line;
    } shapes[] = {
        {1000, 2100, 9000, 25, 16},   // a row a unit
        {2000, 3300, 16000, 47, 30},  // a 2x capture: two rows a unit
        {1170, 2532, 11000, 37, 24},  // a phone screen, then a long capture
        {640, 900, 6000, 19, 12},     // narrow: more than a unit a row
    };
    for (const paper_case &paper : papers()) {
        for (const auto &shape : shapes) {
            const std::string where = std::string(paper.name) + ", width " + std::to_string(shape.width) +
                                      ", pitch " + std::to_string(shape.pitch);
            const text_image first(shape.width, shape.first_height, shape.pitch, shape.line);
            const text_image second(shape.width, shape.second_height, shape.pitch, shape.line);
            size_t through_ink_without_profiles = 0;
            for (const bool with_profiles : {true, false}) {
                const stack doc({&first, &second}, with_profiles);
                kestro_layout layout{};
                ASSERT_EQ(kestro_layout_build(doc.document, &paper.options, &layout), KESTRO_STATUS_OK)
                    << where;
                const std::vector<cut> cuts = cuts_inside_images(layout, *doc.document);
                ASSERT_GE(cuts.size(), 4u) << where;
                size_t in_second = 0;
                for (const cut &c : cuts) {
                    const text_image &image = *doc.images[c.source];
                    const bool through_ink = image.ink(c.row - 1) && image.ink(c.row);
                    in_second += c.source == 1 ? 1 : 0;
                    if (!with_profiles) {
                        through_ink_without_profiles += through_ink ? 1 : 0;
                        continue;
                    }
                    EXPECT_FALSE(image.ink(c.row)) << where << ": the page after the cut at row " << c.row
                                                   << " of image " << c.source << " starts on ink";
                    EXPECT_FALSE(through_ink) << where << ": cut through ink at row " << c.row;
                }
                EXPECT_GE(in_second, 3u) << where << ": the second image must hold cuts of its own";
                kestro_layout_destroy(&layout);
            }
            EXPECT_GT(through_ink_without_profiles, 0u)
                << where
                << ": at the ideal height alone some cut should go through ink, or the case shows nothing";
        }
    }
}

TEST(LayoutProfile, ABlankRowNearTheIdealBeatsOneFurtherAway) {
    // All ink but two blank runs, both inside the first break's window
    // [1202, 1626]: the one nearer the ideal row 1414 takes the break.
    text_image image(1000, 4000, 4000, 4000);
    for (const uint32_t from : {1250u, 1480u})
        for (uint32_t y = from; y < from + 6; ++y)
            std::fill_n(&image.rgba[size_t{y} * image.stride()], image.stride(), uint8_t{255});
    const stack doc({&image}, true);
    kestro_layout_options a4;
    kestro_layout_options_a4(&a4, 1000);
    kestro_layout layout{};
    ASSERT_EQ(kestro_layout_build(doc.document, &a4, &layout), KESTRO_STATUS_OK);
    EXPECT_EQ(layout.pages[0].height, 1481u) << "the blank run at 1480, the row after its edge";
    kestro_layout_destroy(&layout);
}

TEST(LayoutProfile, TheWindowsQuietestRowIsTheOneSeamItOffers) {
    // Profile values straight: ink (40) but a faintly inked run (252) around
    // the ideal row 1414 and a blank one (255) eight rows below it. As the
    // seam finder ranks them, 8 rows of distance cost less than the ink; the
    // blank run's first row takes the break, not the faint row at the ideal.
    kestro_document *document = nullptr;
    ASSERT_EQ(kestro_document_create(&document), KESTRO_STATUS_OK);
    const kestro_source_info info{"/faint.png", 1000, 4000};
    ASSERT_EQ(kestro_document_add_source(document, &info, nullptr), KESTRO_STATUS_OK);
    auto *profile = static_cast<uint8_t *>(std::malloc(4000));
    ASSERT_NE(profile, nullptr);
    std::fill_n(profile, 4000, uint8_t{40});
    std::fill_n(profile + 1410, 9, uint8_t{252});
    std::fill_n(profile + 1422, 9, uint8_t{255});
    ASSERT_EQ(kestro_document_set_cut_profile(document, 0, profile, 4000), KESTRO_STATUS_OK);
    kestro_layout_options a4;
    kestro_layout_options_a4(&a4, 1000);
    kestro_layout layout{};
    ASSERT_EQ(kestro_layout_build(document, &a4, &layout), KESTRO_STATUS_OK);
    EXPECT_EQ(layout.pages[0].height, 1422u);
    kestro_layout_destroy(&layout);
    kestro_document_destroy(document);
}

TEST(LayoutProfile, JoinedScreensAreCutOnTheirShownRowsOnly) {
    // Two 1000 x 2000 screens of ink joined as an overlap merge leaves them:
    // the second shows rows [500, 2000) from layout row 1500 on. One quiet
    // row in the second: shown at 600 (layout row 1600, in the first
    // window), or hidden at 100.
    const struct {
        uint32_t quiet_row;
        uint64_t first_page;
    } cases[] = {{600, 1600}, {100, 1414}};
    for (const auto &c : cases) {
        kestro_document *document = nullptr;
        ASSERT_EQ(kestro_document_create(&document), KESTRO_STATUS_OK);
        for (const char *path : {"/screen-1.png", "/screen-2.png"}) {
            const kestro_source_info info{path, 1000, 2000};
            size_t index = 0;
            ASSERT_EQ(kestro_document_add_source(document, &info, &index), KESTRO_STATUS_OK);
            auto *profile = static_cast<uint8_t *>(std::malloc(2000));
            ASSERT_NE(profile, nullptr);
            std::fill_n(profile, 2000, uint8_t{40});
            if (index == 1) profile[c.quiet_row] = 255;
            ASSERT_EQ(kestro_document_set_cut_profile(document, index, profile, 2000), KESTRO_STATUS_OK);
        }
        ASSERT_EQ(kestro_document_set_shown_rows(document, 0, 0, 1500, false), KESTRO_STATUS_OK);
        ASSERT_EQ(kestro_document_set_shown_rows(document, 1, 500, 2000, true), KESTRO_STATUS_OK);
        kestro_layout_options a4;
        kestro_layout_options_a4(&a4, 1000);
        kestro_layout layout{};
        ASSERT_EQ(kestro_layout_build(document, &a4, &layout), KESTRO_STATUS_OK);
        EXPECT_EQ(layout.pages[0].height, c.first_page) << "quiet row " << c.quiet_row;
        kestro_layout_destroy(&layout);
        kestro_document_destroy(document);
    }
}

TEST(LayoutProfile, ManualBreaksAndImageEndsStillWinOverQuietRows) {
    text_image first(1000, 1300, 25, 16), second(1000, 6000, 25, 16);
    kestro_layout_options a4;
    kestro_layout_options_a4(&a4, 1000);
    {
        const stack doc({&first, &second}, true);
        kestro_layout layout{};
        ASSERT_EQ(kestro_layout_build(doc.document, &a4, &layout), KESTRO_STATUS_OK);
        EXPECT_EQ(layout.pages[0].height, 1300u) << "the end of the first image lies in the window";
        kestro_layout_destroy(&layout);
    }
    {
        const stack doc({&second}, true);
        ASSERT_EQ(kestro_document_add_split_hint(doc.document, 0, 1205, KESTRO_SPLIT_HINT_MANUAL, 1.0f),
                  KESTRO_STATUS_OK);
        kestro_layout layout{};
        ASSERT_EQ(kestro_layout_build(doc.document, &a4, &layout), KESTRO_STATUS_OK);
        EXPECT_EQ(layout.pages[0].height, 1205u) << "a manual break on ink wins over every quiet row";
        kestro_layout_destroy(&layout);
    }
}

// A bare source of the profile's height, every row shown, that borrows the profile.
kestro_source source_with_profile(uint32_t width, std::vector<uint8_t> &profile) {
    kestro_source source{};
    source.width = width;
    source.height = static_cast<uint32_t>(profile.size());
    source.shown_bottom = source.height;
    source.cut_profile = profile.data();
    source.cut_profile_rows = profile.size();
    return source;
}

// A break dragged in the page strip snaps to the quiet row the layout would
// cut at, pinned by a row whose manual break really cuts there.
TEST(LayoutProfile, ADraggedBreakSnapsToTheQuietestCutNearIt) {
    // 1000 x 200, placed 200 rows tall at 1000: ink (40) but blank rows 60..64 and a
    // row of 250 above one of 240 at 150..151.
    std::vector<uint8_t> profile(200, 40);
    std::fill(profile.begin() + 60, profile.begin() + 65, uint8_t{255});
    profile[150] = 250;
    profile[151] = 240;
    kestro_source source = source_with_profile(1000, profile);
    const kestro_source_placement placement{1000, 200};
    const struct {
        uint64_t wanted, from, to;
        uint32_t radius, row;
        const char *what;
    } cases[] = {
        {1062, 1052, 1072, 10, 62, "already on a blank row"},
        {1070, 1060, 1080, 10, 64, "the blank row nearest the drop"},
        {1055, 1045, 1065, 10, 60, "from above, the first blank row"},
        {1153, 1143, 1163, 10, 150, "the cleaner of two rows, though further"},
        {1153, 1143, 1163, 2, 150, "the cleaner row, though its distance costs more than it is cleaner"},
        {1153, 1143, 1163, 1, 151, "the nearer row, when the cleaner one is too far to be a seam"},
        {1100, 1090, 1110, 10, 0, "nothing quiet in reach"},
        {1070, 1065, 1080, 100, 0, "the blank rows lie outside the allowed range"},
        {1000, 990, 1010, 10, 0, "the image's first row is no break"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kestro_layout_snap_break(&source, &placement, c.wanted, c.from, c.to, c.radius), c.row)
            << c.what;

    // Joined below another screen, it shows rows 20.. only, stacked from 1000.
    source.shown_top = 20;
    const kestro_source_placement joined{1000, 180};
    EXPECT_EQ(kestro_layout_snap_break(&source, &joined, 1042, 1032, 1052, 10), 62u)
        << "rows count in the image";
    source.shown_top = 0;
    source.cut_profile_rows = 199;
    EXPECT_EQ(kestro_layout_snap_break(&source, &placement, 1070, 1060, 1080, 10), 0u)
        << "an incomplete profile";
}

TEST(LayoutProfile, ASnappedBreakCutsAtTheQuietRowInACaptureOfTwoRowsAUnit) {
    // 2000 x 400 is 200 units tall: a manual break on row r lands at round(r / 2)
    // and cuts above row 2 x round(r / 2), so only even rows are ever cut at.
    const struct {
        uint32_t quiet, pinned;
        const char *what;
    } cases[] = {
        {100, 99, "the first row whose break cuts above row 100"},
        {101, 0, "no break cuts above an odd row"},
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> profile(400, 40);
        profile[c.quiet] = 255;
        kestro_source source = source_with_profile(2000, profile);
        const kestro_source_placement placement{0, 200};
        const uint32_t pinned = kestro_layout_snap_break(&source, &placement, 50, 40, 60, 10);
        EXPECT_EQ(pinned, c.pinned) << c.what;
        if (pinned == 0) continue;
        const uint64_t position = (uint64_t{200} * pinned + 400 / 2) / 400;
        EXPECT_EQ(position * 400 / 200, c.quiet) << "the pinned break must cut where the profile is quiet";
    }
}

}  // namespace

// Rows that only clip the tails of a line of text score within a hair of a
// blank row; a break there slices the text however near the ideal it lies.
TEST(LayoutProfile, ABlankRowFurtherAwayBeatsARowThatClipsTheTailsOfText) {
    text_image page(1000, 3000, 3000, 3000);  // ink on every row
    auto paint_row = [&](uint32_t y, uint32_t dark_pixels) {
        uint8_t *row = &page.rgba[size_t{y} * page.stride()];
        std::fill(row, row + page.stride(), uint8_t{255});
        for (uint32_t k = 0; k < dark_pixels; ++k) {
            uint8_t *p = row + size_t{(y * 37 + k * 113) % page.width} * 4;
            p[0] = p[1] = p[2] = 25;
        }
    };
    for (uint32_t y = 1405; y <= 1420; ++y)
        paint_row(y, 8);  // descender tails around the ideal break at 1414
    for (uint32_t y = 1470; y <= 1490; ++y)
        paint_row(y, 0);  // a blank band 57 rows further down
    stack doc({&page}, true);
    kestro_layout_options a4{};
    kestro_layout_options_a4(&a4, 1000);
    kestro_layout layout{};
    ASSERT_EQ(kestro_layout_build(doc.document, &a4, &layout), KESTRO_STATUS_OK);
    ASSERT_GE(layout.page_count, 2u);
    EXPECT_EQ(layout.pages[0].height, 1471u)
        << "the first blank row below the band's top edge, not a row through the tails";
    kestro_layout_destroy(&layout);
}
