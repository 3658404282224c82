// The invisible text layer of a searchable PDF page: recognised words, drawn
// in render mode 3 over the page image so that readers can search, select and
// copy them while the page looks exactly as it does without them.
//
// The words are set in one small embedded font (a Type0 font with
// Identity-H encoding whose character codes are the UTF-16 code units of the
// text, each mapped back to itself by a ToUnicode CMap), so any script,
// Chinese and Japanese included, comes out of a reader as the real
// characters. Each word is stretched horizontally to the width of its box.
#pragma once

#include "status.h"

// One word, in pixels of the page image (origin top left, y down).
struct kestro_pdf_word {
    int32_t left;
    int32_t top;
    int32_t right;         // exclusive
    int32_t bottom;        // exclusive
    int32_t baseline;      // the row the letters stand on
    uint32_t text_offset;  // into the layer's `text`
    uint32_t text_length;  // UTF-8 bytes
    uint8_t confidence;    // 0 to 100, as the engine judged the word; not written to the file
};

// The words of one page, in reading order. Zeroed is an empty layer.
struct kestro_pdf_text_layer {
    kestro_pdf_word *words;
    uint64_t word_count;
    uint64_t word_capacity;
    char *text;  // UTF-8 of every word, one after the other, no separators
    uint64_t text_size;
    uint64_t text_capacity;
};

// Appends a word. Text that is empty or only spaces, or a box that is empty,
// adds nothing and succeeds. KESTRO_STATUS_INVALID_ARGUMENT for a null layer
// or text, KESTRO_STATUS_TOO_LARGE past 4 GiB of text,
// KESTRO_STATUS_OUT_OF_MEMORY (the layer is then unchanged).
kestro_status kestro_pdf_text_layer_add(kestro_pdf_text_layer *layer, int32_t left, int32_t top,
                                        int32_t right, int32_t bottom, int32_t baseline, const char *text,
                                        size_t text_length);
// Frees the words and zeroes the record; accepts null.
void kestro_pdf_text_layer_destroy(kestro_pdf_text_layer *layer);
