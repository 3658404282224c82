// Pieces of the update protocol reached only by its own tests.
#pragma once

#include <string_view>

#include "update_protocol.h"

// A NUL-terminated text written into a fixed buffer; once anything did not
// fit, `failed` is set and nothing more is written.
struct json_writer {
    char *buffer;
    size_t capacity;
    size_t length;  // not counting the NUL that always follows
    bool failed;
};

void writer_append_json_string(json_writer *writer, const char *text);

bool update_request_valid(const kestro_update_request *request);
// The one download page an answer may name for this platform, architecture
// and version, compared byte for byte.
bool trusted_download_url(const kestro_update_request *request, const char *latest_version, const char *url);
bool parse_semver(const char *text, kestro_semver *out_version);
// One or more non-empty identifiers of ASCII letters, digits and "-",
// separated by single dots; with `numeric_rule`, a purely numeric identifier
// must not start with 0 unless it is exactly 0.
bool identifier_sequence_valid(std::string_view identifiers, bool numeric_rule);
