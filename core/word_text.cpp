/*
 * Gives two views of recognised words. For reading, kestro_words_text_append joins each shown
 * word's bytes unchanged, with a separator that reading_separator picks from the later word's
 * flags and the code points on either side; kestro_document_words_text strings the sources
 * together. For finding, the query and each source's shown words pass through append_folded, which
 * folds code points, merges half-width voicing marks and squeezes spaces. fold_source records
 * where each word starts in the folded text, so match_words can turn a byte range found by
 * find_in_source back into word indices.
 */
#include "word_text.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "array_growth.h"

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

// Half-width katakana U+FF66 to U+FF9D, as their full-width forms.
constexpr uint16_t kHalfWidthKatakana[] = {
    0x30F2, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30E3, 0x30E5, 0x30E7, 0x30C3, 0x30FC, 0x30A2,
    0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB, 0x30AD, 0x30AF, 0x30B1, 0x30B3, 0x30B5, 0x30B7, 0x30B9,
    0x30BB, 0x30BD, 0x30BF, 0x30C1, 0x30C4, 0x30C6, 0x30C8, 0x30CA, 0x30CB, 0x30CC, 0x30CD, 0x30CE,
    0x30CF, 0x30D2, 0x30D5, 0x30D8, 0x30DB, 0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2, 0x30E4, 0x30E6,
    0x30E8, 0x30E9, 0x30EA, 0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3,
};
constexpr uint32_t kHalfVoicedMark = 0xFF9E;
constexpr uint32_t kHalfSemiVoicedMark = 0xFF9F;

// Decodes the code point at `at`, moving past it; a malformed byte is one replacement character.
uint32_t next_code_point(std::string_view text, size_t *at) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t lead = byte(*at);
    // The lead byte gives the length: 110xxxxx two, 1110xxxx three, 11110xxx four; a continuation
    // byte or 0xF8 and up gives 0, and so one replacement character.
    size_t length = lead < 0x80           ? 1
                    : (lead >> 5) == 0x6  ? 2
                    : (lead >> 4) == 0xE  ? 3
                    : (lead >> 3) == 0x1E ? 4
                                          : 0;
    // A sequence cut off by the end of the text consumes only its lead byte, as does one with a
    // bad continuation byte below, so decoding starts afresh at the next byte.
    if (length == 0 || *at + length > text.size()) {
        ++*at;
        return kReplacement;
    }
    // 0x7F >> length keeps the payload bits of the lead: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. For C3 A9, 0x03 << 6 | 0x29 gives U+00E9.
    uint32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        if ((byte(*at + k) & 0xC0) != 0x80) {
            ++*at;
            return kReplacement;
        }
        c = c << 6 | (byte(*at + k) & 0x3F);
    }
    *at += length;
    return c;
}

size_t encode_code_point(uint32_t c, char out[4]) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | c >> 6);
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | c >> 12);
        out[1] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | c >> 18);
    out[1] = static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out[2] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

// Chinese and Japanese are written without spaces between words, so none is
// put, or looked for, next to their characters.
bool written_without_spaces(uint32_t c) {
    // The full-width forms count too, so in reading text a full-width Latin letter gets no space
    // beside it; folded text has turned those into ASCII before this is asked.
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF) ||
           (c >= 0x20000 && c <= 0x3FFFF);
}

bool is_space(uint32_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0x3000 || c == 0xA0;
}

uint32_t first_code_point(std::string_view text) {
    size_t at = 0;
    return text.empty() ? 0 : next_code_point(text, &at);
}

uint32_t last_code_point(std::string_view text) {
    if (text.empty()) return 0;
    // Steps back over 10xxxxxx bytes to the lead of the last sequence; a text of only continuation
    // bytes stops at 0 and decodes as a replacement character.
    size_t start = text.size() - 1;
    while (start > 0 && (static_cast<uint8_t>(text[start]) & 0xC0) == 0x80)
        --start;
    return first_code_point(text.substr(start));
}

uint32_t fold_latin_extended(uint32_t c) {
    // Latin Extended-A puts each capital just before its small letter; the capital is even up to
    // U+0137 and from U+014A, and odd from U+0139 and from U+0179. Ā U+0100 gives U+0101 and Ĺ
    // U+0139 gives U+013A, while U+0138 and U+0149 stay.
    const bool pairs_from_even = (c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
    const bool pairs_from_odd = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if ((pairs_from_even && c % 2 == 0) || (pairs_from_odd && c % 2 == 1)) return c + 1;
    if (c == 0x178) return 0xFF;
    return c;
}

// A dakuten or handakuten after a half-width kana makes one full-width kana.
uint32_t voiced(uint32_t kana, uint32_t mark) {
    // カ to チ and ツ to ト take it every second code point, ハ to ホ every third.
    const bool takes_dakuten = (kana >= 0x30AB && kana <= 0x30C1 && (kana - 0x30AB) % 2 == 0) ||
                               (kana >= 0x30C4 && kana <= 0x30C8 && (kana - 0x30C4) % 2 == 0) ||
                               (kana >= 0x30CF && kana <= 0x30DB && (kana - 0x30CF) % 3 == 0) ||
                               kana == 0x30A6;
    const bool takes_handakuten = kana >= 0x30CF && kana <= 0x30DB && (kana - 0x30CF) % 3 == 0;
    // `kana` is already folded to full width: ﾞ after カ U+30AB gives ガ U+30AC, ﾟ after ハ U+30CF
    // gives パ U+30D1, and ウ takes ヴ U+30F4, which lies apart from it. A result of 0 means no
    // merge.
    if (mark == kHalfVoicedMark && takes_dakuten) return kana == 0x30A6 ? 0x30F4 : kana + 1;
    if (mark == kHalfSemiVoicedMark && takes_handakuten) return kana + 2;
    return 0;
}

template <typename T>
kestro_status grow(T **array, size_t needed, size_t *capacity) {
    return grow_array(array, needed, capacity);
}

kestro_status append_bytes(kestro_text_buffer *out, const char *bytes, size_t length) {
    // Room for the NUL as well; called with length 0, it still makes room for the NUL and writes
    // it.
    const kestro_status status = grow(&out->text, out->size + length + 1, &out->capacity);
    if (status != KESTRO_STATUS_OK) return status;
    if (length > 0) std::memcpy(out->text + out->size, bytes, length);
    out->size += length;
    out->text[out->size] = '\0';
    return KESTRO_STATUS_OK;
}

std::string_view word_text(const kestro_source_words &words, const kestro_source_word &word) {
    // A word whose span would run past the record's text reads as empty; the sum is widened to 64
    // bits before the compare.
    if (uint64_t{word.text_offset} + word.text_length > words.text_size) return {};
    return {words.text + word.text_offset, word.text_length};
}

// What goes between two shown words when the text is read out.
const char *reading_separator(const kestro_source_word &word, uint32_t before, uint32_t after) {
    if ((word.flags & KESTRO_WORD_STARTS_PARAGRAPH) != 0) return "\n\n";
    if ((word.flags & KESTRO_WORD_STARTS_LINE) != 0) return "\n";
    return written_without_spaces(before) || written_without_spaces(after) ? "" : " ";
}

// The folded text of one source's shown words, one space between words
// unless a Chinese or Japanese character stands beside it, with the offset
// at which each word starts.
struct folded_source {
    kestro_text_buffer text{};
    size_t *word_starts = nullptr;  // per word of the record; SIZE_MAX for a hidden word
    size_t word_count = 0;

    ~folded_source() {
        kestro_text_buffer_destroy(&text);
        std::free(word_starts);
    }
};

// Where folding stands between two pieces of text: the last code point
// written, and whether a space waits to be written before the next one.
struct fold_state {
    uint32_t last = 0;
    bool space_pending = false;
};

// Folds `text` onto `out`: each code point folded, spaces squeezed to one,
// dropped at the start and the end and beside characters written without them.
kestro_status append_folded(std::string_view text, kestro_text_buffer *out, fold_state *state) {
    for (size_t at = 0; at < text.size();) {
        uint32_t c = kestro_text_fold(next_code_point(text, &at));
        if (is_space(c)) {
            // A space only marks a gap. Nothing is written until the next character shows whether
            // a space is needed, which drops spaces at the start (while `last` is still 0) and at
            // the end.
            state->space_pending = state->last != 0;
            continue;
        }
        // A mark merges only with the kana written just before it, with no gap between them.
        if ((c == kHalfVoicedMark || c == kHalfSemiVoicedMark) && !state->space_pending) {
            const uint32_t combined = voiced(state->last, c);
            if (combined != 0) {
                char bytes[4];
                // The kana was the last thing appended, so shrinking by its encoded length removes
                // it, and the merged kana is written in its place. A mark that does not merge is
                // written as itself.
                out->size -= encode_code_point(state->last, bytes);
                c = combined;
            }
        }
        // A line break or a run of spaces thus becomes one space between Latin words and nothing
        // beside a CJK character: "a \n b" folds to "a b", and "日 本" to "日本".
        if (state->space_pending && !written_without_spaces(state->last) && !written_without_spaces(c)) {
            const kestro_status status = append_bytes(out, " ", 1);
            if (status != KESTRO_STATUS_OK) return status;
        }
        state->space_pending = false;
        char bytes[4];
        const kestro_status status = append_bytes(out, bytes, encode_code_point(c, bytes));
        if (status != KESTRO_STATUS_OK) return status;
        state->last = c;
    }
    return KESTRO_STATUS_OK;
}

kestro_status fold_source(const kestro_source &source, const kestro_source_words &words, folded_source *out) {
    // One slot more than there are words keeps the request nonzero, so an empty record is not
    // mistaken for a failed malloc(0).
    out->word_starts = static_cast<size_t *>(std::malloc((words.word_count + 1) * sizeof(size_t)));
    if (out->word_starts == nullptr) return KESTRO_STATUS_OUT_OF_MEMORY;
    out->word_count = words.word_count;
    fold_state state;
    for (size_t k = 0; k < words.word_count; ++k) {
        out->word_starts[k] = SIZE_MAX;
        if (!kestro_source_word_shown(&source, &words.words[k])) continue;
        // Each word after the first begins after a gap, so the break between words, whether a
        // space or a line end, folds like white space.
        state.space_pending = state.last != 0;
        const size_t before = out->text.size;
        const kestro_status status = append_folded(word_text(words, words.words[k]), &out->text, &state);
        if (status != KESTRO_STATUS_OK) return status;
        // The space before the word, when one was written, belongs to the gap, not to the word.
        out->word_starts[k] = out->text.size > before && out->text.text[before] == ' ' ? before + 1 : before;
    }
    return KESTRO_STATUS_OK;
}

kestro_status add_match(kestro_text_matches *out, const kestro_text_match &match) {
    const kestro_status status = grow(&out->matches, out->count + 1, &out->capacity);
    if (status != KESTRO_STATUS_OK) return status;
    out->matches[out->count++] = match;
    return KESTRO_STATUS_OK;
}

// The words a match of bytes [from, to) of the folded text covers.
kestro_text_match match_words(size_t source, const folded_source &folded, size_t from, size_t to) {
    // first_word ends as the last shown word that starts at or before `from`, and end_word one
    // past the last shown word that starts before `to`. For "ab cd", with starts 0 and 3, bytes
    // [1, 4) give words [0, 2).
    kestro_text_match match{source, 0, 0};
    for (size_t k = 0; k < folded.word_count; ++k) {
        const size_t start = folded.word_starts[k];
        if (start == SIZE_MAX) continue;
        if (start <= from) match.first_word = k;
        if (start < to) match.end_word = k + 1;
    }
    return match;
}

kestro_status find_in_source(size_t index, const kestro_source &source, const kestro_source_words &words,
                             std::string_view query, kestro_text_matches *out) {
    folded_source folded;
    kestro_status status = fold_source(source, words, &folded);
    // A source with no shown text adds no match; `folded` frees itself on every return.
    if (status != KESTRO_STATUS_OK || folded.text.size == 0) return status;
    const std::string_view text(folded.text.text, folded.text.size);
    // Each search resumes after the previous match, so matches never overlap; the caller never
    // passes an empty query.
    for (size_t at = text.find(query); at != std::string_view::npos;
         at = text.find(query, at + query.size())) {
        status = add_match(out, match_words(index, folded, at, at + query.size()));
        if (status != KESTRO_STATUS_OK) return status;
    }
    return KESTRO_STATUS_OK;
}

}  // namespace

uint32_t kestro_text_fold(uint32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 0x20;
    if (c < 0x80) return c;
    // Full-width ASCII maps to ASCII and is folded again, so Ａ U+FF21 becomes 'A' and then 'a'.
    if (c >= 0xFF01 && c <= 0xFF5E) return kestro_text_fold(c - 0xFF01 + 0x21);
    if (c == 0x3000) return ' ';
    // The voicing marks U+FF9E and U+FF9F lie past this range and are left as they are for
    // append_folded to merge.
    if (c >= 0xFF66 && c <= 0xFF9D) return kHalfWidthKatakana[c - 0xFF66];
    // Latin-1 capitals À to Þ, skipping ×; ß U+00DF lies outside the range and stays.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
    if (c >= 0x100 && c <= 0x17F) return fold_latin_extended(c);
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 0x20;
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;
    // Ѐ to Џ lie 0x50 below their small forms, so U+0400 gives U+0450.
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    return c;
}

void kestro_text_buffer_destroy(kestro_text_buffer *buffer) {
    if (buffer == nullptr) return;
    std::free(buffer->text);
    *buffer = {};
}

void kestro_text_matches_destroy(kestro_text_matches *matches) {
    if (matches == nullptr) return;
    std::free(matches->matches);
    *matches = {};
}

const char *kestro_words_separator(const kestro_source_words *words, size_t before, size_t after) {
    if (words == nullptr || before >= words->word_count || after >= words->word_count) return "";
    const kestro_source_word &word = words->words[after];
    return reading_separator(word, last_code_point(word_text(*words, words->words[before])),
                             first_code_point(word_text(*words, word)));
}

kestro_status kestro_text_buffer_append(kestro_text_buffer *buffer, const char *text, size_t length) {
    if (buffer == nullptr || (text == nullptr && length > 0)) return KESTRO_STATUS_INVALID_ARGUMENT;
    return append_bytes(buffer, text, length);
}

kestro_status kestro_words_text_append(const kestro_source *source, const kestro_source_words *words,
                                       kestro_text_buffer *out) {
    if (source == nullptr || words == nullptr || out == nullptr) return KESTRO_STATUS_INVALID_ARGUMENT;
    // Any failure rolls back to this size, undoing the words this call has already added.
    const size_t size_before = out->size;
    uint32_t last = 0;
    bool first = true;
    for (size_t k = 0; k < words->word_count; ++k) {
        const kestro_source_word &word = words->words[k];
        if (!kestro_source_word_shown(source, &word)) continue;
        const std::string_view text = word_text(*words, word);
        // The first shown word gets no separator even when it starts a paragraph; `last` is the
        // raw last code point of the previous shown word, so hidden words in between are not
        // consulted.
        const char *separator = first ? "" : reading_separator(word, last, first_code_point(text));
        kestro_status status = append_bytes(out, separator, std::strlen(separator));
        if (status == KESTRO_STATUS_OK) status = append_bytes(out, text.data(), text.size());
        if (status != KESTRO_STATUS_OK) {
            out->size = size_before;
            if (out->text != nullptr) out->text[out->size] = '\0';
            return status;
        }
        last = last_code_point(text);
        first = false;
    }
    return KESTRO_STATUS_OK;
}

kestro_status kestro_document_words_text(const kestro_document *document,
                                         const kestro_source_words *const *words, kestro_text_buffer *out) {
    if (out == nullptr) return KESTRO_STATUS_INVALID_ARGUMENT;
    *out = {};
    if (document == nullptr || (words == nullptr && document->source_count > 0))
        return KESTRO_STATUS_INVALID_ARGUMENT;
    for (size_t k = 0; k < document->source_count; ++k) {
        if (words[k] == nullptr) continue;
        const size_t before = out->size;
        // The empty line goes in before a source's text and only once something is already
        // written, so the output never starts with one.
        kestro_status status = out->size > 0 ? append_bytes(out, "\n\n", 2) : KESTRO_STATUS_OK;
        if (status == KESTRO_STATUS_OK)
            status = kestro_words_text_append(&document->sources[k], words[k], out);
        if (status != KESTRO_STATUS_OK) {
            kestro_text_buffer_destroy(out);
            return status;
        }
        // An image that shows no word adds no empty line.
        if (out->size == before + 2) {
            out->size = before;
            out->text[out->size] = '\0';
        }
    }
    return KESTRO_STATUS_OK;
}

kestro_status kestro_words_find(const kestro_document *document, const kestro_source_words *const *words,
                                const char *query, size_t query_length, kestro_text_matches *out) {
    if (out == nullptr) return KESTRO_STATUS_INVALID_ARGUMENT;
    *out = {};
    if (document == nullptr || query == nullptr || (words == nullptr && document->source_count > 0))
        return KESTRO_STATUS_INVALID_ARGUMENT;
    kestro_text_buffer folded_query{};
    fold_state state;
    // The query is folded the same way as the text, so its leading and trailing spaces vanish. A
    // query of only spaces folds to nothing, and the size test in the loop then finds no matches.
    kestro_status status = append_folded(std::string_view(query, query_length), &folded_query, &state);
    for (size_t k = 0; status == KESTRO_STATUS_OK && folded_query.size > 0 && k < document->source_count; ++k)
        if (words[k] != nullptr)
            status = find_in_source(k, document->sources[k], *words[k],
                                    std::string_view(folded_query.text, folded_query.size), out);
    kestro_text_buffer_destroy(&folded_query);
    // On an error, the matches already found in earlier sources are freed as well.
    if (status != KESTRO_STATUS_OK) kestro_text_matches_destroy(out);
    return status;
}
