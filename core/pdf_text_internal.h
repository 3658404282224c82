// Pieces of the text layer that the PDF writer and the tests reach: the
// content operators of a page's words and the font objects they refer to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "pdf_text.h"
#include "pdf_writer_internal.h"

// Objects the font takes, written once after the last page of a file whose
// pages carry words: Type0 font, CID font, descriptor, font file, ToUnicode
// CMap and CID-to-glyph map, in that order.
constexpr size_t kPdfTextFontObjects = 6;

// Bytes that grow as they are appended; zeroed is empty.
struct pdf_text_buffer {
    char *bytes;
    size_t size;
    size_t capacity;
};
void pdf_text_buffer_free(pdf_text_buffer *buffer);

// Appends the operators that draw the layer's words, invisible, over a page
// image of `width` x `height` pixels stretched over `width_pt` x `height_pt`,
// naming the font /F0. Nothing is appended for a layer without words.
// KESTRO_STATUS_OUT_OF_MEMORY, KESTRO_STATUS_INVALID_ARGUMENT for words whose
// text lies outside the layer's.
kestro_status pdf_text_content(const kestro_pdf_text_layer *layer, uint32_t width, uint32_t height,
                               uint32_t width_pt, uint32_t height_pt, pdf_text_buffer *out);

// The character codes of UTF-8 text as the font encodes them: UTF-16 code
// units, with U+FFFD for malformed bytes and for characters beyond the Basic
// Multilingual Plane (the font maps single code units only). Returns the
// number of codes; writes at most `capacity` of them.
size_t pdf_text_codes(const char *text, size_t length, uint16_t *codes, size_t capacity);

// The embedded font: a TrueType font whose one glyph, a box, every code maps to.
std::span<const uint8_t> pdf_text_font_file();

// Writes the font's objects from `first_object` on, recording their offsets.
kestro_status pdf_text_write_font(pdf_stream *stream, int64_t *offsets, size_t first_object);
