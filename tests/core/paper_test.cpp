#include <gtest/gtest.h>

#include <cstring>

#include "kestro.h"

namespace {

TEST(Paper, SizesInPointsPixelsAndLayoutUnits) {
    const struct {
        uint32_t paper;
        uint32_t width_pt, height_pt;
        uint64_t width_300, height_300;  // pixels at 300 DPI
        uint64_t width_150, height_150;
        uint32_t layout_height;  // a page 1000 units wide
    } cases[] = {
        {KESTRO_PAPER_A4, 595, 842, 2480, 3508, 1240, 1754, 1414},
        {KESTRO_PAPER_LETTER, 612, 792, 2550, 3300, 1275, 1650, 1294},
        {7, 595, 842, 2480, 3508, 1240, 1754, 1414},  // unknown papers are A4
    };
    for (const auto &c : cases) {
        uint32_t width = 0, height = 0;
        kestro_paper_points(c.paper, &width, &height);
        EXPECT_EQ(width, c.width_pt) << "paper " << c.paper;
        EXPECT_EQ(height, c.height_pt) << "paper " << c.paper;
        EXPECT_EQ(kestro_paper_width_px(c.paper, 300), c.width_300) << "paper " << c.paper;
        EXPECT_EQ(kestro_paper_height_px(c.paper, 300), c.height_300) << "paper " << c.paper;
        EXPECT_EQ(kestro_paper_width_px(c.paper, 150), c.width_150) << "paper " << c.paper;
        EXPECT_EQ(kestro_paper_height_px(c.paper, 150), c.height_150) << "paper " << c.paper;
        EXPECT_NEAR(kestro_paper_aspect(c.paper), double(c.height_pt) / c.width_pt, 0.002)
            << "paper " << c.paper;

        kestro_layout_options options{};
        kestro_layout_options_paper(&options, 1000, c.paper);
        EXPECT_EQ(options.page_height, c.layout_height) << "paper " << c.paper;
        EXPECT_EQ(options.min_page_height, c.layout_height * 80 / 100) << "paper " << c.paper;
        EXPECT_EQ(options.max_page_height, c.layout_height * 120 / 100) << "paper " << c.paper;
        EXPECT_EQ(options.source_gap, 16u);
    }
    kestro_layout_options a4{}, same{};
    kestro_layout_options_a4(&a4, 1000);
    kestro_layout_options_paper(&same, 1000, KESTRO_PAPER_A4);
    EXPECT_EQ(std::memcmp(&a4, &same, sizeof a4), 0) << "an A4 document must lay out exactly as before";
    kestro_layout_options_paper(nullptr, 1000, KESTRO_PAPER_LETTER);
}

TEST(Paper, LocaleSizesNamesAndTheCycle) {
    EXPECT_EQ(kestro_paper_from_size_mm(216, 279), KESTRO_PAPER_LETTER) << "glibc's en_US and en_CA";
    EXPECT_EQ(kestro_paper_from_size_mm(210, 297), KESTRO_PAPER_A4);
    EXPECT_EQ(kestro_paper_from_size_mm(279, 216), KESTRO_PAPER_A4) << "landscape is no locale's paper";
    EXPECT_EQ(kestro_paper_from_size_mm(0, 0), KESTRO_PAPER_A4);

    uint32_t paper = 99;
    EXPECT_TRUE(kestro_paper_parse("Letter", &paper));
    EXPECT_EQ(paper, KESTRO_PAPER_LETTER);
    EXPECT_TRUE(kestro_paper_parse("a4", &paper));
    EXPECT_EQ(paper, KESTRO_PAPER_A4);
    paper = 99;
    for (const char *bad : {"", "a5", "legal", "letter "})
        EXPECT_FALSE(kestro_paper_parse(bad, &paper)) << bad;
    EXPECT_FALSE(kestro_paper_parse(nullptr, &paper));
    EXPECT_EQ(paper, 99u);
    EXPECT_STREQ(kestro_paper_name(KESTRO_PAPER_LETTER), "letter");
    EXPECT_STREQ(kestro_paper_name(5), "a4");
    EXPECT_EQ(kestro_paper_next(KESTRO_PAPER_A4), KESTRO_PAPER_LETTER);
    EXPECT_EQ(kestro_paper_next(KESTRO_PAPER_LETTER), KESTRO_PAPER_A4);
}

}  // namespace
