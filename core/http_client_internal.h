// Pieces of the HTTPS client reached only by its own tests: the response sink
// libcurl writes into, and the request with its trust made explicit, so that
// a test can talk to a server on the loopback address under a certificate of
// its own while the public entry point stays bound to the fixed endpoint and
// the system's certificate store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "http_client.h"

// The caller's response buffer as libcurl fills it. The byte at `length` is
// always NUL, so the body is a C string of at most `capacity` - 1 bytes.
struct http_response_buffer {
    char *buffer;
    uint64_t capacity;
    uint64_t length;
    bool overflow;  // the body did not fit; the request fails
};

// libcurl's write callback; `userdata` is the http_response_buffer. Returns
// the bytes taken: all of the chunk, or 0 when it does not fit.
size_t write_response(char *data, size_t item_size, size_t item_count, void *userdata);

// Which URLs a request may reach, and whose certificates it trusts: a CA
// file, or null for libcurl's default store. Verification itself is never
// switched off.
struct http_trust {
    std::span<const char *const> known_urls;
    const char *ca_file;
};

kestro_status http_post_json_trusting(const http_trust &trust, const char *url, const char *body,
                                      char *buffer, size_t size, uint32_t *out_http_status);

// The request behind kestro_http_post_json: the fixed endpoint, default trust.
kestro_status post_json_impl(const char *url, const char *body, char *buffer, size_t size,
                             uint32_t *out_http_status);
