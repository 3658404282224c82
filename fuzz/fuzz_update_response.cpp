// Reads arbitrary bytes as the update service's answer: the scanner and the
// reader must not crash, read out of bounds or recurse without limit, and an
// offer may only ever name a newer version and the one predictable download
// page.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "json_scan.h"
#include "kestro.h"
#include "update_protocol_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // An exactly sized copy without a NUL for the range scanner, and a
    // NUL-terminated one for the reader.
    std::vector<char> exact(data, data + size);
    const char *end = exact.data() + exact.size();
    const char *value_end = skip_json_value(exact.data(), end, 0);
    if (value_end != nullptr && (value_end <= exact.data() || value_end > end)) std::abort();

    std::vector<char> text(data, data + size);
    text.push_back('\0');
    const kestro_update_request request{"3.0.19", "linux", "amd64"};
    kestro_update_result result;
    const kestro_status status = kestro_update_parse_check_response(&request, text.data(), &result);
    if (status != KESTRO_STATUS_OK && status != KESTRO_STATUS_INVALID_DATA) std::abort();
    if (result.available) {
        if (status != KESTRO_STATUS_OK || !kestro_update_should_offer("3.0.19", result.latest_version) ||
            !trusted_download_url(&request, result.latest_version, result.download_url))
            std::abort();
        if (std::memchr(result.release_notes, '\0', sizeof(result.release_notes)) == nullptr) std::abort();
    }
    return 0;
}
