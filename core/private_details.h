// Finding the private details a capture shows in its recognised words:
// e-mail addresses and phone numbers, so that they can be blacked out.
#pragma once

#include "source_words.h"

// The rectangles covering every e-mail address and phone number among the
// shown words of `source`, each a little larger than its words, into
// *out_areas (from malloc, for the caller to free; cleared first) and
// *out_count. A phone number is a run of words on one line made only of
// digits and + ( ) - . / with 7 to 15 digits in all, not a date.
kestro_status kestro_words_private_areas(const kestro_source *source, const kestro_source_words *words,
                                         kestro_black_out **out_areas, size_t *out_count);

// Whether `text` reads as an e-mail address (punctuation around it aside).
bool kestro_text_is_email(const char *text, size_t length);
