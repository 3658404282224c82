/*
 * Turns a text/uri-list into local paths. Each line is split off and its "file:" prefix and host
 * are checked by encoded_local_path. percent_decode then writes the decoded path straight into one
 * shared output block, each path followed by its NUL. A line that fails any check is skipped, and
 * the scan goes on with the next line.
 */
#include "uri_list.h"

#include <cstdlib>
#include <string_view>

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// `lower` must already be lower case; only `text` is folded, and only ASCII A to Z.
bool equal_ignoring_case(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (size_t i = 0; i < lower.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != lower[i]) return false;
    }
    return true;
}

// The absolute path part of a local "file:" URI, still percent-encoded; empty when there is none.
std::string_view encoded_local_path(std::string_view uri) {
    if (uri.size() < 5 || !equal_ignoring_case(uri.substr(0, 5), "file:")) return {};
    std::string_view rest = uri.substr(5);
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const size_t slash = rest.find('/');
        if (slash == std::string_view::npos) return {};
        if (slash != 0 && !equal_ignoring_case(rest.substr(0, slash), "localhost")) return {};
        rest.remove_prefix(slash);
    }
    return rest.starts_with('/') ? rest : std::string_view{};
}

// Decodes `encoded` into `out` (room for encoded.size() bytes); the length
// written, or -1 for a bad escape or an escaped NUL.
ptrdiff_t percent_decode(std::string_view encoded, char *out) {
    size_t length = 0;
    for (size_t i = 0; i < encoded.size(); ++i) {
        char c = encoded[i];
        if (c == '%') {
            // Both hex digits must lie inside the text, so "%4" at the end or "%g1" fails; "%2F"
            // becomes '/'.
            const int high = i + 2 < encoded.size() ? hex_value(encoded[i + 1]) : -1;
            const int low = high >= 0 ? hex_value(encoded[i + 2]) : -1;
            if (low < 0) return -1;
            c = static_cast<char>(high * 16 + low);
            i += 2;
        }
        // Checked after decoding, so a raw NUL byte in the line is refused as well as "%00".
        if (c == '\0') return -1;
        out[length++] = c;
    }
    return static_cast<ptrdiff_t>(length);
}

}  // namespace

kestro_status kestro_uri_list_paths(const char *text, size_t size, size_t max_path, char **out_paths,
                                    size_t *out_count) {
    if (out_paths != nullptr) *out_paths = nullptr;
    if (out_count != nullptr) *out_count = 0;
    if (out_paths == nullptr || out_count == nullptr || (text == nullptr && size > 0))
        return KESTRO_STATUS_INVALID_ARGUMENT;
    if (size == 0) return KESTRO_STATUS_OK;
    // Decoding never lengthens a line, and each line's end makes room for its NUL.
    char *paths = static_cast<char *>(std::malloc(size + 1));
    if (paths == nullptr) return KESTRO_STATUS_OUT_OF_MEMORY;
    size_t used = 0, count = 0;
    std::string_view rest(text, size);
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.starts_with('#')) continue;
        const std::string_view encoded = encoded_local_path(line);
        if (encoded.empty()) continue;
        // Decoded straight into place at `used`; a line refused here leaves `used` where it was,
        // so the next kept path overwrites its bytes.
        const ptrdiff_t length = percent_decode(encoded, paths + used);
        if (length < 0 || static_cast<size_t>(length) > max_path) continue;
        used += static_cast<size_t>(length);
        paths[used++] = '\0';
        ++count;
    }
    if (count == 0) {
        std::free(paths);
        return KESTRO_STATUS_OK;
    }
    *out_paths = paths;
    *out_count = count;
    return KESTRO_STATUS_OK;
}
