// Run-length encoding of page images for the PDF RunLengthDecode filter.
//
// The length pass and the write pass share one block splitter, so the
// /Length written ahead of an image always equals the bytes that follow it.
// The splitter looks at many bytes at once. With SSE2 it maps which of the
// next 64 bytes equal their neighbours into one word and reads short blocks
// off it, and scans sixteen bytes at a time for the end of a long run or
// literal; elsewhere it scans eight bytes at a time in a 64-bit word. Its
// blocks are exactly those of the plain byte-by-byte rules (a repeat for
// three or more equal bytes, at most 128; otherwise a literal block of at most
// 128 bytes that never splits a pair of equal bytes), which the tests keep as
// the reference and compare both scans against.
#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pdf_writer_internal.h"

namespace {

constexpr size_t kMaxBlock = 128;
constexpr uint8_t kEndOfData = 128;

bool starts_triple(const uint8_t *bytes) {
    return bytes[0] == bytes[1] && bytes[1] == bytes[2];
}

// Eight bytes at a time in a 64-bit word; runs on every platform.
struct word_scan {
    static constexpr bool kMapsNeighbours = false;
    static constexpr uint64_t kLowBits = 0x0101010101010101u;
    static constexpr uint64_t kLow7Bits = 0x7F7F7F7F7F7F7F7Fu;

    static uint64_t load(const uint8_t *bytes) {
        uint64_t word;
        std::memcpy(&word, bytes, sizeof word);
        return word;
    }

    // Index in memory order of the first byte whose flag (its high bit) is set, or 8.
    static size_t first_flagged(uint64_t flags) {
        if (flags == 0) return 8;
        if constexpr (std::endian::native == std::endian::little) return std::countr_zero(flags) / 8;
        return std::countl_zero(flags) / 8;
    }

    // The high bit of every zero byte, without carries between bytes.
    static uint64_t zero_bytes(uint64_t word) {
        return ~(((word & kLow7Bits) + kLow7Bits) | word | kLow7Bits);
    }

    // Bytes from the start equal to the first one, at most `limit` (1 or more).
    static size_t equal_prefix(const uint8_t *bytes, size_t limit) {
        const uint64_t pattern = kLowBits * bytes[0];
        size_t i = 0;
        for (; i + 8 <= limit; i += 8) {
            const uint64_t differ = load(bytes + i) ^ pattern;
            if (differ != 0) return i + first_flagged(~zero_bytes(differ) & ~kLow7Bits);
        }
        while (i < limit && bytes[i] == bytes[0])
            ++i;
        return i;
    }

    // First position in [from, bound) where three equal bytes begin, or
    // `bound`. The caller keeps bound + 2 within the data.
    static size_t find_triple(const uint8_t *bytes, size_t from, size_t bound) {
        size_t p = from;
        for (; p + 8 <= bound; p += 8) {
            const uint64_t here = load(bytes + p), next = load(bytes + p + 1), after = load(bytes + p + 2);
            const size_t hit = first_flagged(zero_bytes((here ^ next) | (next ^ after)));
            if (hit < 8) return p + hit;
        }
        for (; p < bound; ++p)
            if (starts_triple(bytes + p)) return p;
        return bound;
    }
};

#if defined(__SSE2__)
// Sixteen bytes at a time; a last, overlapping window covers the rest of a
// range instead of a byte loop.
struct sse2_scan {
    static constexpr bool kMapsNeighbours = true;

    static __m128i load(const uint8_t *bytes) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes));
    }
    static unsigned mask(__m128i flags) { return static_cast<unsigned>(_mm_movemask_epi8(flags)); }

    static size_t equal_prefix(const uint8_t *bytes, size_t limit) {
        if (limit < 16) return word_scan::equal_prefix(bytes, limit);
        const __m128i pattern = _mm_set1_epi8(static_cast<char>(bytes[0]));
        size_t i = 0;
        for (; i + 16 <= limit; i += 16) {
            const unsigned differ = mask(_mm_cmpeq_epi8(load(bytes + i), pattern)) ^ 0xFFFFu;
            if (differ != 0) return i + static_cast<size_t>(std::countr_zero(differ));
        }
        if (i == limit) return limit;
        // Bytes before i are known equal, so the first difference is at i or later.
        const unsigned differ = mask(_mm_cmpeq_epi8(load(bytes + limit - 16), pattern)) ^ 0xFFFFu;
        return differ != 0 ? limit - 16 + static_cast<size_t>(std::countr_zero(differ)) : limit;
    }

    static unsigned triples(const uint8_t *bytes) {
        const __m128i here = load(bytes), next = load(bytes + 1), after = load(bytes + 2);
        return mask(_mm_and_si128(_mm_cmpeq_epi8(here, next), _mm_cmpeq_epi8(next, after)));
    }

    static size_t find_triple(const uint8_t *bytes, size_t from, size_t bound) {
        if (bound < from + 16) return word_scan::find_triple(bytes, from, bound);
        size_t p = from;
        for (; p + 16 <= bound; p += 16)
            if (const unsigned hits = triples(bytes + p); hits != 0)
                return p + static_cast<size_t>(std::countr_zero(hits));
        if (p == bound) return bound;
        const unsigned hits = triples(bytes + bound - 16);
        return hits != 0 ? bound - 16 + static_cast<size_t>(std::countr_zero(hits)) : bound;
    }

    // Bit k is set when bytes k and k + 1 are equal, for k from 0 to 63; reads 65 bytes.
    static uint64_t equal_neighbours(const uint8_t *bytes) {
        uint64_t map = 0;
        for (unsigned i = 0; i < 64; i += 16)
            map |= uint64_t{mask(_mm_cmpeq_epi8(load(bytes + i), load(bytes + i + 1)))} << i;
        return map;
    }
};
using native_scan = sse2_scan;
#else
using native_scan = word_scan;
#endif

// End of the literal block that starts at `pos`, where no repeat starts.
template <typename Scan>
size_t literal_end(const uint8_t *bytes, size_t count, size_t pos) {
    const size_t first = count - pos >= 2 && bytes[pos] == bytes[pos + 1] ? 2 : 1;
    const size_t limit = pos + std::min(kMaxBlock, count - pos);
    const size_t triple_bound = std::min(limit, count >= 2 ? count - 2 : 0);
    const size_t triple = Scan::find_triple(bytes, std::min(pos + first, triple_bound), triple_bound);
    if (triple < triple_bound) return triple;
    // A pair straddling the 128th byte would overfill the block; it opens the
    // next block instead. (A triple there was ruled out above.)
    if (limit - pos == kMaxBlock && limit < count && bytes[limit - 1] == bytes[limit]) return limit - 1;
    return limit;
}

// Emits the one block that starts at `pos` and advances past it.
template <typename Scan, typename Sink>
bool split_one_block(const uint8_t *bytes, size_t count, size_t &pos, Sink &sink) {
    const size_t span = std::min(kMaxBlock, count - pos);
    if (span >= 3 && starts_triple(bytes + pos)) {
        const size_t run = Scan::equal_prefix(bytes + pos, span);
        if (!sink.repeat(run, bytes[pos])) return false;
        pos += run;
        return true;
    }
    const size_t end = literal_end<Scan>(bytes, count, pos);
    if (!sink.literal(bytes + pos, end - pos)) return false;
    pos = end;
    return true;
}

// Emits the blocks that end within the next 64 bytes, decided from one map of
// equal neighbours without looking at the bytes again: the short runs and
// literals of text, where the time goes into the number of blocks rather than
// their length. Needs 65 bytes from `pos`; leaves `pos` at the first block it
// could not decide.
template <typename Scan, typename Sink>
bool split_short_blocks(const uint8_t *bytes, size_t &pos, Sink &sink) {
    uint64_t map = Scan::equal_neighbours(bytes + pos);  // bit k: bytes pos + k and pos + k + 1 are equal
    unsigned known = 64;  // bits of the map that describe the bytes from pos on
    while (known >= 2) {
        unsigned length;
        if ((map & 3) == 3) {
            const unsigned equal = static_cast<unsigned>(std::countr_one(map));
            if (equal >= known) break;  // the run may go on beyond the map
            length = equal + 1;
            if (!sink.repeat(length, bytes[pos])) return false;
        } else {
            // A literal ends where three equal bytes begin; it starts with a pair or
            // a single byte. Bits from `known` up are zero (shifted in), so a
            // triple is only seen where all three bytes are described.
            const uint64_t triples = map & (map >> 1) & (~uint64_t{0} << (1 + (map & 1)));
            if (triples == 0) break;
            length = static_cast<unsigned>(std::countr_zero(triples));
            if (!sink.literal(bytes + pos, length)) return false;
        }
        pos += length;
        known -= length;
        map = length < 64 ? map >> length : 0;
    }
    return true;
}

// Calls sink.repeat(length, value) and sink.literal(bytes, length) for every
// block in order, then sink.finish(); stops at the first false. A block
// depends only on where it starts, so the two ways of finding one mix freely.
template <typename Scan, typename Sink>
bool split_blocks(const uint8_t *bytes, size_t count, Sink &sink) {
    size_t pos = 0;
    bool long_blocks = false;  // the last block was long, so the next one likely is too
    while (pos < count) {
        if constexpr (Scan::kMapsNeighbours) {
            if (!long_blocks && count - pos > 64) {
                const size_t start = pos;
                if (!split_short_blocks<Scan>(bytes, pos, sink)) return false;
                if (pos != start) continue;
            }
        }
        const size_t start = pos;
        if (!split_one_block<Scan>(bytes, count, pos, sink)) return false;
        long_blocks = pos - start >= 64;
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

// Writes blocks into the stream's buffer through a cursor of its own: stores
// through a byte pointer may alias anything, so the stream's fields would
// otherwise be reloaded for every block.
class write_sink {
  public:
    explicit write_sink(pdf_stream *stream) : stream_(stream) { sync_from_stream(); }

    bool repeat(size_t length, uint8_t value) {
        if (!make_room(2)) return false;
        cursor_[0] = static_cast<uint8_t>(257 - length);
        cursor_[1] = value;
        cursor_ += 2;
        return true;
    }
    bool literal(const uint8_t *bytes, size_t length) {
        if (!make_room(length + 1)) return false;
        cursor_[0] = static_cast<uint8_t>(length - 1);
        std::memcpy(cursor_ + 1, bytes, length);
        cursor_ += length + 1;
        return true;
    }
    bool finish() {
        sync_to_stream();
        return pdf_stream_write(stream_, &kEndOfData, 1);
    }

  private:
    void sync_from_stream() {
        cursor_ = stream_->failed ? nullptr : stream_->buffer + stream_->used;
        end_ = stream_->failed ? nullptr : stream_->buffer + stream_->capacity;
    }
    void sync_to_stream() {
        if (cursor_ != nullptr) stream_->used = static_cast<size_t>(cursor_ - stream_->buffer);
    }
    bool make_room(size_t count) {
        if (cursor_ != nullptr && static_cast<size_t>(end_ - cursor_) >= count) return true;
        sync_to_stream();
        const bool flushed = pdf_stream_reserve(stream_, count) != nullptr;
        sync_from_stream();
        return flushed;
    }

    pdf_stream *stream_;
    uint8_t *cursor_ = nullptr;  // null once the stream has failed
    uint8_t *end_ = nullptr;
};

template <typename Scan>
bool run_length_size(std::span<const uint8_t> bytes, uint64_t *length) {
    *length = 0;
    length_sink sink;
    if (!split_blocks<Scan>(bytes.data(), bytes.size(), sink)) return false;
    *length = sink.total;
    return true;
}

template <typename Scan>
bool write_run_length(pdf_stream *stream, const uint8_t *bytes, size_t count) {
    write_sink sink(stream);
    return split_blocks<Scan>(bytes, count, sink);
}

}  // namespace

bool pdf_run_length_size(std::span<const uint8_t> bytes, uint64_t *length) {
    return run_length_size<native_scan>(bytes, length);
}

bool pdf_write_run_length(pdf_stream *stream, const uint8_t *bytes, size_t count) {
    return write_run_length<native_scan>(stream, bytes, count);
}

bool pdf_run_length_size_portable(std::span<const uint8_t> bytes, uint64_t *length) {
    return run_length_size<word_scan>(bytes, length);
}

bool pdf_write_run_length_portable(pdf_stream *stream, const uint8_t *bytes, size_t count) {
    return write_run_length<word_scan>(stream, bytes, count);
}
