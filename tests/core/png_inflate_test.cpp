/*
 * Tests kestro_png_inflate_image_data, which takes a whole file buffer, the offset of its first
 * IDAT chunk and an output buffer sized for the filtered rows. make_fixture builds pseudo-random
 * rows, zlib-compresses them, and splits the stream into CRC-checked IDAT chunks followed by IEND.
 * Each test compares the returned status, and on success the output bytes, with those rows.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "png_inflate.h"

namespace {

using bytes = std::vector<uint8_t>;

void put_be32(bytes *out, uint32_t value) {
    // Writes the top byte first (shift 24), the big-endian order PNG uses for chunk lengths and
    // CRCs.
    for (int shift = 24; shift >= 0; shift -= 8)
        out->push_back(static_cast<uint8_t>(value >> shift));
}

void put_chunk(bytes *out, const char *type, const uint8_t *data, size_t length) {
    put_be32(out, static_cast<uint32_t>(length));
    // The CRC covers the type and data but not the length, so it starts where the type is written.
    const size_t type_at = out->size();
    out->insert(out->end(), type, type + 4);
    out->insert(out->end(), data, data + length);
    const uint32_t crc =
        static_cast<uint32_t>(crc32(0, out->data() + type_at, static_cast<uInt>(4 + length)));
    put_be32(out, crc);
}

// Filtered rows (noise, so that the stream spans several chunks) and a file fragment holding them as a
// zlib stream cut into IDAT chunks of `chunk_size`, behind a few leading bytes
// that stand for the chunks before them, and followed by IEND.
struct fixture {
    bytes filtered;
    bytes file;
    size_t idat_offset = 0;
};

fixture make_fixture(size_t filtered_size, size_t chunk_size) {
    fixture f;
    // A fixed xorshift seed makes every fixture byte-identical, so the hard-coded offsets in the
    // corruption cases always hit the same bytes.
    uint32_t state = 2463534242u;
    for (size_t i = 0; i < filtered_size; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        f.filtered.push_back(static_cast<uint8_t>(state));
    }
    // compressBound gives the worst-case size; compress then lowers compressed_size to the real
    // length, which the resize keeps.
    uLongf compressed_size = compressBound(static_cast<uLong>(filtered_size));
    bytes compressed(compressed_size);
    compress(compressed.data(), &compressed_size, f.filtered.data(), static_cast<uLong>(filtered_size));
    compressed.resize(compressed_size);
    // The four lead bytes make idat_offset 4, so offset 0 in the "no IDAT" case points at bytes
    // that are not a chunk.
    f.file = {'l', 'e', 'a', 'd'};
    f.idat_offset = f.file.size();
    // The last chunk takes the remainder, which is smaller than chunk_size whenever the stream
    // length is not a multiple of it.
    for (size_t at = 0; at < compressed.size(); at += chunk_size)
        put_chunk(&f.file, "IDAT", compressed.data() + at, std::min(chunk_size, compressed.size() - at));
    put_chunk(&f.file, "IEND", nullptr, 0);
    return f;
}

kestro_status inflate(const bytes &file, size_t offset, bytes *out) {
    return kestro_png_inflate_image_data(file.data(), file.size(), offset, out->data(), out->size());
}

TEST(PngInflate, GathersOneOrManyChunksIntoTheFilteredRows) {
    for (size_t chunk_size : {size_t{1} << 20, size_t{8192}, size_t{7}}) {
        const fixture f = make_fixture(50000, chunk_size);
        bytes out(f.filtered.size());
        EXPECT_EQ(inflate(f.file, f.idat_offset, &out), KESTRO_STATUS_OK) << "chunks of " << chunk_size;
        EXPECT_EQ(out, f.filtered) << "chunks of " << chunk_size;
    }
}

// Each case spoils one thing; every one must be reported as a damaged image,
// and a file that ends early as a truncated one.
TEST(PngInflate, ReportsDamagedOrMismatchedDataAsCorrupt) {
    struct spoiled {
        const char *name;
        void (*spoil)(fixture *f, bytes *out);
        kestro_status expected = KESTRO_STATUS_CORRUPT_IMAGE;
    };
    // Each chunk has 12 framing bytes: a 4-byte length, a 4-byte type and a 4-byte CRC. With
    // 8192-byte chunks, idat_offset+8+8192 is the first chunk's CRC, a further 12 reaches the
    // second chunk's data, and +4 past the CRC start is the end of the first chunk. Writing 0x7F
    // into the top length byte declares a chunk of at least 0x7F000000 bytes.
    const spoiled cases[] = {
        {"a flipped byte in the second chunk fails its CRC",
         [](fixture *f, bytes *) { f->file[f->idat_offset + 8 + 8192 + 12 + 100] ^= 1; }},
        {"a flipped CRC byte", [](fixture *f, bytes *) { f->file[f->idat_offset + 8 + 8192 + 2] ^= 0x40; }},
        {"the file ends inside a chunk", [](fixture *f, bytes *) { f->file.resize(f->idat_offset + 5000); },
         KESTRO_STATUS_TRUNCATED},
        {"the file ends after a chunk",
         [](fixture *f, bytes *) { f->file.resize(f->idat_offset + 8 + 8192 + 4); }, KESTRO_STATUS_TRUNCATED},
        {"the stream gives fewer bytes than the rows need", [](fixture *, bytes *out) { out->push_back(0); }},
        {"no IDAT at the offset", [](fixture *f, bytes *) { f->idat_offset = 0; }},
        {"the offset lies past the end", [](fixture *f, bytes *) { f->idat_offset = f->file.size() + 1; }},
        {"a chunk length larger than the file", [](fixture *f, bytes *) { f->file[f->idat_offset] = 0x7F; },
         KESTRO_STATUS_TRUNCATED},
    };
    for (const spoiled &c : cases) {
        fixture f = make_fixture(50000, 8192);
        bytes out(f.filtered.size());
        // The spoil runs after out is sized, so pushing a byte asks for one more row byte than the
        // stream holds.
        c.spoil(&f, &out);
        EXPECT_EQ(inflate(f.file, f.idat_offset, &out), c.expected) << c.name;
    }
}

// libpng reads the rows and calls what follows them a warning: a stream
// that goes on past the rows gives the rows, however much more it holds.
TEST(PngInflate, AStreamLongerThanTheRowsGivesTheRows) {
    for (size_t chunk_size : {size_t{1} << 20, size_t{8192}, size_t{7}}) {
        const fixture f = make_fixture(50000, chunk_size);
        for (size_t rows_size : {size_t{49999}, size_t{30000}, size_t{1}}) {
            bytes out(rows_size);
            EXPECT_EQ(inflate(f.file, f.idat_offset, &out), KESTRO_STATUS_OK)
                << rows_size << " bytes of rows, chunks of " << chunk_size;
            EXPECT_TRUE(std::equal(out.begin(), out.end(), f.filtered.begin()))
                << rows_size << " bytes of rows, chunks of " << chunk_size;
        }
    }
}

TEST(PngInflate, RefusesMissingBuffers) {
    // 100 bytes in chunks of 64 give a valid file, so only the null pointer can cause the refusal.
    const fixture f = make_fixture(100, 64);
    bytes out(100);
    EXPECT_EQ(kestro_png_inflate_image_data(nullptr, 10, 0, out.data(), out.size()),
              KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_png_inflate_image_data(f.file.data(), f.file.size(), f.idat_offset, nullptr, 100),
              KESTRO_STATUS_INVALID_ARGUMENT);
}

}  // namespace
