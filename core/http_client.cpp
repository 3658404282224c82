// The HTTPS client: one POST of a JSON document per call, to a URL on a fixed
// list, over HTTPS only, with certificate and host-name verification left on,
// redirects never followed and the answer capped by the caller's buffer.
#include <curl/curl.h>

#include <cstring>
#include <memory>

#include "http_client_internal.h"
#include "texts.h"

namespace {

// The only URL the public entry point accepts; is_known_url compares it as an exact string.
constexpr const char *kKnownEndpoints[] = {KESTRO_UPDATE_ENDPOINT};
constexpr const char *kContentType = "Content-Type: application/json; charset=utf-8";
constexpr const char *kUserAgent = "KestroReader/3";
// Seconds allowed to connect, and below it for the whole transfer; a request that runs past either
// fails as an IO error.
constexpr long kConnectTimeoutSeconds = 8;
constexpr long kTransferTimeoutSeconds = 25;
// Codes above this count as a failed transfer, so the cast to uint32_t at the end keeps the value.
constexpr long kLargestResponseCode = 2147483647L;

// Deleters for unique_ptr, so every early return still frees the handle and the header list.
struct easy_handle_deleter {
    void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
};
struct header_list_deleter {
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};
using easy_handle = std::unique_ptr<CURL, easy_handle_deleter>;
using header_list = std::unique_ptr<curl_slist, header_list_deleter>;

// Exact byte equality with no normalising: a trailing slash or a change of case is enough to
// refuse the URL.
bool is_known_url(std::span<const char *const> known_urls, const char *url) {
    for (const char *known : known_urls) {
        if (std::strcmp(known, url) == 0) return true;
    }
    return false;
}

// Every option is checked: a request that could not be locked down as listed
// (HTTPS only, no redirects) is not sent at all.
bool set_options(CURL *handle, const curl_slist *headers, const char *url, const char *body,
                 http_response_buffer *sink, const char *ca_file) {
    // The length comes from strlen, so body must be NUL-terminated. POSTFIELDS does not copy the
    // data, and body stays valid until curl_easy_perform returns within this call.
    const curl_off_t body_length = static_cast<curl_off_t>(std::strlen(body));
    bool ok = curl_easy_setopt(handle, CURLOPT_URL, url) == CURLE_OK &&
              curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers) == CURLE_OK &&
              curl_easy_setopt(handle, CURLOPT_POST, 1L) == CURLE_OK &&
              curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body) == CURLE_OK &&
              curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, body_length) == CURLE_OK &&
              curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, write_response) == CURLE_OK &&
              curl_easy_setopt(handle, CURLOPT_WRITEDATA, sink) == CURLE_OK &&
              curl_easy_setopt(handle, CURLOPT_USERAGENT, kUserAgent) == CURLE_OK &&
              curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds) == CURLE_OK &&
              curl_easy_setopt(handle, CURLOPT_TIMEOUT, kTransferTimeoutSeconds) == CURLE_OK &&
              curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
              curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
              curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK &&
              curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK;
    // Set only when a CA file is given; otherwise libcurl uses its default certificate store.
    if (ok && ca_file != nullptr) ok = curl_easy_setopt(handle, CURLOPT_CAINFO, ca_file) == CURLE_OK;
    return ok;
}

}  // namespace

bool kestro_http_initialize(void) {
    return curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
}

void kestro_http_cleanup(void) {
    curl_global_cleanup();
}

// Takes a chunk only if it fits whole with room left for the NUL. Example: capacity 8 and length 5
// leave room for 2 bytes, so a 3-byte chunk is refused. Returning 0 makes libcurl abort the
// transfer.
size_t write_response(char *data, size_t item_size, size_t item_count, void *userdata) {
    auto *sink = static_cast<http_response_buffer *>(userdata);
    size_t chunk = 0;
    if (__builtin_mul_overflow(item_size, item_count, &chunk)) {
        sink->overflow = true;
        return 0;
    }
    if (sink->length >= sink->capacity || chunk > sink->capacity - sink->length - 1) {
        sink->overflow = true;
        return 0;
    }
    if (chunk > 0) std::memcpy(sink->buffer + sink->length, data, chunk);
    sink->length += chunk;
    // The body is rewritten as a C string after every chunk, so it is terminated wherever the
    // transfer stops.
    sink->buffer[sink->length] = '\0';
    return chunk;
}

kestro_status http_post_json_trusting(const http_trust &trust, const char *url, const char *body,
                                      char *buffer, size_t size, uint32_t *out_http_status) {
    // Cleared first, so every failure reports status 0.
    if (out_http_status != nullptr) *out_http_status = 0;
    // The URL is checked before anything is allocated or sent.
    if (url == nullptr || !is_known_url(trust.known_urls, url)) return KESTRO_STATUS_INVALID_ARGUMENT;
    if (body == nullptr || buffer == nullptr || size == 0 || out_http_status == nullptr)
        return KESTRO_STATUS_INVALID_ARGUMENT;

    easy_handle handle(curl_easy_init());
    if (!handle) return KESTRO_STATUS_OUT_OF_MEMORY;
    header_list headers(curl_slist_append(nullptr, kContentType));
    if (!headers) return KESTRO_STATUS_OUT_OF_MEMORY;

    // The buffer reads as an empty string even when no body arrives.
    buffer[0] = '\0';
    http_response_buffer sink{buffer, size, 0, false};
    bool transferred = set_options(handle.get(), headers.get(), url, body, &sink, trust.ca_file) &&
                       curl_easy_perform(handle.get()) == CURLE_OK;
    long code = 0;
    if (transferred) transferred = curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &code) == CURLE_OK;
    // Both are freed before the outcome is judged; only sink and code are needed after this.
    headers.reset();
    handle.reset();

    // Checked before the transfer result, because a refused chunk also makes curl_easy_perform
    // fail, and the caller should see TOO_LARGE rather than IO_ERROR.
    if (sink.overflow) return KESTRO_STATUS_TOO_LARGE;
    if (!transferred || code < 100 || code > kLargestResponseCode) return KESTRO_STATUS_IO_ERROR;
    *out_http_status = static_cast<uint32_t>(code);
    return KESTRO_STATUS_OK;
}

kestro_status post_json_impl(const char *url, const char *body, char *buffer, size_t size,
                             uint32_t *out_http_status) {
    // The fixed endpoint list as the only URLs allowed, with a null CA file so libcurl's default
    // store is trusted.
    return http_post_json_trusting({kKnownEndpoints, nullptr}, url, body, buffer, size, out_http_status);
}

// The first parameter is there only to match kestro_http_post_fn.
kestro_status kestro_http_post_json(void *, const char *url, const char *json_body, char *response,
                                    size_t response_size, uint32_t *out_http_status) {
    return post_json_impl(url, json_body, response, response_size, out_http_status);
}
