// The invisible text layer: words as Identity-H text in render mode 3, and
// the one font they are set in, a TrueType font of one glyph, a plain box
// that render mode 3 never paints, built here table by table so that no font
// file ships with us.
#include <libdeflate.h>

#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pdf_text_internal.h"

namespace {

// Every character is half an em wide; a word's horizontal scaling stretches
// its characters to the width of its box.
constexpr int32_t kGlyphWidth = 500;
constexpr int32_t kAscent = 800;
constexpr int32_t kDescent = -200;
constexpr uint16_t kUnitsPerEm = 1000;
constexpr uint16_t kReplacement = 0xFFFD;
constexpr uint32_t kMaxTextSize = UINT32_MAX;
constexpr size_t kInitialWords = 64;
constexpr size_t kInitialText = 1024;
constexpr size_t kWordCodes = 256;
constexpr size_t kOperatorCapacity = 160;
// Horizontal scaling outside this range means a box that is no word.
constexpr int64_t kMinScaling = 1;
constexpr int64_t kMaxScaling = 100000;
// The CID-to-glyph map sends every code to glyph 1, two bytes each.
constexpr size_t kCodeCount = 65536;
constexpr int kMapCompressionLevel = 9;
// A cross-reference entry holds an offset in ten decimal digits.
constexpr uint64_t kOffsetLimit = 10'000'000'000u;

// --- The font file ----------------------------------------------------------
// Tables in tag order, as the table directory lists them. Big-endian bytes.

struct font_builder {
    std::array<uint8_t, 512> bytes{};
    size_t size = 0;

    constexpr void u8(uint32_t value) { bytes[size++] = static_cast<uint8_t>(value); }
    constexpr void u16(int32_t value) {
        u8(static_cast<uint32_t>(value) >> 8);
        u8(static_cast<uint32_t>(value));
    }
    constexpr void u32(uint32_t value) {
        u16(static_cast<int32_t>(value >> 16));
        u16(static_cast<int32_t>(value & 0xFFFF));
    }
    constexpr void zeros(size_t count) {
        for (size_t k = 0; k < count; ++k)
            u8(0);
    }
    constexpr void pad() {
        while (size % 4 != 0)
            u8(0);
    }
    constexpr uint32_t read32(size_t at) const {
        return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 |
               bytes[at + 3];
    }
    constexpr void write32(size_t at, uint32_t value) {
        bytes[at] = static_cast<uint8_t>(value >> 24);
        bytes[at + 1] = static_cast<uint8_t>(value >> 16);
        bytes[at + 2] = static_cast<uint8_t>(value >> 8);
        bytes[at + 3] = static_cast<uint8_t>(value);
    }
    // Tables are padded to four bytes, so their sums read whole words.
    constexpr uint32_t checksum(size_t from, size_t to) const {
        uint32_t sum = 0;
        for (size_t at = from; at < to; at += 4)
            sum += read32(at);
        return sum;
    }
};

constexpr uint32_t tag(const char (&name)[5]) {
    return uint32_t{static_cast<uint8_t>(name[0])} << 24 | uint32_t{static_cast<uint8_t>(name[1])} << 16 |
           uint32_t{static_cast<uint8_t>(name[2])} << 8 | static_cast<uint8_t>(name[3]);
}

constexpr void cmap_table(font_builder &f) {
    f.u16(0), f.u16(1);             // version, one subtable
    f.u16(3), f.u16(1), f.u32(12);  // Windows Unicode BMP, right after this header
    // Format 4 with the closing segment only: no character has a glyph of its own.
    f.u16(4), f.u16(24), f.u16(0);           // format, length, language
    f.u16(2), f.u16(2), f.u16(0), f.u16(0);  // segCountX2, searchRange, entrySelector, rangeShift
    f.u16(0xFFFF), f.u16(0), f.u16(0xFFFF), f.u16(1), f.u16(0);  // end, pad, start, delta, range offset
}

constexpr void head_table(font_builder &f) {
    f.u32(0x00010000), f.u32(0x00010000), f.u32(0);                 // version, revision, checksum adjustment
    f.u32(0x5F0F3CF5), f.u16(3), f.u16(kUnitsPerEm);                // magic, flags, units per em
    f.zeros(16);                                                    // created, modified
    f.u16(0), f.u16(kDescent), f.u16(kGlyphWidth), f.u16(kAscent);  // bounding box
    f.u16(0), f.u16(8), f.u16(2), f.u16(0),
        f.u16(0);  // style, smallest size, direction, short loca, glyph format
}

constexpr void hhea_table(font_builder &f) {
    f.u32(0x00010000), f.u16(kAscent), f.u16(kDescent), f.u16(0);  // version, ascender, descender, gap
    f.u16(kGlyphWidth), f.u16(0), f.u16(0), f.u16(kGlyphWidth);    // widest advance, bearings, extent
    f.u16(1), f.u16(0), f.u16(0), f.zeros(8);                      // caret rise, run, offset, reserved
    f.u16(0), f.u16(2);                                            // metric format, two metrics
}

constexpr void hmtx_table(font_builder &f) {
    for (int glyph = 0; glyph < 2; ++glyph)
        f.u16(kGlyphWidth), f.u16(0);
}

// Glyph 0 is empty, glyph 1 takes the glyph table's 34 bytes (offsets in words).
constexpr void loca_table(font_builder &f) {
    f.u16(0), f.u16(0), f.u16(17);
}

constexpr void maxp_table(font_builder &f) {
    f.u32(0x00010000), f.u16(2);                            // version 1.0, two glyphs
    f.u16(4), f.u16(1), f.zeros(4), f.u16(2), f.zeros(16);  // one box of four points, two zones, no programs
}

// No names: readers call the font by the name the PDF gives it.
constexpr void name_table(font_builder &f) {
    f.u16(0), f.u16(0), f.u16(6);
}

constexpr void post_table(font_builder &f) {
    f.u32(0x00030000), f.u32(0), f.u16(-100), f.u16(50), f.u32(1), f.zeros(16);
}

struct font_table {
    uint32_t tag;
    void (*fill)(font_builder &);
};

// The box of glyph 1, from the descent to the ascent. Readers that measure
// text by its glyphs' outlines (MuPDF among them) drop glyphs without one.
constexpr void glyf_table(font_builder &f) {
    f.u16(1), f.u16(0), f.u16(kDescent), f.u16(kGlyphWidth), f.u16(kAscent);  // one contour, bounds
    f.u16(3), f.u16(0);                                                       // last point, no instructions
    f.u8(1), f.u8(1), f.u8(1), f.u8(1);  // four points on the curve, two-byte coordinates
    f.u16(0), f.u16(kGlyphWidth), f.u16(0), f.u16(-kGlyphWidth);     // x steps
    f.u16(kDescent), f.u16(0), f.u16(kAscent - kDescent), f.u16(0);  // y steps
}

constexpr font_table kFontTables[] = {
    {tag("cmap"), cmap_table}, {tag("glyf"), glyf_table}, {tag("head"), head_table},
    {tag("hhea"), hhea_table}, {tag("hmtx"), hmtx_table}, {tag("loca"), loca_table},
    {tag("maxp"), maxp_table}, {tag("name"), name_table}, {tag("post"), post_table},
};
constexpr size_t kFontTableCount = std::size(kFontTables);

constexpr font_builder build_font() {
    font_builder f;
    // Directory: 9 tables, so the search range is 8 * 16 and its log is 3.
    f.u32(0x00010000), f.u16(kFontTableCount), f.u16(128), f.u16(3), f.u16(kFontTableCount * 16 - 128);
    const size_t directory = f.size;
    f.zeros(16 * kFontTableCount);
    size_t head_at = 0;
    for (size_t k = 0; k < kFontTableCount; ++k) {
        const size_t start = f.size;
        kFontTables[k].fill(f);
        const size_t length = f.size - start;
        f.pad();
        if (kFontTables[k].tag == tag("head")) head_at = start;
        const size_t entry = directory + 16 * k;
        f.write32(entry, kFontTables[k].tag);
        f.write32(entry + 4, f.checksum(start, f.size));
        f.write32(entry + 8, static_cast<uint32_t>(start));
        f.write32(entry + 12, static_cast<uint32_t>(length));
    }
    f.write32(head_at + 8, 0xB1B0AFBAu - f.checksum(0, f.size));
    return f;
}

constexpr font_builder kFont = build_font();

// --- Text -------------------------------------------------------------------

// The next code point of UTF-8 text, or U+FFFD for a malformed sequence
// (which then consumes one byte).
uint32_t next_code_point(const uint8_t *text, size_t length, size_t *at) {
    const uint8_t lead = text[*at];
    size_t count = 0;
    uint32_t point = 0;
    uint32_t least = 0;
    if (lead < 0x80) {
        ++*at;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        count = 1, point = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        count = 2, point = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        count = 3, point = lead & 0x07, least = 0x10000;
    } else {
        ++*at;
        return kReplacement;
    }
    if (length - *at <= count) {
        ++*at;
        return kReplacement;
    }
    for (size_t k = 1; k <= count; ++k) {
        const uint8_t next = text[*at + k];
        if ((next & 0xC0) != 0x80) {
            ++*at;
            return kReplacement;
        }
        point = point << 6 | (next & 0x3F);
    }
    *at += count + 1;
    if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return kReplacement;
    return point;
}

bool buffer_append(pdf_text_buffer *buffer, const char *bytes, size_t count) {
    if (count > buffer->capacity - buffer->size) {
        size_t capacity = buffer->capacity == 0 ? kInitialText : buffer->capacity;
        while (capacity - buffer->size < count) {
            if (capacity > SIZE_MAX / 2) return false;
            capacity *= 2;
        }
        char *grown = static_cast<char *>(std::realloc(buffer->bytes, capacity));
        if (grown == nullptr) return false;
        buffer->bytes = grown;
        buffer->capacity = capacity;
    }
    std::memcpy(buffer->bytes + buffer->size, bytes, count);
    buffer->size += count;
    return true;
}

// Hundredths as a decimal, whatever the process's numeric locale.
int format_hundredths(char *out, size_t capacity, int64_t hundredths) {
    const char *sign = hundredths < 0 ? "-" : "";
    const uint64_t magnitude = hundredths < 0 ? 0 - static_cast<uint64_t>(hundredths) : hundredths;
    return std::snprintf(out, capacity, "%s%" PRIu64 ".%02" PRIu64, sign, magnitude / 100, magnitude % 100);
}

int64_t to_hundredths(double value) {
    return static_cast<int64_t>(value * 100.0 + (value < 0 ? -0.5 : 0.5));
}

// One word: font size, horizontal scaling and origin, then its codes in hex.
bool append_word(const kestro_pdf_word &word, const char *text, double scale_x, double scale_y,
                 uint32_t height_pt, pdf_text_buffer *out) {
    uint16_t codes[kWordCodes];
    const size_t count = pdf_text_codes(text, word.text_length, codes, kWordCodes);
    if (count == 0 || count > kWordCodes) return true;  // nothing to place, or no word
    const double font_size = (word.bottom - word.top) * scale_y;
    const double width = (word.right - word.left) * scale_x;
    const double natural = static_cast<double>(count) * font_size * kGlyphWidth / kUnitsPerEm;
    const int64_t scaling = to_hundredths(100.0 * width / natural);
    if (font_size <= 0 || scaling < kMinScaling * 100 || scaling > kMaxScaling * 100) return true;
    char numbers[4][32];
    format_hundredths(numbers[0], sizeof numbers[0], to_hundredths(font_size));
    format_hundredths(numbers[1], sizeof numbers[1], scaling);
    format_hundredths(numbers[2], sizeof numbers[2], to_hundredths(word.left * scale_x));
    format_hundredths(numbers[3], sizeof numbers[3], to_hundredths(height_pt - word.baseline * scale_y));
    char operators[kOperatorCapacity];
    const int length = std::snprintf(operators, sizeof operators, "/F0 %s Tf %s Tz 1 0 0 1 %s %s Tm <",
                                     numbers[0], numbers[1], numbers[2], numbers[3]);
    if (length < 0 || static_cast<size_t>(length) >= sizeof operators) return false;
    if (!buffer_append(out, operators, static_cast<size_t>(length))) return false;
    char hex[4 * kWordCodes];
    for (size_t k = 0; k < count; ++k)
        std::snprintf(hex + 4 * k, 5, "%04X", codes[k]);
    return buffer_append(out, hex, 4 * count) && buffer_append(out, "> Tj\n", 5);
}

// --- Font objects -----------------------------------------------------------

constexpr char kToUnicodeHead[] =
    "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
    "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
    "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
    "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
constexpr char kToUnicodeTail[] = "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
// A range may vary only in its last byte, and a block holds at most 100.
constexpr unsigned kRangesPerBlock = 100;

// Every code stands for itself; the surrogate halves are never written.
bool append_to_unicode(pdf_text_buffer *out) {
    if (!buffer_append(out, kToUnicodeHead, sizeof kToUnicodeHead - 1)) return false;
    unsigned highs[256];
    unsigned count = 0;
    for (unsigned high = 0; high < 256; ++high)
        if (high < 0xD8 || high > 0xDF) highs[count++] = high;
    for (unsigned first = 0; first < count; first += kRangesPerBlock) {
        const unsigned block = count - first < kRangesPerBlock ? count - first : kRangesPerBlock;
        char line[64];
        int length = std::snprintf(line, sizeof line, "%u beginbfrange\n", block);
        if (!buffer_append(out, line, static_cast<size_t>(length))) return false;
        for (unsigned k = first; k < first + block; ++k) {
            length = std::snprintf(line, sizeof line, "<%02X00> <%02XFF> <%02X00>\n", highs[k], highs[k],
                                   highs[k]);
            if (!buffer_append(out, line, static_cast<size_t>(length))) return false;
        }
        if (!buffer_append(out, "endbfrange\n", 11)) return false;
    }
    return buffer_append(out, kToUnicodeTail, sizeof kToUnicodeTail - 1);
}

// The map, compressed: 128 KiB of the same two bytes shrink to a few hundred.
kestro_status compress_glyph_map(pdf_text_buffer *out) {
    uint8_t *map = static_cast<uint8_t *>(std::malloc(2 * kCodeCount));
    libdeflate_compressor *compressor = libdeflate_alloc_compressor(kMapCompressionLevel);
    kestro_status status = KESTRO_STATUS_OUT_OF_MEMORY;
    if (map != nullptr && compressor != nullptr) {
        for (size_t code = 0; code < kCodeCount; ++code)
            map[2 * code] = 0, map[2 * code + 1] = 1;
        const size_t bound = libdeflate_zlib_compress_bound(compressor, 2 * kCodeCount);
        out->bytes = static_cast<char *>(std::malloc(bound));
        if (out->bytes != nullptr) {
            out->capacity = bound;
            out->size = libdeflate_zlib_compress(compressor, map, 2 * kCodeCount, out->bytes, bound);
            status = out->size != 0 ? KESTRO_STATUS_OK : KESTRO_STATUS_TOO_LARGE;
        }
    }
    libdeflate_free_compressor(compressor);
    std::free(map);
    return status;
}

bool begin_text_object(pdf_stream *stream, int64_t *offsets, size_t object) {
    const uint64_t position = pdf_stream_position(stream);
    if (stream->failed || position >= kOffsetLimit) return false;
    offsets[object] = static_cast<int64_t>(position);
    return pdf_stream_printf(stream, "%zu 0 obj\n", object);
}

bool write_stream_object(pdf_stream *stream, int64_t *offsets, size_t object, const char *extra,
                         const void *bytes, size_t size) {
    return begin_text_object(stream, offsets, object) &&
           pdf_stream_printf(stream, "<< %s/Length %zu >>\nstream\n", extra, size) &&
           pdf_stream_write(stream, bytes, size) && pdf_stream_printf(stream, "\nendstream\nendobj\n");
}

}  // namespace

kestro_status kestro_pdf_text_layer_add(kestro_pdf_text_layer *layer, int32_t left, int32_t top,
                                        int32_t right, int32_t bottom, int32_t baseline, const char *text,
                                        size_t text_length) {
    if (layer == nullptr || text == nullptr) return KESTRO_STATUS_INVALID_ARGUMENT;
    size_t first = 0;
    while (first < text_length && text[first] == ' ')
        ++first;
    while (text_length > first && (text[text_length - 1] == ' ' || text[text_length - 1] == '\n'))
        --text_length;
    if (first == text_length || right <= left || bottom <= top) return KESTRO_STATUS_OK;
    const size_t length = text_length - first;
    if (length > kMaxTextSize - layer->text_size) return KESTRO_STATUS_TOO_LARGE;
    if (layer->word_count == layer->word_capacity) {
        const uint64_t capacity = layer->word_capacity == 0 ? kInitialWords : 2 * layer->word_capacity;
        if (capacity > SIZE_MAX / sizeof(kestro_pdf_word)) return KESTRO_STATUS_TOO_LARGE;
        auto *grown = static_cast<kestro_pdf_word *>(
            std::realloc(layer->words, static_cast<size_t>(capacity) * sizeof(kestro_pdf_word)));
        if (grown == nullptr) return KESTRO_STATUS_OUT_OF_MEMORY;
        layer->words = grown;
        layer->word_capacity = capacity;
    }
    pdf_text_buffer buffer{layer->text, static_cast<size_t>(layer->text_size),
                           static_cast<size_t>(layer->text_capacity)};
    if (!buffer_append(&buffer, text + first, length)) return KESTRO_STATUS_OUT_OF_MEMORY;
    layer->text = buffer.bytes;
    layer->text_capacity = buffer.capacity;
    layer->words[layer->word_count++] = kestro_pdf_word{left,
                                                        top,
                                                        right,
                                                        bottom,
                                                        baseline,
                                                        static_cast<uint32_t>(layer->text_size),
                                                        static_cast<uint32_t>(length),
                                                        0};
    layer->text_size = buffer.size;
    return KESTRO_STATUS_OK;
}

void kestro_pdf_text_layer_destroy(kestro_pdf_text_layer *layer) {
    if (layer == nullptr) return;
    std::free(layer->words);
    std::free(layer->text);
    *layer = kestro_pdf_text_layer{};
}

void pdf_text_buffer_free(pdf_text_buffer *buffer) {
    std::free(buffer->bytes);
    *buffer = pdf_text_buffer{};
}

size_t pdf_text_codes(const char *text, size_t length, uint16_t *codes, size_t capacity) {
    const auto *bytes = reinterpret_cast<const uint8_t *>(text);
    size_t count = 0;
    for (size_t at = 0; at < length;) {
        const uint32_t point = next_code_point(bytes, length, &at);
        if (count < capacity) codes[count] = point > 0xFFFF ? kReplacement : static_cast<uint16_t>(point);
        ++count;
    }
    return count;
}

kestro_status pdf_text_content(const kestro_pdf_text_layer *layer, uint32_t width, uint32_t height,
                               uint32_t width_pt, uint32_t height_pt, pdf_text_buffer *out) {
    if (layer == nullptr || layer->word_count == 0) return KESTRO_STATUS_OK;
    if (width == 0 || height == 0) return KESTRO_STATUS_INVALID_ARGUMENT;
    const double scale_x = static_cast<double>(width_pt) / width;
    const double scale_y = static_cast<double>(height_pt) / height;
    // Render mode 3 neither fills nor strokes: the words are there for readers, not for the eye.
    if (!buffer_append(out, "BT 3 Tr\n", 8)) return KESTRO_STATUS_OUT_OF_MEMORY;
    for (uint64_t k = 0; k < layer->word_count; ++k) {
        const kestro_pdf_word &word = layer->words[k];
        if (word.text_offset > layer->text_size || word.text_length > layer->text_size - word.text_offset)
            return KESTRO_STATUS_INVALID_ARGUMENT;
        if (!append_word(word, layer->text + word.text_offset, scale_x, scale_y, height_pt, out))
            return KESTRO_STATUS_OUT_OF_MEMORY;
    }
    return buffer_append(out, "ET\n", 3) ? KESTRO_STATUS_OK : KESTRO_STATUS_OUT_OF_MEMORY;
}

std::span<const uint8_t> pdf_text_font_file() {
    return {kFont.bytes.data(), kFont.size};
}

kestro_status pdf_text_write_font(pdf_stream *stream, int64_t *offsets, size_t first_object) {
    const size_t f = first_object;
    pdf_text_buffer to_unicode{};
    pdf_text_buffer glyph_map{};
    kestro_status status =
        append_to_unicode(&to_unicode) ? compress_glyph_map(&glyph_map) : KESTRO_STATUS_OUT_OF_MEMORY;
    char font_length[48];
    std::snprintf(font_length, sizeof font_length, "/Length1 %zu ", kFont.size);
    if (status == KESTRO_STATUS_OK) {
        const bool written =
            begin_text_object(stream, offsets, f) &&
            pdf_stream_printf(stream,
                              "<< /Type /Font /Subtype /Type0 /BaseFont /GlyphLessFont /Encoding /Identity-H "
                              "/DescendantFonts [%zu 0 R] /ToUnicode %zu 0 R >>\nendobj\n",
                              f + 1, f + 4) &&
            begin_text_object(stream, offsets, f + 1) &&
            pdf_stream_printf(stream,
                              "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /GlyphLessFont /CIDSystemInfo "
                              "<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor "
                              "%zu 0 R /DW %d /CIDToGIDMap %zu 0 R >>\nendobj\n",
                              f + 2, kGlyphWidth, f + 5) &&
            begin_text_object(stream, offsets, f + 2) &&
            pdf_stream_printf(stream,
                              "<< /Type /FontDescriptor /FontName /GlyphLessFont /Flags 5 /FontBBox [0 %d %d "
                              "%d] /ItalicAngle 0 /Ascent %d /Descent %d /CapHeight %d /StemV 80 /FontFile2 "
                              "%zu 0 R >>\nendobj\n",
                              kDescent, kGlyphWidth, kAscent, kAscent, kDescent, kAscent, f + 3) &&
            write_stream_object(stream, offsets, f + 3, font_length, kFont.bytes.data(), kFont.size) &&
            write_stream_object(stream, offsets, f + 4, "", to_unicode.bytes, to_unicode.size) &&
            write_stream_object(stream, offsets, f + 5, "/Filter /FlateDecode ", glyph_map.bytes,
                                glyph_map.size);
        if (!written) status = KESTRO_STATUS_IO_ERROR;
    }
    pdf_text_buffer_free(&to_unicode);
    pdf_text_buffer_free(&glyph_map);
    return status;
}
