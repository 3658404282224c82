/*
 * Keeps one image's recognised words as a growable array of word boxes plus one UTF-8 buffer that
 * each word points into by offset and length. Adding and appending grow both arrays before writing
 * to either, so a failure leaves the counts and the text as they were. Copying is an append into a
 * cleared record, which is freed again if the append fails. Line and paragraph flags are worked
 * out afterwards from the boxes in reading order. Visibility tests a word against the source's
 * shown rows, its crop and its black-outs.
 */
#include "source_words.h"

#include <cstdlib>
#include <cstring>

#include "array_growth.h"

namespace {

// Offsets and lengths are stored as uint32_t, so the text buffer is held to UINT32_MAX bytes.
constexpr size_t kMaxTextSize = UINT32_MAX;

// Empty text also counts as only spaces, because the loop finds nothing to reject.
bool only_spaces(const char *text, size_t length) {
    for (size_t k = 0; k < length; ++k)
        if (text[k] != ' ' && text[k] != '\t' && text[k] != '\n' && text[k] != '\r') return false;
    return true;
}

// The overlap test is half-open and done in 64 bits, so area.x + width cannot wrap. A word ending
// at column 20 does not meet an area that starts at 20.
bool boxes_meet(const kestro_source_word &word, const kestro_black_out &area) {
    return word.left < uint64_t{area.x} + area.width && area.x < word.right &&
           word.top < uint64_t{area.y} + area.height && area.y < word.bottom;
}

}  // namespace

kestro_status kestro_source_words_add(kestro_source_words *words, const kestro_source_word *word,
                                      const char *text, size_t text_length) {
    if (words == nullptr || word == nullptr || text == nullptr) return KESTRO_STATUS_INVALID_ARGUMENT;
    if (word->right <= word->left || word->bottom <= word->top || only_spaces(text, text_length))
        return KESTRO_STATUS_OK;
    // The test is written as a subtraction so it cannot overflow itself; it also makes the
    // uint32_t casts below exact.
    if (text_length > kMaxTextSize - words->text_size) return KESTRO_STATUS_TOO_LARGE;
    kestro_status status = grow_array(&words->words, words->word_count + 1, &words->word_capacity);
    if (status == KESTRO_STATUS_OK)
        status = grow_array(&words->text, words->text_size + text_length, &words->text_capacity);
    if (status != KESTRO_STATUS_OK) return status;
    kestro_source_word added = *word;
    added.text_offset = static_cast<uint32_t>(words->text_size);
    added.text_length = static_cast<uint32_t>(text_length);
    if (text_length > 0) std::memcpy(words->text + words->text_size, text, text_length);
    words->text_size += text_length;
    words->words[words->word_count++] = added;
    return KESTRO_STATUS_OK;
}

kestro_status kestro_source_words_append(kestro_source_words *to, const kestro_source_words *from) {
    if (to == nullptr || from == nullptr) return KESTRO_STATUS_INVALID_ARGUMENT;
    if (from->text_size > kMaxTextSize - to->text_size) return KESTRO_STATUS_TOO_LARGE;
    kestro_status status = grow_array(&to->words, to->word_count + from->word_count, &to->word_capacity);
    if (status == KESTRO_STATUS_OK)
        status = grow_array(&to->text, to->text_size + from->text_size, &to->text_capacity);
    if (status != KESTRO_STATUS_OK) return status;
    // Each appended word's offset moves past the text already in `to`: with 12 bytes there, a word
    // at offset 3 in `from` lands at 15.
    const auto shift = static_cast<uint32_t>(to->text_size);
    for (size_t k = 0; k < from->word_count; ++k) {
        to->words[to->word_count + k] = from->words[k];
        to->words[to->word_count + k].text_offset += shift;
    }
    if (from->text_size > 0) std::memcpy(to->text + to->text_size, from->text, from->text_size);
    to->word_count += from->word_count;
    to->text_size += from->text_size;
    return KESTRO_STATUS_OK;
}

// *out is overwritten without being freed, so it must not own buffers; a null `from` leaves it
// zeroed.
kestro_status kestro_source_words_copy(const kestro_source_words *from, kestro_source_words *out) {
    if (out == nullptr) return KESTRO_STATUS_INVALID_ARGUMENT;
    *out = {};
    if (from == nullptr) return KESTRO_STATUS_INVALID_ARGUMENT;
    const kestro_status status = kestro_source_words_append(out, from);
    if (status != KESTRO_STATUS_OK) kestro_source_words_destroy(out);
    return status;
}

void kestro_source_words_mark_lines(kestro_source_words *words) {
    if (words == nullptr) return;
    for (size_t k = 0; k < words->word_count; ++k) {
        kestro_source_word &word = words->words[k];
        word.flags = 0;
        // The first word gets no flags, not even a line start.
        if (k == 0) continue;
        const kestro_source_word &before = words->words[k - 1];
        const bool same_line = word.top == before.top && word.bottom == before.bottom && word.left >= before.left;
        if (same_line) continue;
        word.flags = KESTRO_WORD_STARTS_LINE;
        const uint64_t line_height = before.bottom - before.top;
        // A gap of more than three quarters of the previous line's height starts a paragraph.
        // After a line from 100 to 120 (height 20), a top of 136 gives a gap of 16, and 64 > 60,
        // so it starts one. A top of 135 gives 60, which is not more than 60, so it does not. A
        // line that overlaps the one before never starts a paragraph.
        if (word.top >= before.bottom && (word.top - before.bottom) * uint64_t{4} > line_height * 3)
            word.flags |= KESTRO_WORD_STARTS_PARAGRAPH;
    }
}

void kestro_source_words_destroy(kestro_source_words *words) {
    if (words == nullptr) return;
    std::free(words->words);
    std::free(words->text);
    *words = {};
}

bool kestro_source_word_shown(const kestro_source *source, const kestro_source_word *word) {
    if (source == nullptr || word == nullptr) return false;
    // The centre is taken in 64 bits so the sums cannot wrap; the row and column ranges are
    // half-open.
    const uint64_t middle_row = (uint64_t{word->top} + word->bottom) / 2;
    const uint64_t middle_column = (uint64_t{word->left} + word->right) / 2;
    if (middle_row < kestro_source_shown_first(source) || middle_row >= kestro_source_shown_end(source))
        return false;
    // The crop's columns count only when kestro_source_crop_fits is true; otherwise only the image
    // width bounds the column.
    if (kestro_source_crop_fits(source) &&
        (middle_column < source->crop.left || middle_column >= uint64_t{source->width} - source->crop.right))
        return false;
    if (middle_column >= source->width) return false;
    // Black-outs are tested against the whole box, not the centre, so any overlap hides the word.
    for (size_t k = 0; k < source->black_out_count; ++k)
        if (boxes_meet(*word, source->black_outs[k])) return false;
    return true;
}
