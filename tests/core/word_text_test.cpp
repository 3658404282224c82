/*
 * Checks how the word layer turns per-source recognised words into copied text and phrase matches,
 * and how it folds characters before comparing them. The fixture owns one document and one word
 * record per source, kept in the order the sources were added, so `word_records()[i]` belongs to
 * source `i`. `add_source` gives each word a box from its text length, so tests can aim black-out
 * areas, crops and shown-row ranges at chosen words. `document_text` and `find` hand the document
 * and those records to the library. They copy out the buffer or match list and free it before
 * returning.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestro.h"

namespace {

// One source of 400 x 400 pixels whose words stand on lines 20 rows apart.
struct word_line {
    // UTF-8 bytes of the word; its byte length also sets the word's width.
    const char *text;
    // Zero keeps the word on the current line; `kLine` or `kParagraph` starts a new one.
    uint8_t flags;
};

class WordTextTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(kestro_document_create(&document_), KESTRO_STATUS_OK); }
    void TearDown() override {
        // Every record `add_source` pushed is destroyed here, before the document they were made
        // for.
        for (kestro_source_words &words : words_)
            kestro_source_words_destroy(&words);
        kestro_document_destroy(document_);
    }

    // Words placed left to right, a new line at each flagged word.
    size_t add_source(std::vector<word_line> lines) {
        // Each source is 400 by 400 pixels; the file name is only a label.
        const kestro_source_info info{"shot.png", 400, 400};
        size_t index = 0;
        EXPECT_EQ(kestro_document_add_source(document_, &info, &index), KESTRO_STATUS_OK);
        kestro_source_words words{};
        uint32_t x = 0, y = 0;
        for (size_t k = 0; k < lines.size(); ++k) {
            // The first word's flags never move it, so every source starts at (0, 0) whatever its
            // first flag says.
            if (k > 0 && lines[k].flags != 0) {
                x = 0;
                // A new line sits 20 rows lower and a new paragraph 40, so in "carry / recog- /
                // nition / New" the words start at y 0, 20, 40 and 80.
                y += (lines[k].flags & KESTRO_WORD_STARTS_PARAGRAPH) != 0 ? 40 : 20;
            }
            // Width is 10 per byte, not per character: "kept" spans x 0..40, while "検索" is six
            // UTF-8 bytes and spans 60.
            const uint32_t width = 10 * static_cast<uint32_t>(std::string(lines[k].text).size());
            const kestro_source_word word{x, y, x + width, y + 16, y + 13, 0, 0, 90, lines[k].flags};
            EXPECT_EQ(
                kestro_source_words_add(&words, &word, lines[k].text, std::string(lines[k].text).size()),
                KESTRO_STATUS_OK);
            // An 8-pixel gap follows each word, so "secret" after "kept" spans x 48..108.
            x += width + 8;
        }
        // The record is copied into `words_`, which may reallocate, so pointers to records are
        // taken afresh by `word_records` on each call rather than kept.
        words_.push_back(words);
        return index;
    }

    // One pointer per source, in source order, since the library pairs the array with the
    // document's sources by index.
    std::vector<const kestro_source_words *> word_records() const {
        std::vector<const kestro_source_words *> records;
        for (const kestro_source_words &words : words_)
            records.push_back(&words);
        return records;
    }

    std::string document_text() const {
        kestro_text_buffer text{};
        EXPECT_EQ(kestro_document_words_text(document_, word_records().data(), &text), KESTRO_STATUS_OK);
        // A null text is read as an empty string, so an empty document compares equal to "".
        std::string out = text.text != nullptr ? text.text : "";
        kestro_text_buffer_destroy(&text);
        return out;
    }

    std::vector<kestro_text_match> find(const std::string &query) const {
        kestro_text_matches matches{};
        EXPECT_EQ(kestro_words_find(document_, word_records().data(), query.data(), query.size(), &matches),
                  KESTRO_STATUS_OK);
        // The matches are copied out before the library list is destroyed on the next line.
        std::vector<kestro_text_match> out(matches.matches, matches.matches + matches.count);
        kestro_text_matches_destroy(&matches);
        return out;
    }

    kestro_document *document_ = nullptr;
    std::vector<kestro_source_words> words_;
};

constexpr uint8_t kLine = KESTRO_WORD_STARTS_LINE;
constexpr uint8_t kParagraph = KESTRO_WORD_STARTS_LINE | KESTRO_WORD_STARTS_PARAGRAPH;

// Expected folds: upper case to lower across Latin, Greek and Cyrillic, full-width Latin, digits
// and space to ASCII, and half-width katakana to full-width. Symbols, hiragana and ideographs map
// to themselves.
TEST(WordTextFold, FoldsCaseAndWidth) {
    const struct {
        uint32_t from;
        uint32_t to;
    } cases[] = {
        {'A', 'a'},       {'z', 'z'},       {0xFF21, 'a'},  {0xFF11, '1'},  {0x3000, ' '},
        {0xFF76, 0x30AB}, {0xFF66, 0x30F2}, {0xC9, 0xE9},   {0xD7, 0xD7},   {0x100, 0x101},
        {0x139, 0x13A},   {0x178, 0xFF},    {0x416, 0x436}, {0x401, 0x451}, {0x3A3, 0x3C3},
        {0x4E2D, 0x4E2D}, {0x3042, 0x3042},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kestro_text_fold(c.from), c.to) << std::hex << c.from;
}

TEST_F(WordTextTest, CopiedTextKeepsLinesParagraphsAndHyphens) {
    // Expected text keeps a hyphen at a line end and its line break, and marks a paragraph with a
    // blank line.
    add_source({{"Searchable", 0},
                {"exports", 0},
                {"carry", kLine},
                {"recog-", 0},
                {"nition", kLine},
                {"New", kParagraph},
                {"para.", 0}});
    // Japanese words follow each other with no space between them, as does "PDF" beside them. The
    // two sources are themselves separated by a blank line.
    add_source({{"検索", 0}, {"できる", 0}, {"PDF", 0}, {"です", kLine}});
    EXPECT_EQ(document_text(),
              "Searchable exports\ncarry recog-\nnition\n\nNew para.\n\n検索できるPDF\nです");
}

TEST_F(WordTextTest, CopiedTextLeavesOutHiddenWordsAndUnreadImages) {
    const size_t first = add_source({{"kept", 0}, {"secret", 0}, {"below", kLine}});
    // "kept" spans x 0..40 and "secret" x 48..108 on row 0, so an area starting at x 45 reaches
    // only "secret".
    const kestro_black_out area{45, 0, 20, 10};
    ASSERT_EQ(kestro_document_add_black_out(document_, first, area), KESTRO_STATUS_OK);
    const size_t second = add_source({{"overlap", 0}, {"shown", kLine}});
    // "overlap" sits on row 0 and "shown" on row 20, so showing rows 20 to 400 leaves only
    // "shown".
    ASSERT_EQ(kestro_document_set_shown_rows(document_, second, 20, 400, true), KESTRO_STATUS_OK);
    const kestro_source_info info{"unread.png", 50, 50};
    size_t unread = 0;
    ASSERT_EQ(kestro_document_add_source(document_, &info, &unread), KESTRO_STATUS_OK);
    std::vector<const kestro_source_words *> records = word_records();
    // The third source has no words record; a null entry stands for it and adds nothing to the
    // text.
    records.push_back(nullptr);
    kestro_text_buffer text{};
    ASSERT_EQ(kestro_document_words_text(document_, records.data(), &text), KESTRO_STATUS_OK);
    EXPECT_STREQ(text.text, "kept\nbelow\n\nshown");
    kestro_text_buffer_destroy(&text);
}

TEST_F(WordTextTest, FindsPhrasesAcrossLinesCaseAndWidth) {
    add_source({{"Hello", 0}, {"big", 0}, {"World", kLine}, {"hello", kParagraph}, {"world!", 0}});
    add_source({{"ﾃﾞｰﾀを", 0}, {"検索", 0}, {"できる", kLine}, {"ﾊﾟｽ", 0}});
    const struct {
        const char *query;
        // Triples are compared as whole vectors, so both order and count of matches must agree;
        // the end word is one past the last word matched.
        std::vector<std::vector<size_t>> expected;  // source, first word, end word
    } cases[] = {
        {"hello", {{0, 0, 1}, {0, 3, 4}}},
        {"BIG   world", {{0, 1, 3}}},
        {"ｂｉｇ　ｗｏｒｌｄ", {{0, 1, 3}}},
        {"world hello world", {{0, 2, 5}}},
        {"lo wor", {{0, 3, 5}}},
        {"データ", {{1, 0, 1}}},
        {"できるパス", {{1, 2, 4}}},
        {"を 検索でき", {{1, 0, 3}}},
        {"   ", {}},
        {"absent", {}},
    };
    for (const auto &c : cases) {
        std::vector<std::vector<size_t>> found;
        for (const kestro_text_match &match : find(c.query))
            found.push_back({match.source, match.first_word, match.end_word});
        EXPECT_EQ(found, c.expected) << c.query;
    }
}

TEST_F(WordTextTest, FindSkipsWordsThePagesDoNotShow) {
    const size_t index = add_source({{"left", 0}, {"right", 0}, {"lower", kLine}});
    // Per the expectations below, only "left" (x 0..40) stays visible after this crop, and "right"
    // (x 48..98) goes.
    const kestro_crop crop{0, 0, 400 - 45, 0};
    ASSERT_EQ(kestro_document_set_crop(document_, index, crop), KESTRO_STATUS_OK);
    EXPECT_EQ(find("left").size(), 1u);
    EXPECT_TRUE(find("right").empty());
    // With "right" hidden, "left" and "lower" become neighbours, so the phrase spans the line
    // break between them.
    EXPECT_TRUE(find("left lower").size() == 1u) << "hidden words drop out of the phrase";
    // "lower" is on row 20, outside rows 0 to 10, so it drops out.
    ASSERT_EQ(kestro_document_set_shown_rows(document_, index, 0, 10, false), KESTRO_STATUS_OK);
    EXPECT_TRUE(find("lower").empty());
}

}  // namespace
