/*
 * Tests the word list built from source text: adding drops a blank text and a word with the box
 * named empty_box, append moves the other list's words onto the end together with their text, copy
 * gives a list that outlives the one it came from, and destroy accepts null.
 */
#include <gtest/gtest.h>

#include <string>

#include "kestro.h"

namespace {

// Words hold an offset and a length into the list's shared text buffer, not their own string, so
// the text is cut out by length.
std::string text_of(const kestro_source_words &words, size_t index) {
    const kestro_source_word &word = words.words[index];
    return std::string(words.text + word.text_offset, word.text_length);
}

TEST(SourceWords, AddKeepsRealWordsAndAppendMovesTheirText) {
    kestro_source_words first{}, second{};
    const kestro_source_word box{10, 20, 50, 36, 33, 0, 0, 95, KESTRO_WORD_STARTS_LINE};
    const kestro_source_word empty_box{10, 20, 10, 36, 33, 0, 0, 95, 0};
    ASSERT_EQ(kestro_source_words_add(&first, &box, "alpha", 5), KESTRO_STATUS_OK);
    ASSERT_EQ(kestro_source_words_add(&first, &box, "  \n", 3), KESTRO_STATUS_OK);
    ASSERT_EQ(kestro_source_words_add(&first, &empty_box, "gone", 4), KESTRO_STATUS_OK);
    EXPECT_EQ(first.word_count, 1u);
    ASSERT_EQ(kestro_source_words_add(&second, &box, "beta", 4), KESTRO_STATUS_OK);
    ASSERT_EQ(kestro_source_words_add(&second, &box, "gamma", 5), KESTRO_STATUS_OK);
    ASSERT_EQ(kestro_source_words_append(&first, &second), KESTRO_STATUS_OK);
    ASSERT_EQ(first.word_count, 3u);
    EXPECT_EQ(text_of(first, 0), "alpha");
    EXPECT_EQ(text_of(first, 1), "beta");
    EXPECT_EQ(text_of(first, 2), "gamma");
    EXPECT_EQ(first.words[2].confidence, 95);
    kestro_source_words copy{};
    ASSERT_EQ(kestro_source_words_copy(&first, &copy), KESTRO_STATUS_OK);
    kestro_source_words_destroy(&first);
    EXPECT_EQ(text_of(copy, 2), "gamma");
    kestro_source_words_destroy(&copy);
    kestro_source_words_destroy(&second);
    kestro_source_words_destroy(nullptr);
}

}  // namespace
