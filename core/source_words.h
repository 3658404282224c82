// The words recognised in one source image, kept in the image's own pixels so
// that they are read once and follow the image wherever the layout puts it:
// a crop, an overlap join or a black-out only hides some of them.
#pragma once

#include "document.h"

enum kestro_word_flag : uint8_t {
    KESTRO_WORD_STARTS_LINE = 1,
    KESTRO_WORD_STARTS_PARAGRAPH = 2,
};

// A word's box in image pixels (right and bottom exclusive); top and bottom
// are its line's, so that a line's words share one height.
struct kestro_source_word {
    uint32_t left;
    uint32_t top;
    uint32_t right;
    uint32_t bottom;
    uint32_t baseline;
    uint32_t text_offset;  // into the record's `text`
    uint32_t text_length;  // UTF-8 bytes
    uint8_t confidence;    // 0 to 100
    uint8_t flags;         // kestro_word_flag
};

// Words in reading order. Zeroed is an image with no words.
struct kestro_source_words {
    kestro_source_word *words;
    size_t word_count;
    size_t word_capacity;
    char *text;  // every word's UTF-8, one after the other
    size_t text_size;
    size_t text_capacity;
};

// Appends `word` (its text fields are ignored) with `text`. An empty box or
// text adds nothing and succeeds. KESTRO_STATUS_INVALID_ARGUMENT for a null
// record, word or text; KESTRO_STATUS_TOO_LARGE past 4 GiB of text;
// KESTRO_STATUS_OUT_OF_MEMORY, the record then unchanged.
kestro_status kestro_source_words_add(kestro_source_words *words, const kestro_source_word *word,
                                      const char *text, size_t text_length);
// Appends every word of `from` after those of `to`; on failure `to` is unchanged.
kestro_status kestro_source_words_append(kestro_source_words *to, const kestro_source_words *from);
// A copy of `from` into *out (cleared first).
kestro_status kestro_source_words_copy(const kestro_source_words *from, kestro_source_words *out);
// Marks where lines and paragraphs start in words read in order: a word
// starts a line when its line's box is not the previous word's, or it stands
// left of it; a line starts a paragraph when the gap above it is taller than
// most of a line.
void kestro_source_words_mark_lines(kestro_source_words *words);
// Frees the words and zeroes the record; accepts null.
void kestro_source_words_destroy(kestro_source_words *words);

// Whether the page shows the word: its centre lies in the rows the stack
// shows of the image and the columns its crop keeps, and no black-out meets
// its box.
bool kestro_source_word_shown(const kestro_source *source, const kestro_source_word *word);
