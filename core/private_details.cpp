/*
 * Finds e-mail addresses and phone numbers among a capture's recognised words and returns padded
 * rectangles that cover them. kestro_words_private_areas walks the words in order and skips those
 * not shown. Each shown word is first tested as an e-mail address by kestro_text_is_email;
 * otherwise phone_run_end measures the run of phone-like words that starts at it on the same line,
 * and phone_run judges that run. Each cover is the bounding box of its words, grown by kPadding
 * and clipped to the source, and is appended to an area_list whose buffer passes to the caller on
 * success and is freed on failure.
 */
#include "private_details.h"

#include <cstdlib>
#include <string_view>

#include "array_growth.h"

namespace {

// Pixels added on each side of a cover; near an image edge the cover is clipped to the edge rather
// than shifted.
constexpr uint32_t kPadding = 2;
// A run counts as a phone number only with 7 to 15 digits across all its words; shorter or longer
// digit runs are left uncovered.
constexpr size_t kMinPhoneDigits = 7;
constexpr size_t kMaxPhoneDigits = 15;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The ASCII characters an address may hold besides '@'; any other byte, including non-ASCII,
// rejects the word.
bool email_character(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '_' ||
           c == '%' || c == '+' || c == '-';
}

// Quotes, brackets and sentence punctuation that stand round an address.
std::string_view trimmed(std::string_view text) {
    constexpr std::string_view kAround = "\"'()<>[]{},;:.!?";
    while (!text.empty() && kAround.find(text.front()) != std::string_view::npos)
        text.remove_prefix(1);
    while (!text.empty() && kAround.find(text.back()) != std::string_view::npos)
        text.remove_suffix(1);
    return text;
}

bool phone_character(char c) {
    return is_digit(c) || c == '+' || c == '(' || c == ')' || c == '-' || c == '.' || c == '/';
}

// A word that may be part of a phone number, and its digits.
bool phone_part(std::string_view text, size_t *digits) {
    // Only one trailing comma or semicolon is dropped, so "555-1234," in a list still counts,
    // while ",," fails because ',' is no phone character.
    text =
        text.empty() || (text.back() != ',' && text.back() != ';') ? text : text.substr(0, text.size() - 1);
    *digits = 0;
    if (text.empty()) return false;
    for (const char c : text) {
        if (!phone_character(c)) return false;
        if (is_digit(c)) ++*digits;
    }
    // A word of punctuation alone, such as "-" or "(", has no digits and ends the run.
    return *digits > 0;
}

size_t count_of(std::string_view text, char c) {
    size_t count = 0;
    for (const char k : text)
        count += k == c ? 1 : 0;
    return count;
}

// Dates (2024-01-15, 15/01/2024, 15.01.24) and decimals (3.14159265) have
// a phone number's digits and are none.
bool looks_like_date_or_decimal(std::string_view text) {
    // Traces: "3.14159265" has one '.' and no other separator, so it is a decimal; "2024-01-15"
    // has fields of 4, 2 and 2 characters and "15.01.24" has 2, 2 and 2, so both are dates;
    // "555-1234" has one '-' and no '.', so it is neither.
    const size_t separators = count_of(text, '-') + count_of(text, '/') + count_of(text, '.');
    if (count_of(text, '.') == 1 && separators == 1) return true;
    // A '+' or '(' marks the word as a phone number even when it has two separators.
    if (separators != 2 || text.find('+') != std::string_view::npos ||
        text.find('(') != std::string_view::npos)
        return false;
    size_t first = text.find_first_of("-/.");
    size_t second = text.find_first_of("-/.", first + 1);
    // With exactly two separators, both finds succeed, so these are the lengths of the three
    // fields around them.
    const size_t lengths[] = {first, second - first - 1, text.size() - second - 1};
    return (lengths[0] == 4 && lengths[1] <= 2 && lengths[2] <= 2) ||
           (lengths[0] <= 2 && lengths[1] <= 2 && (lengths[2] == 2 || lengths[2] == 4));
}

std::string_view text_of(const kestro_source_words &words, size_t k) {
    const kestro_source_word &word = words.words[k];
    return {words.text + word.text_offset, word.text_length};
}

struct area_list {
    kestro_black_out *areas = nullptr;
    size_t count = 0;
    size_t capacity = 0;
};

kestro_status add_cover(const kestro_source &source, const kestro_source_words &words, size_t first,
                        size_t end, area_list *out) {
    // The extremes let the first word set every edge of the box.
    uint32_t left = UINT32_MAX, top = UINT32_MAX, right = 0, bottom = 0;
    for (size_t k = first; k < end; ++k) {
        const kestro_source_word &word = words.words[k];
        left = word.left < left ? word.left : left;
        top = word.top < top ? word.top : top;
        right = word.right > right ? word.right : right;
        bottom = word.bottom > bottom ? word.bottom : bottom;
    }
    // Padding is clamped rather than wrapped: a word starting at x = 1 gets a cover starting at 0.
    left = left > kPadding ? left - kPadding : 0;
    top = top > kPadding ? top - kPadding : 0;
    right = right + kPadding < source.width ? right + kPadding : source.width;
    bottom = bottom + kPadding < source.height ? bottom + kPadding : source.height;
    // A box that clipping leaves empty, such as one for a word lying wholly right of the source's
    // width, adds no cover and is not an error.
    if (right <= left || bottom <= top) return KESTRO_STATUS_OK;
    // A status other than OK returns before anything is written, and the caller's loop stops on
    // it.
    const kestro_status status = grow_array(&out->areas, out->count + 1, &out->capacity);
    if (status != KESTRO_STATUS_OK) return status;
    out->areas[out->count++] = kestro_black_out{left, top, right - left, bottom - top};
    return KESTRO_STATUS_OK;
}

// The end of the run of phone-like words on one line that starts at `first`, and its digits.
size_t phone_run_end(const kestro_source &source, const kestro_source_words &words, size_t first,
                     size_t *digits) {
    *digits = 0;
    size_t end = first;
    // phone_part resets part_digits for each word, so only the digits of words that pass are
    // added.
    for (size_t part_digits = 0; end < words.word_count; ++end) {
        const kestro_source_word &word = words.words[end];
        // The run stops at a word that starts a new line, though the run's own first word may
        // start one.
        if (end > first && (word.flags & KESTRO_WORD_STARTS_LINE) != 0) break;
        // A hidden or non-phone word ends the run and is not part of it, so end equals first when
        // the first word itself fails.
        if (!kestro_source_word_shown(&source, &word) || !phone_part(text_of(words, end), &part_digits))
            break;
        *digits += part_digits;
    }
    return end;
}

bool phone_run(const kestro_source_words &words, size_t first, size_t end, size_t digits) {
    if (digits < kMinPhoneDigits || digits > kMaxPhoneDigits) return false;
    // Only a single-word run is checked as a date or decimal; "+1 555 123 4567" spans four words
    // with 11 digits and is covered.
    return !(end - first == 1 && looks_like_date_or_decimal(text_of(words, first)));
}

}  // namespace

bool kestro_text_is_email(const char *text, size_t length) {
    if (text == nullptr) return false;
    const std::string_view address = trimmed(std::string_view(text, length));
    // Exactly one '@' is required, and it must not be the first character.
    const size_t at = address.find('@');
    if (at == std::string_view::npos || at == 0 || address.find('@', at + 1) != std::string_view::npos)
        return false;
    const std::string_view domain = address.substr(at + 1);
    const size_t dot = domain.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || domain.size() - dot - 1 < 2) return false;
    for (const char c : domain.substr(dot + 1))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    // Every character of the trimmed address, the local part included, must be an allowed one.
    for (const char c : address)
        if (c != '@' && !email_character(c)) return false;
    return true;
}

kestro_status kestro_words_private_areas(const kestro_source *source, const kestro_source_words *words,
                                         kestro_black_out **out_areas, size_t *out_count) {
    if (out_areas == nullptr || out_count == nullptr) return KESTRO_STATUS_INVALID_ARGUMENT;
    *out_areas = nullptr;
    *out_count = 0;
    // The outputs are cleared before the source and words are checked, so the caller also sees
    // empty outputs on this failure.
    if (source == nullptr || words == nullptr) return KESTRO_STATUS_INVALID_ARGUMENT;
    area_list list;
    kestro_status status = KESTRO_STATUS_OK;
    // The loop ends at the first failing status, leaving the remaining words unscanned.
    for (size_t k = 0; k < words->word_count && status == KESTRO_STATUS_OK;) {
        if (!kestro_source_word_shown(source, &words->words[k])) {
            ++k;
            continue;
        }
        const std::string_view text = text_of(*words, k);
        // The e-mail test comes first, so a word that reads as an address never joins a phone run.
        if (kestro_text_is_email(text.data(), text.size())) {
            status = add_cover(*source, *words, k, k + 1, &list);
            ++k;
            continue;
        }
        size_t digits = 0;
        const size_t end = phone_run_end(*source, *words, k, &digits);
        // A run that is no phone number is passed whole, so that no part of it is taken for one.
        if (end > k && phone_run(*words, k, end, digits)) status = add_cover(*source, *words, k, end, &list);
        // k moves past the whole run, or by one word when no run started at k.
        k = end > k ? end : k + 1;
    }
    // On failure the covers gathered so far are freed and the outputs stay empty.
    if (status != KESTRO_STATUS_OK) {
        std::free(list.areas);
        return status;
    }
    *out_areas = list.areas;
    *out_count = list.count;
    return KESTRO_STATUS_OK;
}
