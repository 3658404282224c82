// The update check's protocol. The answer comes from the network and is
// treated as hostile: it is validated whole by the strict scanner before any
// member is read, every text is copied into a fixed buffer it must fit, and
// the only download URL accepted is the one predicted from the platform, the
// architecture and the offered version.
#include <cstdio>
#include <cstring>
#include <string_view>

#include "json_scan.h"
#include "texts.h"
#include "update_protocol_internal.h"

namespace {

constexpr const char *kClientName = "KestroReader";
constexpr const char *kProductName = "Tolvane";
constexpr std::string_view kPlatforms[] = {"windows", "linux", "macos"};
constexpr std::string_view kArchitectures[] = {"amd64", "arm64"};

template <size_t N>
bool is_one_of(const char *text, const std::string_view (&choices)[N]) {
    if (text == nullptr) return false;
    for (std::string_view choice : choices) {
        if (choice == text) return true;
    }
    return false;
}

const char *download_extension(std::string_view platform) {
    if (platform == "windows") return ".zip";
    if (platform == "linux") return ".deb";
    return ".dmg";
}

// ---- Writing the request ----------------------------------------------------

void writer_append(json_writer *writer, const char *bytes, size_t count) {
    if (writer->failed) return;
    // One byte is always held back for the terminating NUL, so length never exceeds capacity - 1
    // and the subtraction cannot wrap; a zero capacity fails at once. Failure is sticky: after the
    // first append that does not fit, every later append is ignored, and the caller checks failed
    // only once at the end.
    if (writer->capacity == 0 || count > writer->capacity - 1 - writer->length) {
        writer->failed = true;
        return;
    }
    std::memcpy(writer->buffer + writer->length, bytes, count);
    writer->length += count;
    writer->buffer[writer->length] = '\0';
}

void writer_append_char(json_writer *writer, char c) {
    writer_append(writer, &c, 1);
}

void writer_append_member(json_writer *writer, const char *key, const char *value) {
    writer_append_json_string(writer, key);
    writer_append_char(writer, ':');
    writer_append_json_string(writer, value);
}

// ---- Versions -------------------------------------------------------------

constexpr bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

constexpr bool is_identifier_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool is_numeric(std::string_view identifier) {
    for (char c : identifier) {
        if (!is_digit(c)) return false;
    }
    return true;
}

// A decimal number without leading zeros that fits 32 bits; advances `p`.
bool parse_version_number(const char *&p, uint32_t *out_value) {
    // Rejects leading zeros ("01") but accepts a lone "0". The 64-bit accumulator is checked after
    // each digit, so "4294967295" parses while "4294967296" fails before it can wrap.
    if (!is_digit(*p)) return false;
    if (*p == '0' && is_digit(p[1])) return false;
    uint64_t value = 0;
    while (is_digit(*p)) {
        value = value * 10 + static_cast<uint64_t>(*p - '0');
        if (value > UINT32_MAX) return false;
        ++p;
    }
    *out_value = static_cast<uint32_t>(value);
    return true;
}

// The next identifier of a dot-separated list, advancing `rest` behind it and its dot.
std::string_view next_identifier(std::string_view &rest) {
    // With no dot, the whole rest is returned and rest becomes empty. With "a.", it returns "a"
    // and leaves rest empty, so a trailing empty identifier is never produced here.
    const size_t dot = rest.find('.');
    const std::string_view identifier = rest.substr(0, dot);
    rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    return identifier;
}

int compare_numbers(uint32_t a, uint32_t b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Numeric identifiers have no leading zeros, so the longer one is the larger
// and equal lengths compare by their digits: no overflow whatever their size.
int compare_identifiers(std::string_view a, std::string_view b) {
    // Numeric identifiers rank below alphanumeric ones, and alphanumeric ones compare bytewise.
    // For example, "2" against "10" gives -1 by length, and "9" against "rc" gives -1.
    const bool a_numeric = is_numeric(a);
    const bool b_numeric = is_numeric(b);
    if (a_numeric && b_numeric && a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    if (a_numeric != b_numeric) return a_numeric ? -1 : 1;
    const int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

int compare_prereleases(std::string_view a, std::string_view b) {
    // An empty prerelease means a plain release, which ranks above any prerelease: 1.0.0 is
    // greater than 1.0.0-rc.1.
    if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? 1 : -1);
    // Both lists are valid, so neither holds an empty identifier until it ends.
    while (!a.empty() && !b.empty()) {
        if (const int order = compare_identifiers(next_identifier(a), next_identifier(b)); order != 0)
            return order;
    }
    // When one list is a prefix of the other, the shorter ranks lower: "alpha" is less than
    // "alpha.1".
    return a.empty() == b.empty() ? 0 : (a.empty() ? -1 : 1);
}

std::string_view prerelease_of(const kestro_semver &version) {
    // The view is the prerelease with its stored length only, so the build metadata that follows
    // it in the source text takes no part in ordering.
    return {version.prerelease == nullptr ? "" : version.prerelease, version.prerelease_length};
}

int compare_semver(const kestro_semver &a, const kestro_semver &b) {
    if (const int order = compare_numbers(a.major, b.major); order != 0) return order;
    if (const int order = compare_numbers(a.minor, b.minor); order != 0) return order;
    if (const int order = compare_numbers(a.patch, b.patch); order != 0) return order;
    return compare_prereleases(prerelease_of(a), prerelease_of(b));
}

// ---- Reading the answer -----------------------------------------------------

struct json_range {
    const char *start;
    const char *end;
};

bool find_member(json_range object, const char *key, json_range *out_value) {
    return json_find_member(object.start, object.end, key, &out_value->start, &out_value->end);
}

bool member_is_true(json_range object, const char *key) {
    json_range value;
    bool flag = false;
    return find_member(object, key, &value) && json_extract_bool(value.start, value.end, &flag) && flag;
}

bool member_string(json_range object, const char *key, char *buffer, size_t size) {
    json_range value;
    return find_member(object, key, &value) && json_extract_string(value.start, value.end, buffer, size);
}

bool is_null(json_range value) {
    // Compares the exact range, so a JSON null is recognised only as the literal token with
    // nothing around it inside the range.
    return std::string_view(value.start, value.end - value.start) == "null";
}

// The top-level object when the text is exactly one object amid white space.
bool whole_text_object(const char *text, json_range *out_object) {
    // Any text after the closing brace, other than white space, makes the whole answer invalid, so
    // a second object or trailing bytes are never silently ignored.
    const char *end = text + std::strlen(text);
    const char *start = skip_json_space(text, end);
    if (start == end || *start != '{') return false;
    const char *object_end = skip_json_value(start, end, 0);
    if (object_end == nullptr || skip_json_space(object_end, end) != end) return false;
    *out_object = {start, object_end};
    return true;
}

// The offer's details, read once the version is known to be newer.
bool read_offer(const kestro_update_request *request, json_range object, kestro_update_result *result) {
    json_range value;
    // forceUpdate is optional. If it is present, it must be a boolean, otherwise the whole offer
    // is refused.
    if (find_member(object, "forceUpdate", &value) &&
        !json_extract_bool(value.start, value.end, &result->force_update))
        return false;
    json_range info;
    // The first byte of the range tells an object from any other value, so updateInfo must be an
    // object before its members are searched.
    if (!find_member(object, "updateInfo", &info) || *info.start != '{') return false;
    // The URL must match the one rebuilt from the request and latest_version byte for byte; any
    // other address rejects the offer.
    if (!member_string(info, "downloadUrl", result->download_url, sizeof(result->download_url)) ||
        !trusted_download_url(request, result->latest_version, result->download_url))
        return false;
    // releaseNotes may be absent or null, leaving the zeroed buffer empty; any other value must be
    // a string that fits.
    if (find_member(info, "releaseNotes", &value) && !is_null(value) &&
        !json_extract_string(value.start, value.end, result->release_notes, sizeof(result->release_notes)))
        return false;
    return true;
}

}  // namespace

void writer_append_json_string(json_writer *writer, const char *text) {
    static constexpr char kHex[] = "0123456789abcdef";
    writer_append_char(writer, '"');
    // Bytes at or above 0x80 pass through unchanged. The loop stops as soon as the writer fails,
    // so an oversized text costs no further work.
    for (const char *p = text; *p != '\0' && !writer->failed; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        if (byte == '"' || byte == '\\') {
            const char escaped[2] = {'\\', static_cast<char>(byte)};
            writer_append(writer, escaped, sizeof(escaped));
        } else if (byte < 0x20) {
            const char escaped[6] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xF]};
            writer_append(writer, escaped, sizeof(escaped));
        } else {
            writer_append_char(writer, static_cast<char>(byte));
        }
    }
    writer_append_char(writer, '"');
}

bool update_request_valid(const kestro_update_request *request) {
    // The platform and architecture must match an allowed name exactly. Every entry point calls
    // this, so later code can build names from these fields without rechecking them.
    return request != nullptr && request->current_version != nullptr && request->current_version[0] != '\0' &&
           is_one_of(request->platform, kPlatforms) && is_one_of(request->architecture, kArchitectures);
}

bool trusted_download_url(const kestro_update_request *request, const char *latest_version, const char *url) {
    if (!update_request_valid(request) || latest_version == nullptr || url == nullptr) return false;
    char expected[KESTRO_UPDATE_URL_SIZE];
    // For linux/arm64 and version 2.1.0, this gives the downloads base followed by linux/arm64/,
    // then kProductName, then _2.1.0_linux_arm64.deb.
    const int length =
        std::snprintf(expected, sizeof(expected), "%s%s/%s/%s_%s_%s_%s%s", KESTRO_DOWNLOADS_BASE,
                      request->platform, request->architecture, kProductName, latest_version,
                      request->platform, request->architecture, download_extension(request->platform));
    // A negative result or a truncated URL refuses the match, so a cut-off prefix can never
    // compare equal to the URL offered.
    if (length < 0 || static_cast<size_t>(length) >= sizeof(expected)) return false;
    return std::strcmp(expected, url) == 0;
}

bool identifier_sequence_valid(std::string_view identifiers, bool numeric_rule) {
    if (identifiers.empty()) return false;
    // A trailing dot leaves an empty last identifier, which the loop below
    // would never see: reject it here.
    if (identifiers.back() == '.') return false;
    std::string_view rest = identifiers;
    while (!rest.empty()) {
        const std::string_view identifier = next_identifier(rest);
        // A leading dot or two adjacent dots produce an empty identifier here.
        if (identifier.empty()) return false;
        for (char c : identifier) {
            if (!is_identifier_char(c)) return false;
        }
        // The numeric rule applies only to prerelease identifiers. With it, "rc.01" fails, while
        // build metadata such as "001" is accepted.
        if (numeric_rule && identifier.size() > 1 && identifier[0] == '0' && is_numeric(identifier))
            return false;
    }
    return true;
}

bool parse_semver(const char *text, kestro_semver *out_version) {
    *out_version = {};
    if (text == nullptr) return false;
    kestro_semver version{};
    const char *p = text;
    if (!parse_version_number(p, &version.major) || *p++ != '.') return false;
    if (!parse_version_number(p, &version.minor) || *p++ != '.') return false;
    if (!parse_version_number(p, &version.patch)) return false;
    if (*p == '-') {
        const char *start = ++p;
        while (*p != '\0' && *p != '+')
            ++p;
        const std::string_view prerelease(start, static_cast<size_t>(p - start));
        if (!identifier_sequence_valid(prerelease, true)) return false;
        // The prerelease is kept as a pointer into text, not copied, so it stays valid only as
        // long as the caller's string does.
        version.prerelease = start;
        version.prerelease_length = prerelease.size();
    }
    if (*p == '+') {
        // Build metadata runs to the end of the string, so after this step p rests on the
        // terminator.
        const std::string_view build(p + 1);
        if (!identifier_sequence_valid(build, false)) return false;
        p += 1 + build.size();
    }
    if (*p != '\0') return false;
    *out_version = version;
    return true;
}

bool kestro_update_should_offer(const char *current_version, const char *candidate_version) {
    kestro_semver current;
    kestro_semver candidate;
    if (!parse_semver(current_version, &current) || !parse_semver(candidate_version, &candidate))
        return false;
    // A stable install is never offered a prerelease. For example, current 1.2.0 with candidate
    // 1.3.0-beta returns false even though the candidate is newer.
    if (current.prerelease == nullptr && candidate.prerelease != nullptr) return false;
    return compare_semver(candidate, current) > 0;
}

kestro_status kestro_update_build_check_json(const kestro_update_request *request, char *buffer,
                                             size_t capacity, size_t *out_length) {
    if (out_length != nullptr) *out_length = 0;
    // out_length is cleared before the argument checks, so callers see zero on every failure path.
    if (out_length == nullptr || buffer == nullptr || capacity == 0 || !update_request_valid(request))
        return KESTRO_STATUS_INVALID_ARGUMENT;
    json_writer writer{buffer, capacity, 0, false};
    // The buffer is made an empty string first, because with capacity 1 even the opening brace
    // fails to fit.
    buffer[0] = '\0';
    writer_append_char(&writer, '{');
    writer_append_member(&writer, "clientName", kClientName);
    writer_append_char(&writer, ',');
    writer_append_member(&writer, "currentVersion", request->current_version);
    writer_append_char(&writer, ',');
    writer_append_member(&writer, "platform", request->platform);
    writer_append_char(&writer, ',');
    writer_append_member(&writer, "architecture", request->architecture);
    writer_append_char(&writer, '}');
    if (writer.failed) {
        // A partly written body is wiped, so on failure the caller sees only an empty string.
        buffer[0] = '\0';
        return KESTRO_STATUS_TOO_LARGE;
    }
    *out_length = writer.length;
    return KESTRO_STATUS_OK;
}

kestro_status kestro_update_parse_check_response(const kestro_update_request *request, const char *response,
                                                 kestro_update_result *out_result) {
    // The result starts zeroed. Every OK return before the last step leaves available false, and
    // latest_version may already hold a version that was not offered.
    if (out_result != nullptr) *out_result = {};
    if (out_result == nullptr || response == nullptr || !update_request_valid(request))
        return KESTRO_STATUS_INVALID_ARGUMENT;

    json_range object;
    // Only a literal true for success is accepted; a missing member, a non-boolean or false are
    // all rejected as invalid data.
    if (!whole_text_object(response, &object) || !member_is_true(object, "success"))
        return KESTRO_STATUS_INVALID_DATA;
    json_range value;
    bool has_update = false;
    if (!find_member(object, "hasUpdate", &value) || !json_extract_bool(value.start, value.end, &has_update))
        return KESTRO_STATUS_INVALID_DATA;
    if (!has_update) return KESTRO_STATUS_OK;
    if (!member_string(object, "latestVersion", out_result->latest_version,
                       sizeof(out_result->latest_version)))
        return KESTRO_STATUS_INVALID_DATA;
    // If the offered version is not newer, or not valid semver, the result is OK with no update
    // rather than an error.
    if (!kestro_update_should_offer(request->current_version, out_result->latest_version))
        return KESTRO_STATUS_OK;
    if (!read_offer(request, object, out_result)) return KESTRO_STATUS_INVALID_DATA;
    // available is set only after the version, the URL and the optional fields have all passed.
    out_result->available = true;
    return KESTRO_STATUS_OK;
}

kestro_status kestro_update_check(const kestro_update_request *request, kestro_http_post_fn transport,
                                  void *user, kestro_update_result *out_result, uint32_t *out_http_status) {
    if (out_result != nullptr) *out_result = {};
    if (out_http_status != nullptr) *out_http_status = 0;
    if (out_http_status == nullptr || out_result == nullptr || transport == nullptr ||
        !update_request_valid(request))
        return KESTRO_STATUS_INVALID_ARGUMENT;

    char body[KESTRO_UPDATE_REQUEST_SIZE];
    size_t body_length = 0;
    if (kestro_status status = kestro_update_build_check_json(request, body, sizeof(body), &body_length);
        status != KESTRO_STATUS_OK)
        return status;

    char response[KESTRO_UPDATE_RESPONSE_SIZE];
    // If the transport reports success but writes nothing, the parser reads an empty string and
    // rejects it, instead of reading uninitialised bytes.
    response[0] = '\0';
    if (kestro_status status =
            transport(user, KESTRO_UPDATE_ENDPOINT, body, response, sizeof(response), out_http_status);
        status != KESTRO_STATUS_OK)
        return status;
    // The answer is read as a C string; a transport that filled the whole
    // buffer must not lead the reader past it.
    response[sizeof(response) - 1] = '\0';
    // The transport's own status is checked first; after it, any HTTP status outside the 2xx range
    // is an I/O error, and the body is never parsed.
    if (*out_http_status < 200 || *out_http_status > 299) return KESTRO_STATUS_IO_ERROR;
    return kestro_update_parse_check_response(request, response, out_result);
}
