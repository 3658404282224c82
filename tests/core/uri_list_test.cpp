/*
 * Tests kestro_uri_list_paths, which turns URI-list text into local file paths: percent-decoded,
 * in input order, leaving out other schemes and hosts, malformed escapes and paths longer than
 * max_path, and returned as one allocated block of NUL-terminated strings.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "kestro.h"

namespace {

// The block holds count paths back to back, so each starts just past the previous terminator, and
// the caller releases it with free; count starts at 99 so an unwritten count would show.
std::vector<std::string> paths_of(const std::string &text, size_t max_path = 4095) {
    char *paths = nullptr;
    size_t count = 99;
    EXPECT_EQ(kestro_uri_list_paths(text.data(), text.size(), max_path, &paths, &count), KESTRO_STATUS_OK);
    std::vector<std::string> out;
    const char *p = paths;
    for (size_t i = 0; i < count; ++i) {
        out.emplace_back(p);
        p += out.back().size() + 1;
    }
    std::free(paths);
    return out;
}

using Paths = std::vector<std::string>;

TEST(UriList, LocalFilesComeOutDecodedInOrder) {
    // Lines may end in CRLF or LF; the scheme is matched case-insensitively, an empty or localhost
    // host is accepted, file: with one slash works, and comment lines or lines that are no URI are
    // skipped.
    const struct {
        const char *text;
        Paths expected;
    } cases[] = {
        {"file:///home/a/shot.png\r\nfile:///home/a/two.png\r\n", {"/home/a/shot.png", "/home/a/two.png"}},
        {"file:///home/a/two%20words.png", {"/home/a/two words.png"}},
        {"file:///tmp/%E6%88%AA%E5%9B%BE.png\n", {"/tmp/截图.png"}},
        {"FILE://localhost/tmp/a.png\n", {"/tmp/a.png"}},
        {"file:/tmp/short-form.png", {"/tmp/short-form.png"}},
        {"# copied by a file manager\nfile:///tmp/a.png\n\n", {"/tmp/a.png"}},
        {"copy\nfile:///tmp/a.png", {"/tmp/a.png"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(paths_of(c.text), c.expected) << c.text;
}

TEST(UriList, WhatIsNoLocalPathIsLeftOut) {
    const struct {
        const char *text;
        const char *why;
    } cases[] = {
        {"https://example.invalid/a.png", "another scheme"},
        {"file://otherhost/tmp/a.png", "another host"},
        {"file://localhostx/tmp/a.png", "a host that only begins like localhost"},
        {"file:relative/a.png", "a relative path"},
        {"file:///tmp/a%00.png", "an escaped NUL would cut the path short"},
        {"file:///tmp/a%2", "an escape cut short"},
        {"file:///tmp/a%zz.png", "an escape that is no hex"},
        {"/tmp/a.png", "a bare path is no URI"},
        {"", "nothing at all"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(paths_of(c.text), Paths{}) << c.why;
    // With max_path 8, /tmp/abc at exactly 8 bytes is kept and the 11-byte /tmp/abcdef is dropped,
    // so the limit is inclusive.
    EXPECT_EQ(paths_of("file:///tmp/abc\nfile:///tmp/abcdef", 8), Paths{"/tmp/abc"}) << "longer than allowed";
}

TEST(UriList, BadArgumentsAreRefusedWithOutputsCleared) {
    // Both outputs hold junk so the test can see the call clear them even when it refuses the
    // arguments.
    char *paths = reinterpret_cast<char *>(1);
    size_t count = 7;
    EXPECT_EQ(kestro_uri_list_paths(nullptr, 4, 10, &paths, &count), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(paths, nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(kestro_uri_list_paths("x", 1, 10, nullptr, &count), KESTRO_STATUS_INVALID_ARGUMENT);
}

}  // namespace
