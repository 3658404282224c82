/*
 * Exercises the update-check protocol from end to end: building the JSON request body, deciding by
 * semantic version whether to offer an update, validating the server's answer, and the whole check
 * run over a fake transport. The request tests pin the exact body bytes, how capacity limits are
 * handled and how strings are escaped. The version tests drive kestro_update_should_offer,
 * parse_semver and identifier_sequence_valid through tables of accepted and refused strings. The
 * answer tests build replies with offer() and with_force_update() and read them through parse()
 * against a request. FakeTransport::post replaces the network inside kestro_update_check,
 * recording what it is given and returning a scripted answer and HTTP status.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kestro.h"
#include "update_protocol_internal.h"

namespace {

// Valid requests used throughout the file; each expected download URL later in the file follows
// the platform and architecture of one of them.
constexpr kestro_update_request kMacRequest{"3.0.19", "macos", "amd64"};
constexpr kestro_update_request kLinuxRequest{"3.0.19", "linux", "arm64"};
constexpr kestro_update_request kWindowsRequest{"3.0.19", "windows", "amd64"};

const std::string kMacUrl = KESTRO_DOWNLOADS_BASE "macos/amd64/Tolvane_3.1.0_macos_amd64.dmg";

// ---- Request --------------------------------------------------------------

TEST(UpdateRequestTest, BodyIsTheFourMembersWithoutWhiteSpace) {
    char buffer[KESTRO_UPDATE_REQUEST_SIZE];
    // Seeded with a value the call must overwrite, so a stale length cannot pass the check.
    size_t length = 99;
    ASSERT_EQ(kestro_update_build_check_json(&kMacRequest, buffer, sizeof(buffer), &length),
              KESTRO_STATUS_OK);
    const std::string expected =
        R"({"clientName":"KestroReader","currentVersion":"3.0.19","platform":"macos","architecture":"amd64"})";
    // Pins the 97-byte size that the capacity cases in the next test are built around.
    EXPECT_EQ(expected.size(), 97u);
    EXPECT_EQ(std::string(buffer), expected);
    EXPECT_EQ(length, expected.size());
}

TEST(UpdateRequestTest, BodyFitsExactlyWithItsNulOrIsRefusedWhole) {
    struct FitCase {
        size_t capacity;
        kestro_status status;
        size_t length;
    };
    // The body is 97 bytes plus its NUL, so 98 is the smallest capacity that works. At 97 the call
    // fails whole, reports length 0 and leaves an empty string rather than a truncated prefix;
    // capacity 1 behaves the same.
    constexpr FitCase cases[] = {
        {98, KESTRO_STATUS_OK, 97},
        {97, KESTRO_STATUS_TOO_LARGE, 0},
        {2, KESTRO_STATUS_TOO_LARGE, 0},
        {1, KESTRO_STATUS_TOO_LARGE, 0},
    };
    for (const FitCase &c : cases) {
        // Filled with 'X' so that an empty string seen by strlen can only come from a NUL the call
        // wrote.
        std::vector<char> buffer(c.capacity, 'X');
        size_t length = 99;
        EXPECT_EQ(kestro_update_build_check_json(&kMacRequest, buffer.data(), c.capacity, &length), c.status)
            << "capacity " << c.capacity;
        EXPECT_EQ(length, c.length) << "capacity " << c.capacity;
        EXPECT_EQ(std::strlen(buffer.data()), c.length) << "capacity " << c.capacity;
    }
}

TEST(UpdateRequestTest, StringsAreEscaped) {
    const kestro_update_request request{"3\"\\\x01\x1f\xe4\xb8\xad", "linux", "arm64"};
    char buffer[KESTRO_UPDATE_REQUEST_SIZE];
    size_t length = 0;
    ASSERT_EQ(kestro_update_build_check_json(&request, buffer, sizeof(buffer), &length), KESTRO_STATUS_OK);
    EXPECT_NE(std::strstr(buffer, R"("currentVersion":"3\"\\\u0001\u001f)"
                                  "\xe4\xb8\xad\""),
              nullptr)
        << buffer;
}

TEST(UpdateRequestTest, WriterStopsAtTheFirstWriteThatDoesNotFit) {
    // Every write needs room for itself and the NUL; an escape is one write.
    char buffer[5];
    // Fields in order: target buffer, its capacity, bytes written so far, and the sticky failure
    // flag.
    json_writer writer{buffer, sizeof(buffer), 0, false};
    // With 5 bytes, the opening quote, 'a' and 'b' each fit with room left for the NUL (length 1,
    // 2, 3), but the escaped quote is two bytes and 3 + 2 + 1 exceeds 5, so the writer fails at
    // length 3.
    writer_append_json_string(&writer, "ab\"");
    EXPECT_TRUE(writer.failed);
    EXPECT_STREQ(buffer, "\"ab");
    EXPECT_EQ(writer.length, 3u);
    writer_append_json_string(&writer, "x");
    EXPECT_STREQ(buffer, "\"ab") << "nothing is written once the writer failed";
}

TEST(UpdateRequestTest, InvalidRequestsAreRefused) {
    // Platform and architecture must be one of the exact lowercase names; each case variant,
    // alias, empty version and null member here is refused.
    const kestro_update_request invalid[] = {
        {"", "macos", "amd64"},        {nullptr, "macos", "amd64"},  {"3.0.19", "Linux", "amd64"},
        {"3.0.19", "darwin", "amd64"}, {"3.0.19", nullptr, "amd64"}, {"3.0.19", "linux", "x86_64"},
        {"3.0.19", "linux", "AMD64"},  {"3.0.19", "linux", nullptr},
    };
    char buffer[KESTRO_UPDATE_REQUEST_SIZE];
    size_t length = 0;
    for (const kestro_update_request &request : invalid)
        EXPECT_EQ(kestro_update_build_check_json(&request, buffer, sizeof(buffer), &length),
                  KESTRO_STATUS_INVALID_ARGUMENT)
            << (request.platform ? request.platform : "null") << "/"
            << (request.architecture ? request.architecture : "null");
    // A null request, a null buffer, zero capacity and a null length pointer are refused too.
    EXPECT_EQ(kestro_update_build_check_json(nullptr, buffer, sizeof(buffer), &length),
              KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_update_build_check_json(&kMacRequest, nullptr, sizeof(buffer), &length),
              KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_update_build_check_json(&kMacRequest, buffer, 0, &length),
              KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_update_build_check_json(&kMacRequest, buffer, sizeof(buffer), nullptr),
              KESTRO_STATUS_INVALID_ARGUMENT);
    // All six platform and architecture pairs pass; the version "1" passes although it has a
    // single part, so update_request_valid does not demand a full semantic version.
    for (const char *platform : {"windows", "linux", "macos"}) {
        for (const char *architecture : {"amd64", "arm64"}) {
            const kestro_update_request request{"1", platform, architecture};
            EXPECT_TRUE(update_request_valid(&request)) << platform << "/" << architecture;
        }
    }
}

// ---- Versions -------------------------------------------------------------

struct OfferCase {
    const char *current;
    const char *candidate;
    bool offered;
};

// Build metadata is ignored, so 3.0.19+build.7 ties with 3.0.19 and is not offered. A release
// current version is not offered a pre-release, even 4.0.0-beta over 3.0.19, while a pre-release
// current version is offered later pre-releases and its own release. Leading zeros, two parts, a v
// prefix, spaces, empty text and 4294967296, one past the uint32 maximum, are refused. Pre-release
// identifiers order numeric below alphanumeric, digits by value, text by ASCII (Z before a), and a
// longer list wins on a shared prefix.
constexpr OfferCase kOffers[] = {
    {"3.0.19", "3.0.20", true},
    {"3.0.19", "3.1.0", true},
    {"3.0.19", "3.0.20+build.5", true},
    {"3.0.19", "4.0.0", true},
    {"3.0.19", "3.0.19", false},
    {"3.0.19", "3.0.19+build.7", false},
    {"3.0.19", "3.0.18", false},
    {"3.0.19", "4.0.0-beta", false},
    {"3.0.19", "03.0.20", false},
    {"3.0.19", "3.0", false},
    {"3.0.19", "v3.0.20", false},
    {"3.0.19", "4294967296.0.0", false},
    {"3.0.19", "4294967295.0.0", true},
    {"3.0.19", "3.0.20.1", false},
    {"3.0.19", "3.0.20 ", false},
    {"3.0.19", " 3.0.20", false},
    {"3.0.19", "3.0.20-", false},
    {"3.0.19", "3.0.20+", false},
    {"3.0.19", "", false},
    {"3.0.19-beta", "3.0.19", true},
    {"3.0.19-beta", "3.0.19-rc", true},
    {"3.0.19-beta", "3.0.20-beta", true},
    {"3.0.19-beta", "3.0.19-beta", false},
    {"3.0.19-beta", "3.0.19-alpha", false},
    {"3.0.19-beta", "3.0.19-beta+other", false},
    {"3.0.19-beta.2", "3.0.19-beta.11", true},
    {"3.0.19-beta.11", "3.0.19-beta.2", false},
    {"3.0.19-beta", "3.0.19-beta.1", true},
    {"3.0.19-beta.1", "3.0.19-beta", false},
    {"3.0.19-1", "3.0.19-alpha", true},
    {"3.0.19-alpha", "3.0.19-1", false},
    {"3.0.19-Z", "3.0.19-a", true},
    {"3.0.19-99999999999999999998", "3.0.19-99999999999999999999", true},
    {"3.0.19-99999999999999999999", "3.0.19-100000000000000000000", true},
    {"3.0.19-99999999999999999999", "3.0.19-9999999999999999999", false},
    {"not a version", "3.0.20", false},
};

// The 20- and 21-digit pre-release numbers exceed any 64-bit integer, yet the table still expects
// ordering by value: 21 digits above 20, and twenty nines above nineteen.
TEST(UpdateVersionTest, OffersOnlyStrictlyNewerVersionsBySemanticVersioning) {
    for (const OfferCase &c : kOffers)
        EXPECT_EQ(kestro_update_should_offer(c.current, c.candidate), c.offered)
            << "current " << c.current << ", candidate " << c.candidate;
    // A null current or candidate version never yields an offer.
    EXPECT_FALSE(kestro_update_should_offer(nullptr, "3.0.20"));
    EXPECT_FALSE(kestro_update_should_offer("3.0.19", nullptr));
}

TEST(UpdateVersionTest, ParsesNumbersAndKeepsThePreRelease) {
    kestro_semver version{};
    // 4294967295 is the largest accepted component; the build part after + is checked but is not
    // part of the stored pre-release.
    ASSERT_TRUE(parse_semver("4294967295.0.12-rc.1+build.007", &version));
    EXPECT_EQ(version.major, 4294967295u);
    EXPECT_EQ(version.minor, 0u);
    EXPECT_EQ(version.patch, 12u);
    // The pre-release is a pointer and length into the parsed text, without the leading hyphen; a
    // version without one gets a null pointer and length 0.
    EXPECT_EQ(std::string(version.prerelease, version.prerelease_length), "rc.1");
    ASSERT_TRUE(parse_semver("1.2.3", &version));
    EXPECT_EQ(version.prerelease, nullptr);
    EXPECT_EQ(version.prerelease_length, 0u);
}

TEST(UpdateVersionTest, RejectsMalformedVersions) {
    // Refused: wrong part counts, leading zeros in numbers or numeric pre-release identifiers,
    // empty identifiers, characters other than letters, digits and hyphen, a dangling - or +, a
    // second +, overflow and a high byte.
    for (const char *bad :
         {"1.2",       "1.2.3.4",       "1..3",      "01.2.3",         "1.02.3",
          "1.2.03",    "-1.2.3",        "1.2.3-",    "1.2.3-01",       "1.2.3-a..b",
          "1.2.3-.a",  "1.2.3-a.",      "1.2.3-a_b", "1.2.3+",         "1.2.3+a..b",
          "1.2.3+a+b", "1.2.3-a+",      "1.2.3x",    "4294967296.0.0", "99999999999999999999.0.0",
          "",          "1.2.3-\xc3\xa9"}) {
        // Non-zero seed values make any leftover from before the call detectable.
        kestro_semver version{1, 1, 1, "x", 1};
        EXPECT_FALSE(parse_semver(bad, &version)) << bad;
        EXPECT_EQ(version.major, 0u) << bad << ": a failed parse leaves a cleared version";
        EXPECT_EQ(version.prerelease, nullptr) << bad;
    }
    kestro_semver version{};
    // Build identifiers may keep leading zeros, unlike numeric pre-release ones, and a hyphen may
    // appear anywhere in an identifier, even alone.
    for (const char *good : {"0.0.0", "1.2.3-0", "1.2.3-0a", "1.2.3-a-b.-", "1.2.3+01.002", "1.2.3-rc+001"})
        EXPECT_TRUE(parse_semver(good, &version)) << good;
}

TEST(UpdateVersionTest, IdentifierSequences) {
    // The flag rejects leading zeros in purely numeric identifiers, as pre-release requires;
    // without it, as for build metadata, 007 passes. Empty input and an empty identifier on either
    // side of a dot fail either way.
    EXPECT_TRUE(identifier_sequence_valid("alpha.1.x-y", true));
    EXPECT_TRUE(identifier_sequence_valid("007", false));
    EXPECT_FALSE(identifier_sequence_valid("007", true));
    EXPECT_TRUE(identifier_sequence_valid("0", true));
    EXPECT_TRUE(identifier_sequence_valid("0a", true)) << "not purely numeric";
    EXPECT_FALSE(identifier_sequence_valid("", false));
    EXPECT_FALSE(identifier_sequence_valid("a.", false));
    EXPECT_FALSE(identifier_sequence_valid(".a", false));
    EXPECT_FALSE(identifier_sequence_valid("a b", false));
}

// ---- Answer -----------------------------------------------------------------

// A complete offer of 3.1.0 for macOS on amd64, with `notes_member` spliced
// into "updateInfo" and `extra` into the top-level object.
std::string offer(const std::string &notes_member = R"("releaseNotes":"Faster export")",
                  const std::string &extra = "", const std::string &url = kMacUrl) {
    // An empty notes_member leaves updateInfo holding only downloadUrl, which is how the tests
    // drop releaseNotes.
    std::string info = R"("downloadUrl":")" + url + "\"";
    if (!notes_member.empty()) info += "," + notes_member;
    return R"({"success":true,"hasUpdate":true,"latestVersion":"3.1.0","forceUpdate":false,"updateInfo":{)" +
           info + "}" + extra + "}";
}

// Swaps the literal false of forceUpdate in offer() for raw JSON text, so non-boolean values can
// be injected.
std::string with_force_update(const char *value,
                              const std::string &notes_member = R"("releaseNotes":"Faster export")") {
    std::string answer = offer(notes_member);
    const std::string flag = R"("forceUpdate":false)";
    // find locates the flag in offer()'s fixed text, so the replace position is always valid.
    return answer.replace(answer.find(flag), flag.size(), std::string(R"("forceUpdate":)") + value);
}

struct Parsed {
    kestro_status status;
    kestro_update_result result;
};

// Starts from a zeroed result, since the tests read available even when the status is an error.
Parsed parse(const std::string &answer, const kestro_update_request &request = kMacRequest) {
    Parsed parsed{};
    parsed.status = kestro_update_parse_check_response(&request, answer.c_str(), &parsed.result);
    return parsed;
}

struct AnswerCase {
    const char *what;
    std::string answer;
    kestro_status status;
    bool available;
};

std::vector<AnswerCase> answer_cases() {
    // The top-level object plus 63 arrays puts the 0 inside 64 nested containers, which is
    // accepted; deep_bad adds a 65th level and is refused.
    const std::string deep_ok = R"(,"unread":)" + std::string(63, '[') + "0" + std::string(63, ']');
    const std::string deep_bad = R"(,"unread":)" + std::string(64, '[') + "0" + std::string(64, ']');
    return {
        {"no update", R"({"success":true,"hasUpdate":false})", KESTRO_STATUS_OK, false},
        {"no update, other order", R"({"hasUpdate":false,"success":true})", KESTRO_STATUS_OK, false},
        {"no update amid white space", " \n{ \"success\" : true ,\t\"hasUpdate\" : false }\r\n ",
         KESTRO_STATUS_OK, false},
        {"an offer", offer(), KESTRO_STATUS_OK, true},
        {"members in another order",
         R"({"updateInfo":{"releaseNotes":null,"downloadUrl":")" + kMacUrl +
             R"("},"latestVersion":"3.1.0","hasUpdate":true,"success":true})",
         KESTRO_STATUS_OK, true},
        {"unknown members ignored", offer(R"("releaseNotes":"x","size":[1,{"a":null}])", R"(,"motd":"hi")"),
         KESTRO_STATUS_OK, true},
        {"trailing comma", R"({"success":true,"hasUpdate":false,})", KESTRO_STATUS_INVALID_DATA, false},
        {"text after the object", R"({"success":true,"hasUpdate":false} x)", KESTRO_STATUS_INVALID_DATA,
         false},
        {"second object", R"({"success":true,"hasUpdate":false}{})", KESTRO_STATUS_INVALID_DATA, false},
        {"hasUpdate as 1", R"({"success":true,"hasUpdate":1})", KESTRO_STATUS_INVALID_DATA, false},
        {"hasUpdate as a string", R"({"success":true,"hasUpdate":"false"})", KESTRO_STATUS_INVALID_DATA,
         false},
        {"hasUpdate missing", R"({"success":true})", KESTRO_STATUS_INVALID_DATA, false},
        {"forceUpdate as 1", with_force_update("1"), KESTRO_STATUS_INVALID_DATA, false},
        {"forceUpdate as null", with_force_update("null"), KESTRO_STATUS_INVALID_DATA, false},
        {"success false", R"({"success":false,"hasUpdate":false})", KESTRO_STATUS_INVALID_DATA, false},
        {"success missing", R"({"hasUpdate":false})", KESTRO_STATUS_INVALID_DATA, false},
        {"success as a string", R"({"success":"true","hasUpdate":false})", KESTRO_STATUS_INVALID_DATA, false},
        {"duplicate success, first false", R"({"success":false,"success":true,"hasUpdate":false})",
         KESTRO_STATUS_INVALID_DATA, false},
        {"duplicate hasUpdate, first false",
         R"({"success":true,"hasUpdate":false,"hasUpdate":true,"latestVersion":"9.9.9"})", KESTRO_STATUS_OK,
         false},
        {"escaped key never matches", R"({"success":true,"hasUpd\u0061te":false})",
         KESTRO_STATUS_INVALID_DATA, false},
        {"member only in a nested object", R"({"success":true,"x":{"hasUpdate":false}})",
         KESTRO_STATUS_INVALID_DATA, false},
        {"top level is an array", R"([{"success":true,"hasUpdate":false}])", KESTRO_STATUS_INVALID_DATA,
         false},
        {"empty text", "", KESTRO_STATUS_INVALID_DATA, false},
        {"white space only", " \t\n", KESTRO_STATUS_INVALID_DATA, false},
        {"releaseNotes null", offer(R"("releaseNotes":null)"), KESTRO_STATUS_OK, true},
        {"releaseNotes missing", offer(""), KESTRO_STATUS_OK, true},
        {"releaseNotes a number", offer(R"("releaseNotes":5)"), KESTRO_STATUS_INVALID_DATA, false},
        {"lone low surrogate in the notes", offer(R"("releaseNotes":"\ude00")"), KESTRO_STATUS_INVALID_DATA,
         false},
        {"bad escape in an unread member", offer("", R"(,"x":"\q")"), KESTRO_STATUS_INVALID_DATA, false},
        {"raw control byte in an unread member", offer("", ",\"x\":\"a\nb\""), KESTRO_STATUS_INVALID_DATA,
         false},
        {"huge numbers are only skipped", offer("", R"(,"n":-123456789012345678901234567890.5e99999999999)"),
         KESTRO_STATUS_OK, true},
        {"number with a leading zero", offer("", R"(,"n":01)"), KESTRO_STATUS_INVALID_DATA, false},
        {"latestVersion equal to the running one",
         R"({"success":true,"hasUpdate":true,"latestVersion":"3.0.19"})", KESTRO_STATUS_OK, false},
        {"pre-release of a higher version",
         R"({"success":true,"hasUpdate":true,"latestVersion":"4.0.0-rc.1"})", KESTRO_STATUS_OK, false},
        {"latestVersion not a string", R"({"success":true,"hasUpdate":true,"latestVersion":3})",
         KESTRO_STATUS_INVALID_DATA, false},
        {"latestVersion missing", R"({"success":true,"hasUpdate":true})", KESTRO_STATUS_INVALID_DATA, false},
        {"latestVersion of 64 bytes",
         R"({"success":true,"hasUpdate":true,"latestVersion":"3.1.0+)" + std::string(58, 'b') + "\"}",
         KESTRO_STATUS_INVALID_DATA, false},
        {"latestVersion with a NUL escape", offer().replace(offer().find("3.1.0"), 5, "3.1.0\\u0000x"),
         KESTRO_STATUS_INVALID_DATA, false},
        {"updateInfo missing", R"({"success":true,"hasUpdate":true,"latestVersion":"3.1.0"})",
         KESTRO_STATUS_INVALID_DATA, false},
        {"updateInfo a string",
         R"({"success":true,"hasUpdate":true,"latestVersion":"3.1.0","updateInfo":"x"})",
         KESTRO_STATUS_INVALID_DATA, false},
        {"downloadUrl outside updateInfo",
         R"({"success":true,"hasUpdate":true,"latestVersion":"3.1.0","downloadUrl":")" + kMacUrl +
             R"(","updateInfo":{}})",
         KESTRO_STATUS_INVALID_DATA, false},
        {"download URL on another host",
         offer("", "",
               "https://example.invalid/downloads/macos/amd64/"
               "Tolvane_3.1.0_macos_amd64.dmg"),
         KESTRO_STATUS_INVALID_DATA, false},
        {"download URL over plain HTTP",
         offer("", "", "http://" KESTRO_WEBSITE_HOST "/downloads/macos/amd64/Tolvane_3.1.0_macos_amd64.dmg"),
         KESTRO_STATUS_INVALID_DATA, false},
        {"download URL for another platform",
         offer("", "", KESTRO_DOWNLOADS_BASE "linux/amd64/Tolvane_3.1.0_linux_amd64.dmg"),
         KESTRO_STATUS_INVALID_DATA, false},
        {"download URL with another extension",
         offer("", "", KESTRO_DOWNLOADS_BASE "macos/amd64/Tolvane_3.1.0_macos_amd64.zip"),
         KESTRO_STATUS_INVALID_DATA, false},
        {"download URL for another version",
         offer("", "", KESTRO_DOWNLOADS_BASE "macos/amd64/Tolvane_3.0.20_macos_amd64.dmg"),
         KESTRO_STATUS_INVALID_DATA, false},
        {"download URL with a query", offer("", "", kMacUrl + "?x=1"), KESTRO_STATUS_INVALID_DATA, false},
        {"download URL with a hidden tail", offer("", "", kMacUrl + "\\u0000.exe"),
         KESTRO_STATUS_INVALID_DATA, false},
        {"download URL with an escaped slash",
         offer("", "", KESTRO_DOWNLOADS_BASE "macos\\/amd64/Tolvane_3.1.0_macos_amd64.dmg"), KESTRO_STATUS_OK,
         true},
        {"value 64 levels down in an unread member", offer("", deep_ok), KESTRO_STATUS_OK, true},
        {"value 65 levels down in an unread member", offer("", deep_bad), KESTRO_STATUS_INVALID_DATA, false},
    };
}

// Availability is checked on every row, so an error status never comes with an offer.
TEST(UpdateAnswerTest, ReadsOnlyAnswersExactlyAsRequired) {
    for (const AnswerCase &c : answer_cases()) {
        const Parsed parsed = parse(c.answer);
        EXPECT_EQ(parsed.status, c.status) << c.what << ": " << c.answer;
        EXPECT_EQ(parsed.result.available, c.available) << c.what << ": " << c.answer;
    }
}

TEST(UpdateAnswerTest, OfferCarriesVersionUrlNotesAndForceFlag) {
    const Parsed parsed = parse(with_force_update("true", R"("releaseNotes":"Line\n\u4e2d\ud83d\ude00")"));
    ASSERT_EQ(parsed.status, KESTRO_STATUS_OK);
    ASSERT_TRUE(parsed.result.available);
    EXPECT_TRUE(parsed.result.force_update);
    EXPECT_STREQ(parsed.result.latest_version, "3.1.0");
    EXPECT_EQ(std::string(parsed.result.download_url), kMacUrl);
    EXPECT_STREQ(parsed.result.release_notes, "Line\n\xe4\xb8\xad\xf0\x9f\x98\x80");

    // A null releaseNotes yields an empty string rather than a null pointer, and forceUpdate reads
    // false.
    const Parsed without_notes = parse(offer(R"("releaseNotes":null)"));
    ASSERT_TRUE(without_notes.result.available);
    EXPECT_STREQ(without_notes.result.release_notes, "");
    EXPECT_FALSE(without_notes.result.force_update);
}

TEST(UpdateAnswerTest, ForceUpdateMayBeAbsent) {
    std::string answer = offer();
    // 20 is the length of "forceUpdate":false together with its comma, so the remaining JSON stays
    // well formed.
    answer.erase(answer.find(R"("forceUpdate":false,)"), 20);
    const Parsed parsed = parse(answer);
    EXPECT_EQ(parsed.status, KESTRO_STATUS_OK) << answer;
    EXPECT_TRUE(parsed.result.available);
    EXPECT_FALSE(parsed.result.force_update);
}

TEST(UpdateAnswerTest, LatestVersionMayHaveAtMost63Bytes) {
    // 6 + 57 = 63 bytes, one under the 64-byte case the table refuses; the URL must carry the same
    // version to match the offer.
    const std::string version = "3.1.0+" + std::string(57, 'b');
    std::string answer =
        offer("", "", KESTRO_DOWNLOADS_BASE "macos/amd64/Tolvane_" + version + "_macos_amd64.dmg");
    // find hits the latestVersion value first, since it precedes updateInfo in offer()'s text.
    answer.replace(answer.find("3.1.0"), 5, version);
    const Parsed parsed = parse(answer);
    EXPECT_TRUE(parsed.result.available) << answer;
    EXPECT_EQ(std::string(parsed.result.latest_version), version);
}

TEST(UpdateAnswerTest, ReleaseNotesMayHaveAtMost8191Bytes) {
    // The limit counts decoded bytes: 8191 plain bytes pass and 8192 are refused.
    EXPECT_TRUE(parse(offer(R"("releaseNotes":")" + std::string(8191, 'n') + "\"")).result.available);
    EXPECT_EQ(parse(offer(R"("releaseNotes":")" + std::string(8192, 'n') + "\"")).status,
              KESTRO_STATUS_INVALID_DATA);
    // Escapes count by what they decode to: 2730 three-byte characters and one byte make 8191.
    std::string escaped;
    for (int i = 0; i < 2730; ++i)
        escaped += "\\u4e2d";
    EXPECT_TRUE(parse(offer(R"("releaseNotes":")" + escaped + "x\"")).result.available);
    // One more byte makes 8192 and is refused.
    EXPECT_EQ(parse(offer(R"("releaseNotes":")" + escaped + "xy\"")).status, KESTRO_STATUS_INVALID_DATA);
}

TEST(UpdateAnswerTest, BytesFromTheHighHalfPassIntoTheNotesUnchecked) {
    // The byte \xff never occurs in valid UTF-8, yet it is copied into the notes unchanged; high
    // bytes are also accepted in keys and unread strings.
    const Parsed parsed = parse(offer("\"releaseNotes\":\"\xff\xc3(\xe4\""));
    ASSERT_TRUE(parsed.result.available);
    EXPECT_STREQ(parsed.result.release_notes, "\xff\xc3(\xe4");
    EXPECT_EQ(parse(offer("", ",\"\xe4\":\"\xc3\"")).status, KESTRO_STATUS_OK);
}

TEST(UpdateAnswerTest, EveryTruncationOfAnOfferIsRefused) {
    // The answer mixes escapes, a surrogate pair and a list of numbers and null, so the cuts land
    // inside each kind of token.
    const std::string answer = offer(R"("releaseNotes":"a\u4e2d\ud83d\ude00")", R"(,"list":[1,2.5,null])");
    ASSERT_TRUE(parse(answer).result.available);
    // Length 0 covers empty text; the loop stops one short of the full answer, which was checked
    // above.
    for (size_t length = 0; length < answer.size(); ++length) {
        const Parsed parsed = parse(answer.substr(0, length));
        EXPECT_EQ(parsed.status, KESTRO_STATUS_INVALID_DATA) << "prefix of " << length << " bytes";
        EXPECT_FALSE(parsed.result.available);
    }
}

TEST(UpdateAnswerTest, DeepNestingIsRefusedWithoutExhaustingTheStack) {
    std::string answer = R"({"success":true,"hasUpdate":false,"x":)";
    // 60,000 opening brackets with no closers; the depth limit stops the parser long before the
    // end, so it never descends that far.
    answer += std::string(60'000, '[');
    EXPECT_EQ(parse(answer).status, KESTRO_STATUS_INVALID_DATA);
}

TEST(UpdateAnswerTest, DownloadUrlFollowsTheRequestsPlatform) {
    const std::string linux_url = KESTRO_DOWNLOADS_BASE "linux/arm64/Tolvane_3.1.0_linux_arm64.deb";
    // In these URLs each platform has its own package extension, .deb for linux, .zip for windows
    // and .dmg for macos, and an offer whose URL names another platform is not available.
    EXPECT_TRUE(parse(offer("", "", linux_url), kLinuxRequest).result.available);
    EXPECT_FALSE(parse(offer("", "", kMacUrl), kLinuxRequest).result.available);
    const std::string windows_url = KESTRO_DOWNLOADS_BASE "windows/amd64/Tolvane_3.1.0_windows_amd64.zip";
    EXPECT_TRUE(parse(offer("", "", windows_url), kWindowsRequest).result.available);
    EXPECT_TRUE(trusted_download_url(&kMacRequest, "3.1.0", kMacUrl.c_str()));
    // A trailing slash makes the URL differ, so only an exact match passes.
    EXPECT_FALSE(trusted_download_url(&kMacRequest, "3.1.0", (kMacUrl + "/").c_str()));
    EXPECT_FALSE(trusted_download_url(&kMacRequest, std::string(4000, '1').c_str(), kMacUrl.c_str()))
        << "an expected URL that does not fit is never trusted";
}

TEST(UpdateAnswerTest, InvalidArgumentsAreRefused) {
    kestro_update_result result{};
    const kestro_update_request bad{"3.0.19", "beos", "amd64"};
    // Arguments are checked before the answer text matters: an unknown platform fails with
    // INVALID_ARGUMENT even for {}.
    EXPECT_EQ(kestro_update_parse_check_response(&bad, "{}", &result), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_update_parse_check_response(nullptr, "{}", &result), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_update_parse_check_response(&kMacRequest, nullptr, &result),
              KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_update_parse_check_response(&kMacRequest, "{}", nullptr),
              KESTRO_STATUS_INVALID_ARGUMENT);
}

// ---- The whole check, over a fake transport ---------------------------------

struct FakeTransport {
    // Status and HTTP code that post reports back to the caller.
    kestro_status status = KESTRO_STATUS_OK;
    uint32_t http_status = 200;
    std::string answer;
    // When set, post fills every byte of the response buffer with '{' and writes no NUL.
    bool fill_without_nul = false;
    // Counts calls so tests can show that kestro_update_check never reached the transport.
    int calls = 0;
    std::string url;
    std::string body;
    // Capacity that kestro_update_check handed over for the answer.
    size_t response_size = 0;

    // Matches the transport callback: user carries the FakeTransport; post records url, body and
    // capacity, reports http_status, writes the answer cut to size - 1 bytes plus a NUL, and
    // returns status whatever it wrote.
    static kestro_status post(void *user, const char *url, const char *body, char *response, size_t size,
                              uint32_t *out_http_status) {
        auto *fake = static_cast<FakeTransport *>(user);
        ++fake->calls;
        fake->url = url;
        fake->body = body;
        fake->response_size = size;
        *out_http_status = fake->http_status;
        if (fake->fill_without_nul) {
            std::memset(response, '{', size);
        } else {
            // Keeps room for the NUL: a 65536-byte buffer takes at most 65535 answer bytes.
            const size_t length = std::min(fake->answer.size(), size - 1);
            std::memcpy(response, fake->answer.data(), length);
            response[length] = '\0';
        }
        return fake->status;
    }
};

// The HTTP status is seeded with 12345 so a caller can tell whether the check wrote it; passing
// http is optional only in this helper.
Parsed check(FakeTransport &fake, const kestro_update_request &request = kMacRequest,
             uint32_t *http = nullptr) {
    Parsed parsed{};
    uint32_t http_status = 12345;
    parsed.status = kestro_update_check(&request, FakeTransport::post, &fake, &parsed.result, &http_status);
    if (http != nullptr) *http = http_status;
    return parsed;
}

TEST(UpdateCheckTest, PostsTheRequestToTheUpdateEndpointAndReadsTheAnswer) {
    FakeTransport fake;
    fake.answer = offer();
    uint32_t http = 0;
    const Parsed parsed = check(fake, kMacRequest, &http);
    EXPECT_EQ(parsed.status, KESTRO_STATUS_OK);
    EXPECT_TRUE(parsed.result.available);
    EXPECT_EQ(http, 200u);
    EXPECT_EQ(fake.calls, 1);
    EXPECT_EQ(fake.url, KESTRO_UPDATE_ENDPOINT);
    EXPECT_EQ(fake.url, "https://" KESTRO_WEBSITE_HOST "/api/desktop/update");
    EXPECT_EQ(
        fake.body,
        R"({"clientName":"KestroReader","currentVersion":"3.0.19","platform":"macos","architecture":"amd64"})");
    // The answer buffer offered to the transport is 65536 bytes.
    EXPECT_EQ(fake.response_size, 65536u);
}

TEST(UpdateCheckTest, JudgesTheHttpStatusBeforeTheAnswer) {
    struct HttpCase {
        uint32_t http;
        kestro_status status;
    };
    // Only 2xx passes; a redirect such as 302 fails with IO_ERROR even though the answer itself
    // would parse.
    constexpr HttpCase cases[] = {
        {200, KESTRO_STATUS_OK},       {299, KESTRO_STATUS_OK},       {199, KESTRO_STATUS_IO_ERROR},
        {300, KESTRO_STATUS_IO_ERROR}, {302, KESTRO_STATUS_IO_ERROR}, {404, KESTRO_STATUS_IO_ERROR},
        {500, KESTRO_STATUS_IO_ERROR},
    };
    for (const HttpCase &c : cases) {
        FakeTransport fake;
        fake.http_status = c.http;
        fake.answer = offer();
        uint32_t http = 0;
        const Parsed parsed = check(fake, kMacRequest, &http);
        EXPECT_EQ(parsed.status, c.status) << "HTTP " << c.http;
        EXPECT_EQ(parsed.result.available, c.status == KESTRO_STATUS_OK) << "HTTP " << c.http;
        EXPECT_EQ(http, c.http) << "the HTTP status is kept for diagnosis";
    }
}

TEST(UpdateCheckTest, TransportFailuresAreReturnedUnchanged) {
    // The transport's own failure comes back unchanged even though an answer was written, and no
    // offer is reported.
    for (kestro_status failure : {KESTRO_STATUS_IO_ERROR, KESTRO_STATUS_TOO_LARGE,
                                  KESTRO_STATUS_OUT_OF_MEMORY, KESTRO_STATUS_INVALID_ARGUMENT}) {
        FakeTransport fake;
        fake.status = failure;
        fake.answer = offer();
        const Parsed parsed = check(fake);
        EXPECT_EQ(parsed.status, failure);
        EXPECT_FALSE(parsed.result.available);
    }
}

TEST(UpdateCheckTest, MalformedAnswerIsInvalidData) {
    FakeTransport fake;
    fake.answer = "<html>Service unavailable</html>";
    EXPECT_EQ(check(fake).status, KESTRO_STATUS_INVALID_DATA);
}

TEST(UpdateCheckTest, AnAnswerFillingTheWholeBufferIsNotReadPastIt) {
    FakeTransport fake;
    // With no NUL in all 65536 bytes, the parser has to stop at the buffer's end; the text is only
    // braces, so it reads as invalid.
    fake.fill_without_nul = true;
    EXPECT_EQ(check(fake).status, KESTRO_STATUS_INVALID_DATA);
}

TEST(UpdateCheckTest, RequestsThatCannotBeSentNeverReachTheTransport) {
    FakeTransport fake;
    // A 1000-character version makes the body too large for the request buffer, so building it
    // fails with TOO_LARGE before any post.
    const std::string long_version(1000, '9');
    const kestro_update_request too_long{long_version.c_str(), "linux", "amd64"};
    EXPECT_EQ(check(fake, too_long).status, KESTRO_STATUS_TOO_LARGE) << "a body over 1023 bytes";
    const kestro_update_request invalid{"3.0.19", "linux", "riscv64"};
    EXPECT_EQ(check(fake, invalid).status, KESTRO_STATUS_INVALID_ARGUMENT);
    kestro_update_result result{};
    uint32_t http = 0;
    // A null transport, a null result and a null HTTP-status pointer are each refused.
    EXPECT_EQ(kestro_update_check(&kMacRequest, nullptr, &fake, &result, &http),
              KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_update_check(&kMacRequest, FakeTransport::post, &fake, nullptr, &http),
              KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_update_check(&kMacRequest, FakeTransport::post, &fake, &result, nullptr),
              KESTRO_STATUS_INVALID_ARGUMENT);
    // None of the five refused calls reached post.
    EXPECT_EQ(fake.calls, 0);
}

TEST(UpdateCheckTest, EachCheckStartsFromAClearedResult) {
    FakeTransport fake;
    fake.answer = offer();
    kestro_update_result result{};
    uint32_t http = 0;
    ASSERT_EQ(kestro_update_check(&kMacRequest, FakeTransport::post, &fake, &result, &http),
              KESTRO_STATUS_OK);
    ASSERT_TRUE(result.available);
    // The second answer has no offer; the URL and version left by the first call must be emptied,
    // not kept.
    fake.answer = R"({"success":true,"hasUpdate":false})";
    ASSERT_EQ(kestro_update_check(&kMacRequest, FakeTransport::post, &fake, &result, &http),
              KESTRO_STATUS_OK);
    EXPECT_FALSE(result.available);
    EXPECT_STREQ(result.download_url, "");
    EXPECT_STREQ(result.latest_version, "");
}

}  // namespace
