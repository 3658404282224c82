// Run-length encoding of page images for the PDF RunLengthDecode filter.
//
// The length pass and the write pass share one block splitter, so the
// /Length written ahead of an image always equals the bytes that follow it.
// The splitter looks at eight bytes at a time for the end of a run and for
// the next three equal bytes; its blocks are exactly those of the plain
// byte-by-byte rules (a repeat for three or more equal bytes, at most 128;
// otherwise a literal block of at most 128 bytes that never splits a pair of
// equal bytes), which the tests keep as the reference.
#include <algorithm>
#include <bit>
#include <cstring>

#include "pdf_writer_internal.h"

namespace {

constexpr size_t kMaxBlock = 128;
constexpr uint8_t kEndOfData = 128;
constexpr uint64_t kLowBits = 0x0101010101010101u;
constexpr uint64_t kHighBits = 0x8080808080808080u;

uint64_t load_word(const uint8_t *bytes) {
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// Index of the first byte of `word` that is zero, read in memory order, or 8.
// The subtraction borrows only upward from a zero byte, so the first flag in
// memory order is always a true zero.
size_t first_zero_byte(uint64_t word) {
    const uint64_t flags = (word - kLowBits) & ~word & kHighBits;
    if (flags == 0) return 8;
    if constexpr (std::endian::native == std::endian::little) return std::countr_zero(flags) / 8;
    return std::countl_zero(flags) / 8;
}

size_t first_nonzero_byte(uint64_t word) {
    if (word == 0) return 8;
    if constexpr (std::endian::native == std::endian::little) return std::countr_zero(word) / 8;
    return std::countl_zero(word) / 8;
}

bool starts_triple(const uint8_t *bytes) {
    return bytes[0] == bytes[1] && bytes[1] == bytes[2];
}

// Bytes from the start equal to the first one, at most `limit` (1 or more).
size_t equal_prefix(const uint8_t *bytes, size_t limit) {
    const uint64_t pattern = kLowBits * bytes[0];
    size_t i = 0;
    for (; i + 8 <= limit; i += 8) {
        const size_t differ = first_nonzero_byte(load_word(bytes + i) ^ pattern);
        if (differ < 8) return i + differ;
    }
    while (i < limit && bytes[i] == bytes[0])
        ++i;
    return i;
}

// First position in [from, bound) where three equal bytes begin, or `bound`.
// The caller keeps bound + 2 within the data.
size_t find_triple(const uint8_t *bytes, size_t from, size_t bound) {
    size_t p = from;
    for (; p + 8 <= bound; p += 8) {
        const uint64_t here = load_word(bytes + p);
        const uint64_t next = load_word(bytes + p + 1);
        const uint64_t after = load_word(bytes + p + 2);
        const size_t hit = first_zero_byte((here ^ next) | (next ^ after));
        if (hit < 8) return p + hit;
    }
    for (; p < bound; ++p)
        if (starts_triple(bytes + p)) return p;
    return bound;
}

// End of the literal block that starts at `pos`, where no repeat starts.
size_t literal_end(const uint8_t *bytes, size_t count, size_t pos) {
    const size_t first = count - pos >= 2 && bytes[pos] == bytes[pos + 1] ? 2 : 1;
    const size_t limit = pos + std::min(kMaxBlock, count - pos);
    const size_t triple_bound = std::min(limit, count >= 2 ? count - 2 : 0);
    const size_t triple = find_triple(bytes, std::min(pos + first, triple_bound), triple_bound);
    if (triple < triple_bound) return triple;
    // A pair straddling the 128th byte would overfill the block; it opens the
    // next block instead. (A triple there was ruled out above.)
    if (limit - pos == kMaxBlock && limit < count && bytes[limit - 1] == bytes[limit]) return limit - 1;
    return limit;
}

// Calls sink.repeat(length, value) and sink.literal(bytes, length) for every
// block in order, then sink.finish(); stops at the first false.
template <typename Sink>
bool split_blocks(const uint8_t *bytes, size_t count, Sink &sink) {
    size_t pos = 0;
    while (pos < count) {
        const size_t span = std::min(kMaxBlock, count - pos);
        if (span >= 3 && starts_triple(bytes + pos)) {
            const size_t run = equal_prefix(bytes + pos, span);
            if (!sink.repeat(run, bytes[pos])) return false;
            pos += run;
            continue;
        }
        const size_t end = literal_end(bytes, count, pos);
        if (!sink.literal(bytes + pos, end - pos)) return false;
        pos = end;
    }
    return sink.finish();
}

struct length_sink {
    uint64_t total = 1;  // the end-of-data byte

    bool repeat(size_t, uint8_t) { return !__builtin_add_overflow(total, 2, &total); }
    bool literal(const uint8_t *, size_t length) {
        return !__builtin_add_overflow(total, uint64_t{length} + 1, &total);
    }
    bool finish() { return true; }
};

struct write_sink {
    pdf_stream *stream;

    bool repeat(size_t length, uint8_t value) {
        uint8_t *out = pdf_stream_reserve(stream, 2);
        if (out == nullptr) return false;
        out[0] = static_cast<uint8_t>(257 - length);
        out[1] = value;
        stream->used += 2;
        return true;
    }
    bool literal(const uint8_t *bytes, size_t length) {
        uint8_t *out = pdf_stream_reserve(stream, length + 1);
        if (out == nullptr) return false;
        out[0] = static_cast<uint8_t>(length - 1);
        std::memcpy(out + 1, bytes, length);
        stream->used += length + 1;
        return true;
    }
    bool finish() { return pdf_stream_write(stream, &kEndOfData, 1); }
};

}  // namespace

bool pdf_run_length_size(std::span<const uint8_t> bytes, uint64_t *length) {
    *length = 0;
    length_sink sink;
    if (!split_blocks(bytes.data(), bytes.size(), sink)) return false;
    *length = sink.total;
    return true;
}

bool pdf_write_run_length(pdf_stream *stream, const uint8_t *bytes, size_t count) {
    write_sink sink{stream};
    return split_blocks(bytes, count, sink);
}
