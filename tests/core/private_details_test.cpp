/*
 * Tests the detection of private details: kestro_text_is_email on single strings, and
 * kestro_words_private_areas on a made-up grid of words, whose black-out rectangles are turned
 * back into line and word ranges so the expected coverage can be written as numbers.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kestro.h"

namespace {

// An address may carry surrounding brackets and a trailing comma or full stop. A bare handle, a
// host without a dot, a one-letter ending, a second @, a space or an all-digit name is rejected.
TEST(PrivateDetails, EmailAddresses) {
    const struct {
        const char *text;
        bool email;
    } cases[] = {
        {"ada@example.com", true},
        {"<first.last+tag@mail.example.org>,", true},
        {"a_b-c%d@x.co.uk.", true},
        {"@handle", false},
        {"name@localhost", false},
        {"name@site.c", false},
        {"two@at@example.com", false},
        {"user@exa mple.com", false},
        {"5@3.00", false},
        {"plain", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kestro_text_is_email(c.text, std::strlen(c.text)), c.email) << c.text;
}

// Lines of words, each line's words left to right, 30 rows apart; the
// areas found come back as the lines and words they cover.
struct Covered {
    size_t line;
    size_t first_word;
    size_t end_word;
    bool operator==(const Covered &) const = default;
};

// Word w of line l is a 140 × 20 box at x = 10 + 150w, y = 10 + 30l, and the first word of each
// line is flagged as starting it. Each area is widened by 2 pixels, so line = (y + 2 − 10) / 30,
// first = (x + 2 − 10) / 150, and the exclusive end = (x + width − 2) / 150. For example, word 2
// alone gives x 308 and width 144, so first 2 and end 3.
std::vector<Covered> covered(const std::vector<std::vector<std::string>> &lines) {
    kestro_document *document = nullptr;
    EXPECT_EQ(kestro_document_create(&document), KESTRO_STATUS_OK);
    const kestro_source_info info{"chat.png", 2000, 1000};
    size_t index = 0;
    EXPECT_EQ(kestro_document_add_source(document, &info, &index), KESTRO_STATUS_OK);
    kestro_source_words words{};
    for (size_t l = 0; l < lines.size(); ++l)
        for (size_t w = 0; w < lines[l].size(); ++w) {
            const uint32_t x = static_cast<uint32_t>(10 + 150 * w), y = static_cast<uint32_t>(10 + 30 * l);
            const kestro_source_word word{
                x,      y,      x + 140,
                y + 20, y + 16, 0,
                0,      90,     static_cast<uint8_t>(w == 0 ? KESTRO_WORD_STARTS_LINE : 0)};
            EXPECT_EQ(kestro_source_words_add(&words, &word, lines[l][w].data(), lines[l][w].size()),
                      KESTRO_STATUS_OK);
        }
    kestro_black_out *areas = nullptr;
    size_t count = 0;
    EXPECT_EQ(kestro_words_private_areas(&document->sources[0], &words, &areas, &count), KESTRO_STATUS_OK);
    std::vector<Covered> out;
    for (size_t k = 0; k < count; ++k) {
        const kestro_black_out &area = areas[k];
        // Each area reaches 2 pixels round its words.
        out.push_back(
            {(area.y + 2 - 10) / 30, (area.x + 2 - 10) / 150, (area.x + area.width - 2 - 10 + 10) / 150});
    }
    // The areas come back in one malloc'd block that the caller releases with free.
    std::free(areas);
    kestro_source_words_destroy(&words);
    kestro_document_destroy(document);
    return out;
}

// A phone number split over several words is covered as one area, and digits on two lines do not
// join. Dates, decimals, too few digits and too many are left alone, and an address and a number
// on the same line give two areas.
TEST(PrivateDetails, AreasCoverAddressesAndWholePhoneNumbers) {
    const struct {
        const char *name;
        std::vector<std::vector<std::string>> lines;
        std::vector<Covered> expected;
    } cases[] = {
        {"an address among words", {{"write", "to", "ada@example.com", "today"}}, {{0, 2, 3}}},
        {"a number in parts", {{"Call", "+44", "(20)", "7946-0958", "now"}}, {{0, 1, 4}}},
        {"one word", {{"tel", "13800138000"}}, {{0, 1, 2}}},
        {"lines apart are two runs", {{"Room", "1234"}, {"567", "89"}}, {}},
        {"too few digits", {{"page", "123-45"}}, {}},
        {"dates and decimals", {{"2024-01-15", "15/01/2024", "3.14159265"}}, {}},
        {"too many digits for one", {{"1234", "5678", "9012", "3456", "7890"}}, {}},
        {"both on one line", {{"555.123.4567", "bob@mail.example"}}, {{0, 0, 1}, {0, 1, 2}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(covered(c.lines), c.expected) << c.name;
}

}  // namespace
