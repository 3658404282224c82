#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "kestro.h"

namespace {

constexpr uint32_t kWidth = 300;
constexpr uint32_t kScreenRows = 400;

// An RGBA image, rows top to bottom, no padding.
struct image {
    uint32_t width = kWidth;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;

    uint8_t *row(uint32_t y) { return pixels.data() + size_t{y} * width * 4; }
    const uint8_t *row(uint32_t y) const { return pixels.data() + size_t{y} * width * 4; }
    void append_row(const uint8_t *source) {
        pixels.insert(pixels.end(), source, source + size_t{width} * 4);
        ++height;
    }
};

void paint(uint8_t *row, uint32_t from, uint32_t to, uint8_t value) {
    for (uint32_t x = from; x < to; ++x) {
        row[x * 4] = row[x * 4 + 1] = row[x * 4 + 2] = value;
        row[x * 4 + 3] = 255;
    }
}

// A long page of "text": lines of dark words of varying widths on white,
// with paragraph gaps, as a document scrolled past a screen looks.
image text_page(uint32_t rows, uint32_t seed) {
    image page;
    page.height = rows;
    page.pixels.assign(size_t{kWidth} * rows * 4, 255);
    std::mt19937 random(seed);
    uint32_t y = 10;
    while (y + 14 < rows) {
        const uint32_t line_height = 6 + random() % 8;
        uint32_t x = 8 + random() % 10;
        while (x + 20 < kWidth - 8) {
            const uint32_t word = 6 + random() % 40;
            for (uint32_t dy = 0; dy < line_height; ++dy)
                for (uint32_t dx = 0; dx < word && x + dx < kWidth - 8; ++dx)
                    if ((dx * 7 + dy * 3 + random() % 5) % 4 != 0)
                        paint(page.row(y + dy), x + dx, x + dx + 1, 30);
            x += word + 5 + random() % 6;
        }
        y += line_height + 4 + (random() % 9 == 0 ? 18 : 0);
    }
    return page;
}

// Lines of text drawn from `words` at a fixed pitch; `line_words(i)` seeds line
// i's words, so equal seeds give identical lines. `number_cells` > 0 adds the
// line's number at the left edge as that many blocks of grey, one per digit
// in base 5, as a numbered list or a table's first column shows it.
template <typename LineSeed>
image lined_page(uint32_t rows, uint32_t pitch, uint32_t number_cells, LineSeed line_words) {
    image page;
    page.height = rows;
    page.pixels.assign(size_t{kWidth} * rows * 4, 255);
    const uint32_t line_height = pitch * 2 / 3;
    for (uint32_t line = 0, y = 6; y + line_height < rows; ++line, y += pitch) {
        std::mt19937 random(line_words(line));
        for (uint32_t x = 40; x + 50 < kWidth;) {
            const uint32_t word = 10 + random() % 30;
            for (uint32_t dy = 0; dy < line_height; ++dy)
                paint(page.row(y + dy), x, x + word, static_cast<uint8_t>(40 + (dy * 37 + x) % 90));
            x += word + 6 + random() % 8;
        }
        for (uint32_t digit = 0, n = line; digit < number_cells; ++digit, n /= 5)
            for (uint32_t dy = 0; dy < line_height; ++dy)
                paint(page.row(y + dy), 6 + digit * 6, 10 + digit * 6,
                      static_cast<uint8_t>(20 + 50 * (n % 5)));
    }
    return page;
}

struct bars {
    uint32_t top = 0;
    uint32_t bottom = 0;
};

// One screen: the bars drawn over a window of the page starting at `scroll`;
// `clock` changes a few pixels of the top bar, as a phone's status bar does.
image screen_of(const image &page, uint32_t scroll, const bars &fixed, uint8_t clock) {
    image shot;
    std::vector<uint8_t> row(size_t{kWidth} * 4, 255);
    for (uint32_t y = 0; y < kScreenRows; ++y) {
        if (y < fixed.top) {
            paint(row.data(), 0, kWidth, 90);
            paint(row.data(), 10 + (y * 13) % 200, 30 + (y * 13) % 200, 230);
            paint(row.data(), kWidth - 20, kWidth - 10, clock);
        } else if (y >= kScreenRows - fixed.bottom) {
            paint(row.data(), 0, kWidth, 200);
            paint(row.data(), 20, 40 + y % 40, 60);
        } else {
            std::copy(page.row(scroll + y - fixed.top), page.row(scroll + y - fixed.top) + kWidth * 4,
                      row.begin());
        }
        shot.append_row(row.data());
    }
    return shot;
}

// The noise JPEG leaves: every channel off by a little, differently in each screen.
void add_noise(image *shot, uint32_t seed, int amplitude) {
    std::mt19937 random(seed);
    for (size_t i = 0; i < shot->pixels.size(); ++i) {
        if (i % 4 == 3) continue;
        const int value = shot->pixels[i] + static_cast<int>(random() % (2 * amplitude + 1)) - amplitude;
        shot->pixels[i] = static_cast<uint8_t>(std::clamp(value, 0, 255));
    }
}

std::vector<kestro_row_print> prints_of(const image &shot) {
    std::vector<kestro_row_print> prints(shot.height);
    kestro_row_prints_compute(shot.pixels.data(), shot.width, shot.height, size_t{shot.width} * 4,
                              prints.data());
    return prints;
}

kestro_overlap overlap_of(const image &a, const image &b) {
    const std::vector<kestro_row_print> pa = prints_of(a), pb = prints_of(b);
    kestro_overlap fast{}, plain{};
    EXPECT_EQ(kestro_overlap_find(pa.data(), a.height, pb.data(), b.height, &fast), KESTRO_STATUS_OK);
    EXPECT_EQ(kestro_overlap_find_reference(pa.data(), a.height, pb.data(), b.height, &plain),
              KESTRO_STATUS_OK);
    EXPECT_EQ(fast.found, plain.found);
    EXPECT_EQ(fast.second_top, plain.second_top);
    EXPECT_EQ(fast.first_bottom, plain.first_bottom);
    return fast;
}

// A document holding the screens with their prints, as import leaves it.
struct screen_document {
    kestro_document *document = nullptr;
    explicit screen_document(const std::vector<image> &shots) {
        EXPECT_EQ(kestro_document_create(&document), KESTRO_STATUS_OK);
        for (size_t j = 0; j < shots.size(); ++j) {
            const std::string path = "/shots/" + std::to_string(j) + ".png";
            const kestro_source_info info{path.c_str(), shots[j].width, shots[j].height};
            size_t index = 0;
            EXPECT_EQ(kestro_document_add_source(document, &info, &index), KESTRO_STATUS_OK);
            // In two bands, as a streaming import hands them over.
            const uint32_t half = shots[j].height / 2;
            const size_t pitch = size_t{shots[j].width} * 4;
            EXPECT_EQ(kestro_row_prints_append(document, index, shots[j].row(0), half, pitch),
                      KESTRO_STATUS_OK);
            EXPECT_EQ(
                kestro_row_prints_append(document, index, shots[j].row(half), shots[j].height - half, pitch),
                KESTRO_STATUS_OK);
        }
    }
    ~screen_document() { kestro_document_destroy(document); }
    screen_document(const screen_document &) = delete;
    screen_document &operator=(const screen_document &) = delete;
};

// The stack the document shows, row by row.
image shown_stack(const kestro_document *document, const std::vector<image> &shots) {
    image stack;
    for (size_t j = 0; j < shots.size(); ++j) {
        const kestro_source &source = document->sources[j];
        for (uint32_t y = source.shown_top; y < source.shown_bottom; ++y)
            stack.append_row(shots[j].row(y));
    }
    return stack;
}

// What a perfect merge shows: the first screen, each screen's new rows, the last bottom bar.
image perfect_stack(const image &page, const std::vector<uint32_t> &scrolls, const bars &fixed) {
    const image first = screen_of(page, scrolls.front(), fixed, 0);
    const image last = screen_of(page, scrolls.back(), fixed, 0);
    image stack;
    for (uint32_t y = 0; y < kScreenRows - fixed.bottom; ++y)
        stack.append_row(first.row(y));
    const uint32_t content = kScreenRows - fixed.top - fixed.bottom;
    for (uint32_t y = scrolls.front() + content; y < scrolls.back() + content; ++y)
        stack.append_row(page.row(y));
    for (uint32_t y = kScreenRows - fixed.bottom; y < kScreenRows; ++y)
        stack.append_row(last.row(y));
    return stack;
}

// Rows equal within the noise the screens were given.
bool same_rows(const image &a, const image &b, int tolerance, std::string *why) {
    if (a.height != b.height) {
        *why = "stack has " + std::to_string(a.height) + " rows, expected " + std::to_string(b.height);
        return false;
    }
    for (uint32_t y = 0; y < a.height; ++y)
        for (size_t i = 0; i < size_t{kWidth} * 4; ++i)
            if (std::abs(int{a.row(y)[i]} - int{b.row(y)[i]}) > tolerance) {
                *why = "row " + std::to_string(y) + " differs";
                return false;
            }
    return true;
}

TEST(Overlap, ScrolledScreensMergeIntoThePerfectStack) {
    const struct {
        const char *what;
        bars fixed;
        std::vector<uint32_t> scrolls;
        int noise;
    } cases[] = {
        {"no bars, a third of a screen", {}, {0, 133, 266, 399}, 0},
        {"no bars, nine tenths", {}, {0, 360, 720}, 0},
        {"chat bars, half a screen", {48, 60}, {0, 146, 292, 438}, 0},
        {"chat bars, uneven steps", {48, 60}, {0, 90, 340, 500, 530}, 0},
        {"top bar only, JPEG-like noise", {40, 0}, {0, 200, 400}, 3},
        {"bars and noise, nine tenths", {30, 50}, {0, 288, 576}, 3},
    };
    const image page = text_page(1400, 7);
    for (const auto &c : cases) {
        std::vector<image> shots;
        for (size_t i = 0; i < c.scrolls.size(); ++i) {
            shots.push_back(screen_of(page, c.scrolls[i], c.fixed, static_cast<uint8_t>(i * 40)));
            if (c.noise > 0) add_noise(&shots.back(), static_cast<uint32_t>(i + 1), c.noise);
        }
        screen_document doc(shots);
        size_t joins = 0;
        ASSERT_EQ(kestro_overlap_merge_document(doc.document, true, &joins), KESTRO_STATUS_OK) << c.what;
        EXPECT_EQ(joins, c.scrolls.size() - 1) << c.what;
        // The clock differs from screen to screen, so the first screen's top bar is the one expected.
        image expected = perfect_stack(page, c.scrolls, c.fixed);
        for (uint32_t y = 0; y < c.fixed.top; ++y)
            std::copy(shots[0].row(y), shots[0].row(y) + kWidth * 4, expected.row(y));
        std::string why;
        EXPECT_TRUE(same_rows(shown_stack(doc.document, shots), expected, c.noise, &why))
            << c.what << ": " << why;
        for (size_t j = 1; j < shots.size(); ++j)
            EXPECT_TRUE(doc.document->sources[j].joins_previous) << c.what << ", screen " << j;
    }
}

// A table: each line's rows closed by a full-width rule.
image ruled(image page, uint32_t pitch) {
    for (uint32_t y = 6 + pitch - 3; y < page.height; y += pitch)
        paint(page.row(y), 0, kWidth, 120);
    return page;
}

struct sequence_case {
    const char *what;
    image page;
    bars fixed;
    std::vector<uint32_t> scrolls;
    bool lone_clock = false;
};

// A plain top bar whose only ink is a clock, its digits a little taller in
// some screens than in others: some bar rows hold ink in one screen only.
void draw_lone_clock(image *shot, uint32_t top_bar, size_t screen) {
    for (uint32_t y = 0; y < top_bar; ++y)
        paint(shot->row(y), 0, kWidth, 200);
    for (uint32_t y = 8; y < 14 + 4 * (screen % 3); ++y)
        paint(shot->row(y), kWidth - 34, kWidth - 10, 40);
}

std::vector<image> screens_of(const sequence_case &c) {
    std::vector<image> shots;
    for (size_t i = 0; i < c.scrolls.size(); ++i) {
        shots.push_back(screen_of(c.page, c.scrolls[i], c.fixed, static_cast<uint8_t>(i * 40)));
        if (c.lone_clock) draw_lone_clock(&shots.back(), c.fixed.top, i);
    }
    return shots;
}

// Every pair of the sequence joined, showing the page once under the first screen's top bar.
void expect_perfect_merge(const sequence_case &c) {
    const std::vector<image> shots = screens_of(c);
    for (size_t j = 1; j < shots.size(); ++j)
        EXPECT_TRUE(overlap_of(shots[j - 1], shots[j]).found) << c.what << ", screens " << j - 1 << "-" << j;
    screen_document doc(shots);
    size_t joins = 0;
    ASSERT_EQ(kestro_overlap_merge_document(doc.document, true, &joins), KESTRO_STATUS_OK) << c.what;
    EXPECT_EQ(joins, shots.size() - 1) << c.what;
    image expected = perfect_stack(c.page, c.scrolls, c.fixed);
    for (uint32_t y = 0; y < c.fixed.top; ++y)
        std::copy(shots[0].row(y), shots[0].row(y) + kWidth * 4, expected.row(y));
    std::string why;
    EXPECT_TRUE(same_rows(shown_stack(doc.document, shots), expected, 0, &why)) << c.what << ": " << why;
}

// Lines that all look alike fit at every multiple of their pitch: taking the
// smallest shift would drop most of the page, so such screens stay whole,
// unless a line that appears once pins the overlap down.
TEST(Overlap, RepeatedLinesJoinOnlyWhereADistinctLinePinsTheShift) {
    const auto same = [](uint32_t) { return 1u; };
    const auto every_fourth_distinct = [](uint32_t line) { return line % 4 == 0 ? 1000 + line : 1u; };
    const sequence_case ambiguous[] = {
        {"identical lines, scrolled 300", lined_page(2000, 19, 0, same), {}, {0, 300, 600, 900, 1200}},
        {"identical lines under bars, scrolled 150", lined_page(2000, 23, 0, same), {30, 40}, {0, 150, 300}},
        {"identical table rows, uneven steps",
         ruled(lined_page(2000, 26, 0, same), 26),
         {48, 0},
         {0, 90, 280}},
    };
    for (const auto &c : ambiguous) {
        const std::vector<image> shots = screens_of(c);
        for (size_t j = 1; j < shots.size(); ++j)
            EXPECT_FALSE(overlap_of(shots[j - 1], shots[j]).found)
                << c.what << ", screens " << j - 1 << "-" << j;
        screen_document doc(shots);
        size_t joins = 1;
        ASSERT_EQ(kestro_overlap_merge_document(doc.document, true, &joins), KESTRO_STATUS_OK) << c.what;
        EXPECT_EQ(joins, 0u) << c.what;
        EXPECT_EQ(shown_stack(doc.document, shots).height, kScreenRows * shots.size()) << c.what;
    }
    const sequence_case pinned[] = {
        {"a distinct line in four, scrolled 300",
         lined_page(2000, 19, 0, every_fourth_distinct),
         {},
         {0, 300, 600, 900}},
        {"a distinct line in four under bars",
         lined_page(2000, 23, 0, every_fourth_distinct),
         {30, 40},
         {0, 150, 300, 420}},
    };
    for (const auto &c : pinned)
        expect_perfect_merge(c);
}

// Rows that differ only in their numbers look like a bar with a clock when
// the scroll lines them up; the clock itself must not end the bar either,
// even in rows where only one of two screens has ink.
TEST(Overlap, AChangingClockAboveNumberedRowsStillJoins) {
    const auto same = [](uint32_t) { return 1u; };
    const sequence_case cases[] = {
        {"numbered rows, steps of whole rows",
         lined_page(2400, 20, 4, same),
         {40, 0},
         {0, 200, 400, 600, 800}},
        {"numbered rows, uneven steps", lined_page(2400, 20, 4, same), {40, 0}, {0, 130, 310, 333, 600}},
        {"numbered table rows, bottom bar too",
         ruled(lined_page(2400, 24, 4, same), 24),
         {36, 50},
         {0, 144, 288, 432}},
        {"numbered text rows",
         lined_page(2400, 18, 4, [](uint32_t line) { return line / 3; }),
         {44, 0},
         {0, 180, 360, 540}},
        {"a clock alone in its bar rows",
         lined_page(2400, 18, 0, [](uint32_t line) { return line; }),
         {30, 0},
         {0, 170, 340, 510},
         true},
    };
    for (const auto &c : cases)
        expect_perfect_merge(c);
}

TEST(Overlap, ScreensThatShareNoInkedContentStayApart) {
    const image page = text_page(1400, 7);
    const image other = text_page(1400, 99);
    const bars chat{48, 60};
    image blank_page = page;
    std::fill(blank_page.pixels.begin(), blank_page.pixels.end(), 255);
    // Ink only far apart, so the shared rows in between are blank.
    image sparse = blank_page;
    for (uint32_t y = 20; y < 40; ++y)
        paint(sparse.row(y), 10, 200, 20);
    for (uint32_t y = 700; y < 720; ++y)
        paint(sparse.row(y), 50, 250, 20);
    const struct {
        const char *what;
        image a, b;
    } cases[] = {
        {"unrelated pages", screen_of(page, 0, {}, 0), screen_of(other, 0, {}, 0)},
        {"the same bars over unrelated content", screen_of(page, 0, chat, 0), screen_of(other, 300, chat, 0)},
        {"shared rows all blank", screen_of(sparse, 0, {}, 0), screen_of(sparse, 330, {}, 0)},
        {"blank screens with bars", screen_of(blank_page, 0, chat, 0), screen_of(blank_page, 200, chat, 9)},
        {"one screen twice", screen_of(page, 100, chat, 0), screen_of(page, 100, chat, 0)},
        {"scrolled past the whole screen", screen_of(page, 0, {}, 0), screen_of(page, 500, {}, 0)},
    };
    for (const auto &c : cases) {
        EXPECT_FALSE(overlap_of(c.a, c.b).found) << c.what;
        screen_document doc({c.a, c.b});
        size_t joins = 1;
        ASSERT_EQ(kestro_overlap_merge_document(doc.document, true, &joins), KESTRO_STATUS_OK);
        EXPECT_EQ(joins, 0u) << c.what;
        EXPECT_EQ(doc.document->sources[1].shown_top, 0u) << c.what;
        EXPECT_EQ(doc.document->sources[0].shown_bottom, kScreenRows) << c.what;
    }
}

TEST(Overlap, BandsAndShiftAreReportedInScreenRows) {
    const image page = text_page(1400, 3);
    const bars chat{48, 60};
    const kestro_overlap overlap = overlap_of(screen_of(page, 100, chat, 0), screen_of(page, 250, chat, 200));
    ASSERT_TRUE(overlap.found);
    // The page's white margin right under the bar may join the band, never less than the bar.
    EXPECT_GE(overlap.top_band, chat.top);
    EXPECT_GE(overlap.bottom_band, chat.bottom);
    EXPECT_EQ(overlap.shift, 150u);
    EXPECT_EQ(overlap.second_top + 150u, overlap.first_bottom);
}

TEST(Overlap, MergingAgainGivesTheSameRowsAndOffRestoresThePlainStack) {
    const image page = text_page(1400, 11);
    const bars chat{48, 60};
    screen_document doc(
        {screen_of(page, 0, chat, 0), screen_of(page, 200, chat, 1), screen_of(page, 410, chat, 2)});
    size_t joins = 0;
    ASSERT_EQ(kestro_overlap_merge_document(doc.document, true, &joins), KESTRO_STATUS_OK);
    std::vector<std::pair<uint32_t, uint32_t>> first;
    for (size_t j = 0; j < 3; ++j)
        first.emplace_back(doc.document->sources[j].shown_top, doc.document->sources[j].shown_bottom);
    ASSERT_EQ(kestro_overlap_merge_document(doc.document, true, &joins), KESTRO_STATUS_OK);
    EXPECT_EQ(joins, 2u);
    for (size_t j = 0; j < 3; ++j) {
        EXPECT_EQ(doc.document->sources[j].shown_top, first[j].first) << "screen " << j;
        EXPECT_EQ(doc.document->sources[j].shown_bottom, first[j].second) << "screen " << j;
    }
    ASSERT_EQ(kestro_overlap_merge_document(doc.document, false, &joins), KESTRO_STATUS_OK);
    EXPECT_EQ(joins, 0u);
    for (size_t j = 0; j < 3; ++j) {
        EXPECT_EQ(doc.document->sources[j].shown_top, 0u) << "screen " << j;
        EXPECT_EQ(doc.document->sources[j].shown_bottom, kScreenRows) << "screen " << j;
        EXPECT_FALSE(doc.document->sources[j].joins_previous) << "screen " << j;
    }
}

TEST(Overlap, ScreensOfDifferentWidthsOrWithoutPrintsStayApart) {
    const image page = text_page(1400, 5);
    const image a = screen_of(page, 0, {}, 0), b = screen_of(page, 150, {}, 0);
    kestro_document *document = nullptr;
    ASSERT_EQ(kestro_document_create(&document), KESTRO_STATUS_OK);
    const kestro_source_info narrow{"/a.png", kWidth, kScreenRows}, wide{"/b.png", kWidth + 1, kScreenRows},
        plain{"/c.png", kWidth, kScreenRows};
    ASSERT_EQ(kestro_document_add_source(document, &narrow, nullptr), KESTRO_STATUS_OK);
    ASSERT_EQ(kestro_document_add_source(document, &wide, nullptr), KESTRO_STATUS_OK);
    ASSERT_EQ(kestro_document_add_source(document, &plain, nullptr), KESTRO_STATUS_OK);
    // The wide one gets the next screen's prints, as if it were that screen cropped wider.
    ASSERT_EQ(kestro_row_prints_append(document, 0, a.row(0), kScreenRows, kWidth * 4), KESTRO_STATUS_OK);
    std::vector<uint8_t> widened(size_t{kWidth + 1} * 4 * kScreenRows, 255);
    for (uint32_t y = 0; y < kScreenRows; ++y)
        std::copy(b.row(y), b.row(y) + kWidth * 4,
                  widened.begin() + static_cast<ptrdiff_t>(y * (kWidth + 1) * 4));
    ASSERT_EQ(kestro_row_prints_append(document, 1, widened.data(), kScreenRows, (kWidth + 1) * 4),
              KESTRO_STATUS_OK);
    // The third has prints for half its rows only.
    ASSERT_EQ(kestro_row_prints_append(document, 2, b.row(0), kScreenRows / 2, kWidth * 4), KESTRO_STATUS_OK);
    size_t joins = 1;
    ASSERT_EQ(kestro_overlap_merge_document(document, true, &joins), KESTRO_STATUS_OK);
    EXPECT_EQ(joins, 0u);
    // More rows than the image has left, or a pitch narrower than a row, are refused.
    EXPECT_EQ(kestro_row_prints_append(document, 2, b.row(0), kScreenRows / 2 + 1, kWidth * 4),
              KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_row_prints_append(document, 2, b.row(0), 1, kWidth * 4 - 4),
              KESTRO_STATUS_INVALID_ARGUMENT);
    kestro_document_destroy(document);
}

// Rows that all look alike line up at every shift, over all but one end of
// the overlap; whichever end breaks, the screens stay apart.
TEST(Overlap, ScreensWhoseRowsAllLookAlikeStayApart) {
    kestro_row_print stripe{}, blank{};
    for (uint32_t c = 0; c < KESTRO_ROW_PRINT_CELLS; ++c) {
        stripe.cells[c] = c < KESTRO_ROW_PRINT_CELLS / 2 ? 20 : 230;
        blank.cells[c] = 255;
    }
    stripe.ink = 210;
    constexpr uint32_t kRows = 3000;
    const std::vector<kestro_row_print> plain(kRows, stripe);
    std::vector<kestro_row_print> framed = plain;
    framed.front() = framed.back() = blank;
    for (const bool second_framed : {false, true}) {
        const std::vector<kestro_row_print> &a = second_framed ? plain : framed;
        const std::vector<kestro_row_print> &b = second_framed ? framed : plain;
        kestro_overlap fast{}, reference{};
        ASSERT_EQ(kestro_overlap_find(a.data(), kRows, b.data(), kRows, &fast), KESTRO_STATUS_OK);
        ASSERT_EQ(kestro_overlap_find_reference(a.data(), kRows, b.data(), kRows, &reference),
                  KESTRO_STATUS_OK);
        EXPECT_FALSE(fast.found) << "second framed: " << second_framed;
        EXPECT_FALSE(reference.found) << "second framed: " << second_framed;
    }
}

// Prints drawn from a small alphabet repeat often, which is where an anchored
// search could skip the shift the plain one finds.
TEST(Overlap, FastSearchAgreesWithTheReferenceOnRandomPrints) {
    std::mt19937 random(2024);
    for (int round = 0; round < 400; ++round) {
        const uint32_t a_rows = 20 + random() % 120, b_rows = 20 + random() % 120;
        std::vector<kestro_row_print> a(a_rows), b(b_rows);
        const uint32_t alphabet = 1 + random() % 4;
        auto fill = [&](std::vector<kestro_row_print> &rows) {
            for (kestro_row_print &row : rows) {
                const uint8_t value = static_cast<uint8_t>(random() % alphabet * 60);
                std::fill(std::begin(row.cells), std::end(row.cells), value);
                row.cells[random() % KESTRO_ROW_PRINT_CELLS] = static_cast<uint8_t>(value + random() % 12);
                row.ink = value == 0 ? 0 : 200;
            }
        };
        fill(a);
        fill(b);
        // Half the rounds make b continue a, so real overlaps are tried too.
        if (round % 2 == 0) {
            const uint32_t shift = 1 + random() % (a_rows - 1);
            for (uint32_t i = 0; shift + i < a_rows && i < b_rows; ++i)
                b[i] = a[shift + i];
        }
        kestro_overlap fast{}, plain{};
        ASSERT_EQ(kestro_overlap_find(a.data(), a_rows, b.data(), b_rows, &fast), KESTRO_STATUS_OK);
        ASSERT_EQ(kestro_overlap_find_reference(a.data(), a_rows, b.data(), b_rows, &plain),
                  KESTRO_STATUS_OK);
        ASSERT_EQ(fast.found, plain.found) << "round " << round;
        ASSERT_EQ(fast.shift, plain.shift) << "round " << round;
        ASSERT_EQ(fast.top_band, plain.top_band) << "round " << round;
        ASSERT_EQ(fast.bottom_band, plain.bottom_band) << "round " << round;
        ASSERT_EQ(fast.second_top, plain.second_top) << "round " << round;
    }
}

}  // namespace

TEST(Overlap, CroppedRowsTakeNoPartAndTheStackShowsOnlyKeptRows) {
    const image page = text_page(1400, 5);
    const bars chat{48, 60};
    const std::vector<uint32_t> scrolls{0, 146, 292, 438};
    std::vector<image> shots;
    for (size_t i = 0; i < scrolls.size(); ++i)
        shots.push_back(screen_of(page, scrolls[i], chat, static_cast<uint8_t>(i * 40)));
    screen_document doc(shots);
    const kestro_crop bars_cut{0, chat.top, 0, chat.bottom};
    for (size_t j = 0; j < shots.size(); ++j)
        ASSERT_EQ(kestro_document_set_crop(doc.document, j, bars_cut), KESTRO_STATUS_OK);
    size_t joins = 0;
    ASSERT_EQ(kestro_overlap_merge_document(doc.document, true, &joins), KESTRO_STATUS_OK);
    EXPECT_EQ(joins, scrolls.size() - 1);
    const uint32_t content = kScreenRows - chat.top - chat.bottom;
    image expected;
    for (uint32_t y = scrolls.front(); y < scrolls.back() + content; ++y)
        expected.append_row(page.row(y));
    std::string why;
    EXPECT_TRUE(same_rows(shown_stack(doc.document, shots), expected, 0, &why)) << why;

    ASSERT_EQ(kestro_overlap_merge_document(doc.document, false, &joins), KESTRO_STATUS_OK);
    for (size_t j = 0; j < shots.size(); ++j) {
        EXPECT_EQ(doc.document->sources[j].shown_top, chat.top) << "screen " << j;
        EXPECT_EQ(doc.document->sources[j].shown_bottom, kScreenRows - chat.bottom) << "screen " << j;
    }

    ASSERT_EQ(kestro_document_set_crop(doc.document, 1, kestro_crop{1, chat.top, 0, chat.bottom}),
              KESTRO_STATUS_OK);
    ASSERT_EQ(kestro_overlap_merge_document(doc.document, true, &joins), KESTRO_STATUS_OK);
    EXPECT_FALSE(doc.document->sources[1].joins_previous)
        << "screens keeping other columns are compared on other prints";
    EXPECT_FALSE(doc.document->sources[2].joins_previous);
    EXPECT_TRUE(doc.document->sources[3].joins_previous);
}
