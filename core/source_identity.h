// What a source file was when it was added: where it lives, its size and
// time, and a fingerprint of its bytes, so that a file changed behind the
// document's back is noticed before anything is made from it.
#pragma once

#include "status.h"

struct kestro_source_identity {
    uint64_t device;
    uint64_t inode;
    uint64_t size;
    int64_t modified_ns;   // modification time, nanoseconds since the epoch
    uint64_t fingerprint;  // kestro_fingerprint of the whole file
};

// A fast 64-bit hash of `size` bytes (not cryptographic: it tells an edited
// file from the one that was read, not a forged one).
uint64_t kestro_fingerprint(const uint8_t *data, size_t size);
// True when both describe the same bytes in the same file.
bool kestro_source_identity_equal(const kestro_source_identity *a, const kestro_source_identity *b);
