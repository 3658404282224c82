// What the recognised words of a document say, as text: in reading order for
// the clipboard, and folded for finding a phrase. Only the words the pages
// show count (kestro_source_word_shown).
#pragma once

#include "source_words.h"

// A growing UTF-8 string, always NUL-terminated once anything was written.
// Zeroed is empty.
struct kestro_text_buffer {
    char *text;
    size_t size;  // bytes before the NUL
    size_t capacity;
};
void kestro_text_buffer_destroy(kestro_text_buffer *buffer);

// Appends the text of the shown words of `source` in reading order: words
// joined by a space (none between two Chinese or Japanese characters), lines
// by a line break, paragraphs by an empty line. Words are kept as read, a
// hyphen at a line's end included. KESTRO_STATUS_OUT_OF_MEMORY leaves the
// buffer as it was.
kestro_status kestro_words_text_append(const kestro_source *source, const kestro_source_words *words,
                                       kestro_text_buffer *out);
// The text of every source of `document` in order, an empty line between
// two sources; `words` holds a record (or null, unread) for each source.
// *out is cleared first.
kestro_status kestro_document_words_text(const kestro_document *document,
                                         const kestro_source_words *const *words, kestro_text_buffer *out);

// What goes between words `before` and `after` of `words` when their text
// is read out: "", " ", "\n" or "\n\n".
const char *kestro_words_separator(const kestro_source_words *words, size_t before, size_t after);
// Appends `text` (`length` bytes) to the buffer; OUT_OF_MEMORY leaves it as it was.
kestro_status kestro_text_buffer_append(kestro_text_buffer *buffer, const char *text, size_t length);

// A match: the words [first_word, end_word) of a source's record.
struct kestro_text_match {
    size_t source;
    size_t first_word;
    size_t end_word;
};

struct kestro_text_matches {
    kestro_text_match *matches;
    size_t count;
    size_t capacity;
};
void kestro_text_matches_destroy(kestro_text_matches *matches);

// Every place, in document order and without overlaps, where the shown
// words of one source read `query` (UTF-8): case is ignored, full-width and
// half-width forms are one, and a line break inside the phrase is as good as
// a space. A query of only spaces finds nothing. *out is cleared first.
kestro_status kestro_words_find(const kestro_document *document, const kestro_source_words *const *words,
                                const char *query, size_t query_length, kestro_text_matches *out);

// The code point `c` as finding compares it: lower case, full-width Latin
// as ASCII, half-width katakana as full-width, the ideographic space as a space.
uint32_t kestro_text_fold(uint32_t c);
