// The invisible text layer: the font file must be a well-formed TrueType
// font, the codes must be the text's UTF-16, each word must land on its box,
// and a file with words must be a valid PDF from which readers extract them,
// while a file without words stays exactly as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kestro.h"
#include "pdf_text_internal.h"

namespace {

namespace fs = std::filesystem;

// Big-endian 32-bit read, the byte order of every integer in a TrueType file; the caller keeps at
// + 4 within the span.
uint32_t be32(std::span<const uint8_t> b, size_t at) {
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}
// Big-endian 16-bit read; promotion to int before the shift keeps the high byte.
uint16_t be16(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint16_t>(b[at] << 8 | b[at + 1]);
}

// One record of the font's table directory; offset and length count bytes from the file's start.
struct table_entry {
    uint32_t checksum, offset, length;
};

// Looks up a table by its four-byte tag. The table count sits at byte 4 of the header, and the
// 16-byte records start at byte 12, each holding tag, checksum, offset and length in that order.
// If no record matches, it returns false and leaves out untouched.
bool find_table(std::span<const uint8_t> font, const char *tag, table_entry *out) {
    const uint16_t count = be16(font, 4);
    for (uint16_t k = 0; k < count; ++k) {
        const size_t entry = 12 + 16 * size_t{k};
        if (std::string(reinterpret_cast<const char *>(font.data() + entry), 4) != tag) continue;
        *out = table_entry{be32(font, entry + 4), be32(font, entry + 8), be32(font, entry + 12)};
        return true;
    }
    return false;
}

// Checks the embedded font by hand against the TrueType layout: 4-byte alignment, the whole-file
// sum, the checksum and sort order of each table, and the glyph count that maxp, hhea, hmtx and
// loca must share.
TEST(PdfTextFont, IsAWellFormedTrueTypeFontWithOneBoxGlyph) {
    const std::span<const uint8_t> font = pdf_text_font_file();
    ASSERT_GE(font.size(), 12u);
    // A multiple of four lets the whole file be summed as 32-bit words with no tail.
    ASSERT_EQ(font.size() % 4, 0u);
    EXPECT_EQ(be32(font, 0), 0x00010000u) << "TrueType outlines";
    // The sum wraps modulo 2^32, as the format's checksums do.
    uint32_t whole = 0;
    for (size_t at = 0; at < font.size(); at += 4)
        whole += be32(font, at);
    EXPECT_EQ(whole, 0xB1B0AFBAu) << "the head table's adjustment makes the file sum to the magic";

    const uint16_t count = be16(font, 4);
    std::string previous;
    for (uint16_t k = 0; k < count; ++k) {
        const size_t entry = 12 + 16 * size_t{k};
        const std::string tag(reinterpret_cast<const char *>(font.data() + entry), 4);
        // previous starts empty, so the first tag always passes.
        EXPECT_LT(previous, tag) << "tables are listed in tag order";
        previous = tag;
        const uint32_t offset = be32(font, entry + 8), length = be32(font, entry + 12);
        ASSERT_EQ(offset % 4, 0u) << tag;
        ASSERT_LE(uint64_t{offset} + length, font.size()) << tag;
        if (tag == "head") continue;  // its sum includes the adjustment, which readers skip
        uint32_t sum = 0;
        // Each table is summed padded to four bytes, so a length of 54 is summed over 56 bytes.
        for (size_t at = offset; at < offset + ((length + 3) & ~3u); at += 4)
            sum += be32(font, at);
        EXPECT_EQ(sum, be32(font, entry + 4)) << tag << " checksum";
    }
    for (const char *required : {"cmap", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "name", "post"}) {
        table_entry table{};
        EXPECT_TRUE(find_table(font, required, &table)) << required << " is missing";
    }
    table_entry maxp{}, hhea{}, hmtx{}, loca{}, head{};
    ASSERT_TRUE(find_table(font, "maxp", &maxp) && find_table(font, "hhea", &hhea) &&
                find_table(font, "hmtx", &hmtx) && find_table(font, "loca", &loca) &&
                find_table(font, "head", &head));
    // numGlyphs at byte 4 of maxp: glyph 0 and the one box glyph.
    const uint16_t glyphs = be16(font, maxp.offset + 4);
    EXPECT_EQ(glyphs, 2u);
    // numberOfHMetrics at byte 34 of hhea must cover every glyph, so hmtx holds 4 bytes (advance
    // and side bearing) per glyph.
    EXPECT_EQ(be16(font, hhea.offset + 34), glyphs) << "one metric per glyph";
    EXPECT_EQ(hmtx.length, 4u * glyphs);
    // indexToLocFormat at byte 50 of head; 0 means loca stores offsets halved in 16 bits, in
    // glyphs + 1 two-byte entries.
    EXPECT_EQ(be16(font, head.offset + 50), 0u) << "short loca offsets";
    EXPECT_EQ(loca.length, 2u * (glyphs + 1u));
    table_entry glyf{};
    ASSERT_TRUE(find_table(font, "glyf", &glyf));
    // Entries 0 and 1 are both zero, so glyph 0 has no outline. Entry 2, doubled, is where glyph 1
    // ends, which must be the end of glyf.
    EXPECT_EQ(be16(font, loca.offset + 2), 0u) << "glyph 0 is empty";
    EXPECT_EQ(2u * be16(font, loca.offset + 4), glyf.length) << "glyph 1 fills the glyph table";
    // numberOfContours opens the glyph record.
    EXPECT_EQ(be16(font, glyf.offset), 1u) << "glyph 1 is one contour";
    // unitsPerEm sits at byte 18 of head.
    EXPECT_EQ(be16(font, head.offset + 18), 1000u) << "units per em match the PDF's widths";
}

// Text becomes one 16-bit code per character. BMP characters keep their UTF-16 value, anything
// beyond the BMP becomes a single U+FFFD rather than a surrogate pair, and malformed UTF-8 becomes
// U+FFFD in the counts each row shows: a cut-short three-byte sequence gives two.
TEST(PdfTextCodes, AreTheUtf16OfTheTextWithReplacementsForWhatTheFontCannotCarry) {
    const struct {
        const char *text;
        std::vector<uint16_t> codes;
    } cases[] = {
        {"Tolvane", {0x54, 0x6F, 0x6C, 0x76, 0x61, 0x6E, 0x65}},
        {"na\xC3\xAFve", {0x6E, 0x61, 0xEF, 0x76, 0x65}},
        {"\xE4\xB8\xAD\xE6\x96\x87", {0x4E2D, 0x6587}},  // 中文
        {"\xE3\x81\x8B\xE3\x81\xAA", {0x304B, 0x306A}},  // かな
        {"a\xF0\x9F\x98\x80"
         "b",
         {0x61, 0xFFFD, 0x62}},  // beyond the BMP
        {"\xFF"
         "x",
         {0xFFFD, 0x78}},                // not UTF-8
        {"\xE4\xB8", {0xFFFD, 0xFFFD}},  // cut short
        {"\xC0\xAF", {0xFFFD}},          // overlong
        {"\xED\xA0\x80", {0xFFFD}},      // a surrogate half
    };
    for (const auto &c : cases) {
        // Room for 16 codes, more than any case needs. The count is clamped before resizing, in
        // case it reports more codes than fit.
        std::vector<uint16_t> codes(16);
        const size_t count = pdf_text_codes(c.text, std::strlen(c.text), codes.data(), codes.size());
        codes.resize(std::min(count, codes.size()));
        EXPECT_EQ(codes, c.codes) << "for \"" << c.text << "\"";
    }
}

// Renders the layer's content operators for a page of width × height pixels shown as width_pt ×
// height_pt points, returns them as text and frees the buffer. A layer without words leaves the
// buffer empty, read as an empty string.
std::string content_of(const kestro_pdf_text_layer &layer, uint32_t width, uint32_t height, uint32_t width_pt,
                       uint32_t height_pt) {
    pdf_text_buffer buffer{};
    EXPECT_EQ(pdf_text_content(&layer, width, height, width_pt, height_pt, &buffer), KESTRO_STATUS_OK);
    std::string text(buffer.bytes != nullptr ? buffer.bytes : "", buffer.size);
    pdf_text_buffer_free(&buffer);
    return text;
}

TEST(PdfTextContent, StretchesEachWordOverItsBoxOnItsBaselineInvisibly) {
    kestro_pdf_text_layer layer{};
    // Two pixels per point: a 20-pixel line is a 10-point font, and "ab" set
    // at half an em per letter is 10 points wide, stretched to the box's 20.
    ASSERT_EQ(kestro_pdf_text_layer_add(&layer, 10, 20, 50, 40, 36, "ab", 2), KESTRO_STATUS_OK);
    // One CJK character, three UTF-8 bytes, becomes one 16-bit code.
    ASSERT_EQ(kestro_pdf_text_layer_add(&layer, 60, 20, 70, 40, 36, "\xE4\xB8\xAD", 3), KESTRO_STATUS_OK);
    // Words that are no words add nothing.
    ASSERT_EQ(kestro_pdf_text_layer_add(&layer, 80, 20, 90, 40, 36, "  ", 2), KESTRO_STATUS_OK);
    // A box of zero width is dropped too, so only two words remain.
    ASSERT_EQ(kestro_pdf_text_layer_add(&layer, 80, 20, 80, 40, 36, "x", 1), KESTRO_STATUS_OK);
    ASSERT_EQ(layer.word_count, 2u);
    // Scale is 0.5 points per pixel. Box x 10 gives 5, and the baseline at pixel 36 from the top
    // becomes 200 − 18 = 182 points from the bottom. The CJK box is 10 pixels, 5 points, and one
    // half-em glyph at 10 points is also 5 points, so Tz stays 100. Codes are written as UTF-16 in
    // hex, and 3 Tr draws text with neither fill nor stroke.
    EXPECT_EQ(content_of(layer, 200, 400, 100, 200),
              "BT 3 Tr\n"
              "/F0 10.00 Tf 200.00 Tz 1 0 0 1 5.00 182.00 Tm <00610062> Tj\n"
              "/F0 10.00 Tf 100.00 Tz 1 0 0 1 30.00 182.00 Tm <4E2D> Tj\n"
              "ET\n");
    // Destroying twice, and destroying null, must both be harmless; afterwards the layer holds no
    // words.
    kestro_pdf_text_layer_destroy(&layer);
    kestro_pdf_text_layer_destroy(&layer);
    kestro_pdf_text_layer_destroy(nullptr);
    EXPECT_EQ(content_of(layer, 200, 400, 100, 200), "") << "no words, no operators";
}

// Spaces and newlines around each word are cut off. All words share one text buffer and are found
// there by offset and length.
TEST(PdfTextContent, TrimsSpacesAroundAWordAndKeepsItsOwnText) {
    kestro_pdf_text_layer layer{};
    ASSERT_EQ(kestro_pdf_text_layer_add(&layer, 0, 0, 10, 10, 8, " one \n", 6), KESTRO_STATUS_OK);
    ASSERT_EQ(kestro_pdf_text_layer_add(&layer, 0, 0, 10, 10, 8, "two", 3), KESTRO_STATUS_OK);
    ASSERT_EQ(layer.word_count, 2u);
    EXPECT_EQ(std::string(layer.text + layer.words[0].text_offset, layer.words[0].text_length), "one");
    EXPECT_EQ(std::string(layer.text + layer.words[1].text_offset, layer.words[1].text_length), "two");
    // A null text is an error, unlike a blank one, which is skipped with OK.
    EXPECT_EQ(kestro_pdf_text_layer_add(&layer, 0, 0, 1, 1, 1, nullptr, 0), KESTRO_STATUS_INVALID_ARGUMENT);
    kestro_pdf_text_layer_destroy(&layer);
}

// ---------------------------------------------------------------------------
// Whole files, read back by the tools readers are built on.

std::string temp_path(const std::string &name) {
    // Files go under the build's temporary folder, which is created on each call if needed.
    const fs::path dir = fs::path(TOLVANE_TEST_TMPDIR) / "pdf_text";
    fs::create_directories(dir);
    return (dir / name).string();
}

// Reads a whole file as bytes; a missing file reads as empty.
std::string read_all(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Merges standard error into the output, so any warning shows up. A nonzero wait status is
// appended, which keeps a failing but silent command from matching an empty expectation.
std::string command_output(const std::string &command) {
    std::string output;
    FILE *pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return output;
    char chunk[4096];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        output.append(chunk, got);
    const int status = pclose(pipe);
    if (status != 0) output += "\n[exit " + std::to_string(status) + "]";
    return output;
}

// Pixel storage and the page records that point into it, kept together so the pointers stay valid
// while the pages are used.
struct grey_pages {
    std::vector<uint8_t> pixels;
    std::vector<kestro_pdf_page> pages;
};

// Three grey 60 × 80 pages sharing one pixel buffer, with no point size. Only the middle page
// carries the text layer, which may be null or empty.
grey_pages three_pages(const kestro_pdf_text_layer *middle) {
    grey_pages made;
    made.pixels.assign(size_t{60} * 80 * 3, 200);
    for (int k = 0; k < 3; ++k) {
        kestro_pdf_page page{60, 80, 0, 0, made.pixels.data()};
        if (k == 1) page.text = middle;
        made.pages.push_back(page);
    }
    return made;
}

// Writes the same three pages with a worded layer, with no layer and with an empty layer. Without
// text the file uses object numbers 0 to 11: catalog, pages tree and three objects per page. The
// worded file puts its font at 12, just after them, and needs a cross-reference size of 18, six
// objects more.
TEST(PdfTextFile, IsValidAndGivesBackItsWordsWhileFilesWithoutWordsStayAsTheyWere) {
    kestro_pdf_text_layer layer{};
    ASSERT_EQ(kestro_pdf_text_layer_add(&layer, 5, 10, 30, 20, 18, "Searchable", 10), KESTRO_STATUS_OK);
    ASSERT_EQ(kestro_pdf_text_layer_add(&layer, 35, 10, 55, 20, 18, "\xE6\x96\x87\xE5\xAD\x97", 6),
              KESTRO_STATUS_OK);
    const std::string with = temp_path("with-words.pdf"), without = temp_path("without-words.pdf"),
                      empty = temp_path("empty-layer.pdf");
    const grey_pages worded = three_pages(&layer);
    ASSERT_EQ(kestro_pdf_write_rgb(with.c_str(), worded.pages.data(), 3), KESTRO_STATUS_OK);
    const grey_pages plain = three_pages(nullptr);
    ASSERT_EQ(kestro_pdf_write_rgb(without.c_str(), plain.pages.data(), 3), KESTRO_STATUS_OK);
    const kestro_pdf_text_layer nothing{};
    const grey_pages empty_layer = three_pages(&nothing);
    ASSERT_EQ(kestro_pdf_write_rgb(empty.c_str(), empty_layer.pages.data(), 3), KESTRO_STATUS_OK);

    const std::string plain_bytes = read_all(without);
    // Byte equality: an empty layer must add no font, no resource and no operator.
    EXPECT_EQ(read_all(empty), plain_bytes) << "an empty layer changes nothing";
    EXPECT_EQ(plain_bytes.find("/Font"), std::string::npos);
    const std::string worded_bytes = read_all(with);
    EXPECT_NE(worded_bytes.find("/Font << /F0 12 0 R >>"), std::string::npos)
        << "the font follows the last page";
    // The first /Font after the first page object must be the middle page's reference, so the
    // first page has none.
    EXPECT_EQ(worded_bytes.find("/Font", worded_bytes.find("/Type /Page ")),
              worded_bytes.find("/Font << /F0"))
        << "only the page with words refers to it";
    EXPECT_NE(worded_bytes.find("/Size 18 "), std::string::npos);

    // The byte checks above need no tools. Reading back does, so without the tools the test is
    // skipped rather than failed.
    if (std::system("command -v qpdf >/dev/null && command -v pdftotext >/dev/null") != 0)
        GTEST_SKIP() << "qpdf and pdftotext are needed to read the file back";
    EXPECT_EQ(command_output("qpdf --check " + with + " >/dev/null"), "");
    // tr squeezes runs of spaces, newlines and form feeds into one space, so only the words and
    // their order are compared.
    EXPECT_EQ(command_output("pdftotext -q -f 2 -l 2 " + with + " - | tr -s ' \\n\\f' ' '"),
              "Searchable \xE6\x96\x87\xE5\xAD\x97 ");
    // The first page has no layer, so nothing but whitespace may be extracted from it.
    EXPECT_EQ(command_output("pdftotext -q -f 1 -l 1 " + with + " - | tr -d ' \\n\\f'"), "");
    kestro_pdf_text_layer_destroy(&layer);
}

}  // namespace
