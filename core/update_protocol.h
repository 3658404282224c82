// The update check: the request sent to the product's web service, the
// strict reading of its answer, and the version rule of Semantic Versioning
// 2.0.0 that decides whether an update is offered.
#pragma once

#include "http_client.h"
#include "status.h"

inline constexpr size_t KESTRO_UPDATE_VERSION_SIZE = 64;
inline constexpr size_t KESTRO_UPDATE_URL_SIZE = 4096;
inline constexpr size_t KESTRO_UPDATE_NOTES_SIZE = 8192;
inline constexpr size_t KESTRO_UPDATE_REQUEST_SIZE = 1024;
// The answer may have up to this many bytes less one for its NUL.
inline constexpr size_t KESTRO_UPDATE_RESPONSE_SIZE = 65536;

// Borrowed texts. Valid when `current_version` is not empty, `platform` is
// "windows", "linux" or "macos" and `architecture` is "amd64" or "arm64".
struct kestro_update_request {
    const char *current_version;
    const char *platform;
    const char *architecture;
};

// Fields may be filled when no update is offered; only `available` decides.
struct kestro_update_result {
    bool available;
    bool force_update;  // stored, not used by the offer
    char latest_version[KESTRO_UPDATE_VERSION_SIZE];
    char download_url[KESTRO_UPDATE_URL_SIZE];
    char release_notes[KESTRO_UPDATE_NOTES_SIZE];  // empty when there are none
};

// A parsed version. `prerelease` points into the parsed text (null and 0
// when there is none); build metadata is validated but not kept.
struct kestro_semver {
    uint32_t major;
    uint32_t minor;
    uint32_t patch;
    const char *prerelease;
    size_t prerelease_length;
};

// One whole check: builds the request, posts it to the update endpoint
// through `transport` and reads the answer. A failure of any step is returned
// unchanged; an HTTP status outside 2xx is KESTRO_STATUS_IO_ERROR.
kestro_status kestro_update_check(const kestro_update_request *request, kestro_http_post_fn transport,
                                  void *user, kestro_update_result *out_result, uint32_t *out_http_status);
// The request body: one JSON object without white space.
kestro_status kestro_update_build_check_json(const kestro_update_request *request, char *buffer,
                                             size_t capacity, size_t *out_length);
// Reads the answer up to its first NUL. Anything not exactly as required is
// KESTRO_STATUS_INVALID_DATA; "no update" and "not newer" are
// KESTRO_STATUS_OK with `available` false.
kestro_status kestro_update_parse_check_response(const kestro_update_request *request, const char *response,
                                                 kestro_update_result *out_result);
// True when the candidate ranks strictly above the current version and is not
// a pre-release offered to a user of a release version.
bool kestro_update_should_offer(const char *current_version, const char *candidate_version);
