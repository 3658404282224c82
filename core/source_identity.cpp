// The fingerprint reads eight bytes at a time into four independent lanes, so
// hashing a long capture costs about as much as reading it from the cache.
#include "source_identity.h"

#include <cstring>

namespace {

// Odd 64-bit multipliers used by the lane mix, the tail steps and the avalanche; changing any of
// them changes every fingerprint, so identities recorded earlier would no longer compare equal.
constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t kPrime3 = 0x165667B19E3779F9ull;
constexpr size_t kLanes = 4;
// One stripe is 32 bytes: one 8-byte word for each of the four lanes.
constexpr size_t kStripe = kLanes * sizeof(uint64_t);

// memcpy reads the eight bytes whatever their alignment, in the machine's byte order.
uint64_t load64(const uint8_t *p) {
    uint64_t value = 0;
    std::memcpy(&value, p, sizeof value);
    return value;
}

uint64_t rotate_left(uint64_t value, int bits) {
    return value << bits | value >> (64 - bits);
}

uint64_t mix_lane(uint64_t lane, uint64_t input) {
    return rotate_left(lane + input * kPrime2, 31) * kPrime1;
}

// Spreads every input bit over the whole result.
uint64_t avalanche(uint64_t hash) {
    hash ^= hash >> 33;
    hash *= kPrime2;
    hash ^= hash >> 29;
    hash *= kPrime3;
    hash ^= hash >> 32;
    return hash;
}

}  // namespace

// Whole 32-byte stripes go through the lanes. The lanes are then folded together with the size.
// The leftover 8-byte words and single bytes are mixed in one at a time before the avalanche. For
// 45 bytes that is one stripe, one word (bytes 32 to 39) and five single bytes.
uint64_t kestro_fingerprint(const uint8_t *data, size_t size) {
    uint64_t lanes[kLanes] = {kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1};
    size_t at = 0;
    if (data != nullptr) {
        for (; at + kStripe <= size; at += kStripe) {
            for (size_t lane = 0; lane < kLanes; ++lane)
                lanes[lane] = mix_lane(lanes[lane], load64(data + at + lane * sizeof(uint64_t)));
        }
    }
    uint64_t hash = rotate_left(lanes[0], 1) + rotate_left(lanes[1], 7) + rotate_left(lanes[2], 12) +
                    rotate_left(lanes[3], 18) + static_cast<uint64_t>(size) * kPrime3;
    // Null data hashes only the lane seeds and the size, and reads nothing.
    if (data == nullptr) return avalanche(hash);
    for (; at + sizeof(uint64_t) <= size; at += sizeof(uint64_t))
        hash = rotate_left(hash ^ mix_lane(0, load64(data + at)), 27) * kPrime1 + kPrime3;
    for (; at < size; ++at)
        hash = rotate_left(hash ^ (data[at] * kPrime3), 11) * kPrime1;
    return avalanche(hash);
}

// A null on either side is unequal, even when both are null.
bool kestro_source_identity_equal(const kestro_source_identity *a, const kestro_source_identity *b) {
    if (a == nullptr || b == nullptr) return false;
    return a->device == b->device && a->inode == b->inode && a->size == b->size &&
           a->modified_ns == b->modified_ns && a->fingerprint == b->fingerprint;
}
