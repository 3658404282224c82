// The fingerprint that tells an edited source from the one that was read, the
// document's record of it, and the check that a file can hold the rows its
// header claims before any of them is decoded.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kestro.h"

namespace {

using bytes = std::vector<uint8_t>;

// Takes the left bytes by value and appends the right ones, so run-length data can be built in
// pieces, as in rle8_rows(4, false) + bytes{8, 1, 0, 1}.
bytes operator+(bytes a, const bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A 32-bit linear congruential step, wrapping modulo 2^32 as unsigned arithmetic does, keeping the
// top byte of each state; the same size and seed always give the same bytes, so a failure reruns
// exactly.
bytes pseudo_random_bytes(size_t size, uint32_t seed) {
    bytes out(size);
    uint32_t state = seed;
    for (uint8_t &byte : out) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(state >> 24);
    }
    return out;
}

// Sizes 31, 32 and 33 straddle one 32-byte stripe, 1 and 7 fall short of it, and 100003 leaves a
// 3-byte tail; seeding with the size gives each length different content.
TEST(Fingerprint, AnyChangedByteOrLengthGivesAnotherFingerprint) {
    for (size_t size :
         {size_t{1}, size_t{7}, size_t{31}, size_t{32}, size_t{33}, size_t{4096}, size_t{100003}}) {
        const bytes original = pseudo_random_bytes(size, static_cast<uint32_t>(size));
        const uint64_t fingerprint = kestro_fingerprint(original.data(), original.size());
        EXPECT_EQ(kestro_fingerprint(original.data(), original.size()), fingerprint) << "size " << size;
        // First byte, the last of a lane, the first after a whole stripe, the tail, the last.
        for (size_t at : {size_t{0}, size_t{7}, size_t{32}, size - size % 32, size - 1}) {
            // Positions past the end are skipped: size 1 tests only byte 0, and when size is a
            // multiple of 32 the tail position equals size; for 100003 it is 100000.
            if (at >= size) continue;
            for (uint8_t flip : {uint8_t{0x01}, uint8_t{0x80}}) {
                bytes edited = original;
                edited[at] ^= flip;
                EXPECT_NE(kestro_fingerprint(edited.data(), edited.size()), fingerprint)
                    << "size " << size << ", byte " << at << " xor " << int{flip};
            }
        }
        // A trailing zero adds no set bits, so only the length taking part can tell the longer
        // buffer apart.
        bytes longer = original;
        longer.push_back(0);
        EXPECT_NE(kestro_fingerprint(longer.data(), longer.size()), fingerprint) << "size " << size;
    }
    // Both calls read the same zero buffer, 32 and then 64 bytes of it, so only the length
    // differs.
    const bytes zeros(64, 0);
    EXPECT_NE(kestro_fingerprint(zeros.data(), 32), kestro_fingerprint(zeros.data(), 64))
        << "runs of zeros of different lengths";
}

// A fingerprint that combined words without regard to their place would give the same value after
// this swap.
TEST(Fingerprint, SwappedWordsAreTold) {
    bytes data = pseudo_random_bytes(64, 5);
    const uint64_t fingerprint = kestro_fingerprint(data.data(), data.size());
    // Two eight-byte words trading places, as rows of a picture moved about would.
    for (size_t i = 0; i < 8; ++i)
        std::swap(data[i], data[8 + i]);
    EXPECT_NE(kestro_fingerprint(data.data(), data.size()), fingerprint);
}

// Each pass changes one field of a copy of base, so the test fails if any of the five fields is
// left out of the comparison.
TEST(SourceIdentity, EveryFieldCounts) {
    const kestro_source_identity base{1, 2, 3, 4, 5};
    EXPECT_TRUE(kestro_source_identity_equal(&base, &base));
    kestro_source_identity other = base;
    for (int field = 0; field < 5; ++field) {
        other = base;
        if (field == 0) other.device = 9;
        if (field == 1) other.inode = 9;
        if (field == 2) other.size = 9;
        if (field == 3) other.modified_ns = 9;
        if (field == 4) other.fingerprint = 9;
        EXPECT_FALSE(kestro_source_identity_equal(&base, &other)) << "field " << field;
    }
    EXPECT_FALSE(kestro_source_identity_equal(&base, nullptr));
}

TEST(SourceIdentity, TheDocumentKeepsOnePerSource) {
    kestro_document *document = nullptr;
    ASSERT_EQ(kestro_document_create(&document), KESTRO_STATUS_OK);
    const kestro_source_info first{"a.png", 10, 20};
    const kestro_source_info second{"b.png", 10, 30};
    // Sources are numbered in the order added: a.png is index 0, b.png index 1.
    ASSERT_EQ(kestro_document_add_source(document, &first, nullptr), KESTRO_STATUS_OK);
    ASSERT_EQ(kestro_document_add_source(document, &second, nullptr), KESTRO_STATUS_OK);
    const kestro_source_identity recorded{11, 12, 13, 14, 15};
    ASSERT_EQ(kestro_document_set_source_identity(document, 1, &recorded), KESTRO_STATUS_OK);

    // Every field starts at 1 so the NOT_FOUND lookup can be seen to clear the output rather than
    // leave stale values.
    kestro_source_identity read{1, 1, 1, 1, 1};
    EXPECT_EQ(kestro_document_source_identity(document, 0, &read), KESTRO_STATUS_NOT_FOUND);
    EXPECT_EQ(read.fingerprint + read.inode, 0u) << "cleared when none was recorded";
    ASSERT_EQ(kestro_document_source_identity(document, 1, &read), KESTRO_STATUS_OK);
    EXPECT_TRUE(kestro_source_identity_equal(&read, &recorded));
    // Index 2 is past both sources and gives INVALID_ARGUMENT, kept apart from NOT_FOUND, where
    // the source exists but has no identity.
    EXPECT_EQ(kestro_document_source_identity(document, 2, &read), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_document_set_source_identity(document, 2, &recorded), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_document_set_source_identity(document, 0, nullptr), KESTRO_STATUS_INVALID_ARGUMENT);
    kestro_document_destroy(document);
}

// --- What a file can hold -----------------------------------------------------

void put_le16(bytes &b, size_t at, uint32_t v) {
    // Little-endian, as BMP fields are: 54 is stored as 0x36 0x00.
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put_le32(bytes &b, size_t at, uint32_t v) {
    put_le16(b, at, v & 0xFFFF);
    put_le16(b, at + 2, v >> 16);
}

// A BMP with a 40-byte info header; `pixels` follow the header directly.
bytes bmp(int32_t width, int32_t height, uint32_t bits, uint32_t compression, const bytes &pixels) {
    // 54 is the 14-byte file header plus the 40-byte info header; offset 2 holds the file size,
    // offset 10 where pixels start, and a negative height stores rows top-down.
    bytes file(54, 0);
    file[0] = 'B';
    file[1] = 'M';
    put_le32(file, 2, static_cast<uint32_t>(54 + pixels.size()));
    put_le32(file, 10, 54);
    put_le32(file, 14, 40);
    put_le32(file, 18, static_cast<uint32_t>(width));
    put_le32(file, 22, static_cast<uint32_t>(height));
    put_le16(file, 26, 1);
    put_le16(file, 28, bits);
    // Compression 0 is plain rows, 1 eight-bit run-length, 2 four-bit run-length, 3 bit fields.
    put_le32(file, 30, compression);
    file.insert(file.end(), pixels.begin(), pixels.end());
    return file;
}

// Run-length rows of eight pixels: a run of one colour, then the end of the row.
bytes rle8_rows(uint32_t rows, bool end_mark) {
    bytes codes;
    for (uint32_t row = 0; row < rows; ++row)
        codes.insert(codes.end(), {8, 1, 0, 0});
    if (end_mark) codes.insert(codes.end(), {0, 1});
    return codes;
}

// A PNG signature and header chunk (the rest of the file is whatever follows).
bytes png(uint32_t width, uint32_t height, uint8_t bit_depth, uint8_t colour_type, size_t body) {
    // The signature, then chunk length 13 and type IHDR; after depth and colour type, the
    // compression, filter and interlace bytes and the four-byte CRC stay zero.
    bytes file = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (uint32_t v : {width, height})
        file.insert(file.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    file.insert(file.end(), {bit_depth, colour_type, 0, 0, 0, 0, 0, 0, 0});
    file.resize(file.size() + body, 0);
    return file;
}

// Plain rows: 3 pixels of 3 bytes pad to 12, so 4 rows need 48; two 32-bit pixels take 8 bytes, so
// 3 rows need 24 against 16; 33 one-bit pixels fill 5 bytes, padded to 8, so 2 rows fit 16;
// 0x7FFFFFFF rows of 0x7FFFFFFF*4 bytes claim about 1.8e19 bytes, past a signed 64-bit count.
TEST(ImageExtent, HeadersThatClaimMoreRowsThanTheFileHoldsAreTruncated) {
    const struct {
        const char *name;
        bytes file;
        kestro_status expected;
    } cases[] = {
        // 24-bit rows of 3 pixels take 9 bytes, padded to 12.
        {"whole 24-bit bmp", bmp(3, 4, 24, 0, bytes(48, 0)), KESTRO_STATUS_OK},
        {"24-bit bmp one byte short", bmp(3, 4, 24, 0, bytes(47, 0)), KESTRO_STATUS_TRUNCATED},
        {"top-down bmp one byte short", bmp(3, -4, 24, 0, bytes(47, 0)), KESTRO_STATUS_TRUNCATED},
        {"bitfields bmp one row short", bmp(2, 3, 32, 3, bytes(16, 0)), KESTRO_STATUS_TRUNCATED},
        {"1-bit bmp padded to words", bmp(33, 2, 1, 0, bytes(16, 0)), KESTRO_STATUS_OK},
        {"bmp whose rows would overflow", bmp(0x7FFFFFFF, 0x7FFFFFFF, 32, 0, bytes(4, 0)),
         KESTRO_STATUS_TRUNCATED},
        {"run-length rows all there", bmp(8, 5, 8, 1, rle8_rows(5, true)), KESTRO_STATUS_OK},
        {"run-length rows ending in the end mark", bmp(8, 5, 8, 1, rle8_rows(4, false) + bytes{8, 1, 0, 1}),
         KESTRO_STATUS_OK},
        {"run-length header claiming a million rows", bmp(8, 1000000, 8, 1, rle8_rows(5, true)),
         KESTRO_STATUS_TRUNCATED},
        {"run-length data cut before its end mark", bmp(8, 5, 8, 1, rle8_rows(3, false)),
         KESTRO_STATUS_TRUNCATED},
        {"run-length rows skipped by a move", bmp(8, 300, 8, 1, bytes{0, 2, 0, 255} + rle8_rows(45, true)),
         KESTRO_STATUS_OK},
        {"4-bit literal run past the end", bmp(8, 2, 4, 2, bytes{0, 9, 0x11, 0x11}), KESTRO_STATUS_TRUNCATED},
        {"png rows that compression could hold", png(1000, 1000, 8, 6, 4000), KESTRO_STATUS_OK},
        {"png claiming a million rows in a few bytes", png(1000, 1000000, 8, 6, 4000),
         KESTRO_STATUS_TRUNCATED},
        {"one-bit png of many rows in few bytes", png(8, 100000, 1, 0, 200), KESTRO_STATUS_OK},
    };
    // Escape 0 2 0 255 moves 255 rows down, so 45 coded rows complete 300; a four-bit literal of 9
    // pixels needs 6 bytes but 2 remain. PNG rows of 1000 RGBA pixels plus a filter byte take 4001
    // bytes: about 1000 times the 4000 body bytes for 1000 rows, a million times for a million;
    // 100000 one-bit rows need 200000 bytes from 200.
    for (const auto &c : cases) {
        kestro_image_info info{};
        // Probing succeeds even for the short files, so TRUNCATED comes only from the extent check
        // given the probed info.
        ASSERT_EQ(kestro_image_probe_memory(c.file.data(), c.file.size(), &info), KESTRO_STATUS_OK) << c.name;
        EXPECT_EQ(kestro_image_check_extent(c.file.data(), c.file.size(), &info), c.expected) << c.name;
    }
}

}  // namespace
