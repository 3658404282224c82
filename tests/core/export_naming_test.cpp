/*
 * Tests how a source-backed PDF export gets its names: suffix stripping, the meaningful-name
 * check, content names from stems, folder or time stamp, titles, sanitizing, file names with a
 * column label, and full suggested and default paths. The small helpers wrap the fixed-size output
 * buffers of the export calls into std::string, so a failed call reads as "<failed>" instead of an
 * empty string. The filesystem tests make a fresh directory and create files in it to mark names
 * as taken before asking for a suggestion. The last test feeds hand-picked and seeded random byte
 * strings through the full path builder and checks every property of the result.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "export_naming_internal.h"
#include "kestro.h"

namespace {

constexpr const char *kStamp = "20240101-1200";

// Returns the content name for the given paths, or "<failed>" when the call reports that no name
// could be written.
std::string content_name(std::vector<const char *> paths, kestro_locale locale = KESTRO_LOCALE_ENGLISH,
                         const char *stamp = kStamp) {
    char output[EXPORT_NAME_SIZE];
    // paths.data() is null for an empty vector; the test with no paths relies on the call
    // accepting that together with a count of 0.
    if (!export_choose_content_name(paths.data(), paths.size(), locale, stamp, output)) return "<failed>";
    return output;
}

std::string sanitized(std::string_view view) {
    char output[EXPORT_NAME_SIZE];
    const bool kept = export_sanitize_view(view, output);
    // Checks on every call that the boolean result and an empty output agree, so each case below
    // also tests the return value.
    EXPECT_EQ(kept, output[0] != '\0') << "the result says whether anything is left";
    return output;
}

// number is the duplicate counter passed to the builder; 0 and 1 both mean no counter, as the
// file-name test expects.
std::string filename(std::string_view name, size_t columns, unsigned number = 0,
                     kestro_locale locale = KESTRO_LOCALE_ENGLISH) {
    char output[EXPORT_FILENAME_SIZE];
    if (!export_build_filename(name, columns, locale, number, output, sizeof output)) return "<failed>";
    return output;
}

size_t utf8_characters(std::string_view text) {
    size_t count = 0;
    // Counts each byte that is not a continuation byte (10xxxxxx), so a four-byte emoji counts as
    // one character and the ellipsis as one.
    for (unsigned char c : text)
        count += (c & 0xC0) != 0x80;
    return count;
}

// Well-formed UTF-8 as RFC 3629 defines it: no overlong forms, surrogates or
// code points above U+10FFFF.
bool is_valid_utf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // Lead bytes 0xC0, 0xC1 and 0xF5 to 0xFF get length 0 and are rejected: the first two can
        // only start overlong forms, the rest lie above U+10FFFF.
        const size_t length = lead < 0x80                    ? 1
                              : lead >= 0xC2 && lead <= 0xDF ? 2
                              : lead >= 0xE0 && lead <= 0xEF ? 3
                              : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                             : 0;
        // Also rejects a sequence cut off by the end of the text.
        if (length == 0 || text.size() - i < length) return false;
        // Keeps the payload bits of the lead byte: 0x7F >> 2 = 0x1F for two bytes, 0x0F for three,
        // 0x07 for four.
        uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = code << 6 | (next & 0x3F);
        }
        // The smallest code point each length may encode; for example E0 80 80 decodes to 0, below
        // 0x800, and counts as overlong.
        constexpr uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kShortest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

std::string repeat(std::string_view unit, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i)
        out += unit;
    return out;
}

// Removes whatever an earlier run left, so the taken-name tests start from an empty directory;
// TOLVANE_TEST_TMPDIR comes from the build.
std::filesystem::path fresh_dir(const std::string &name) {
    const auto dir = std::filesystem::path(TOLVANE_TEST_TMPDIR) / "export_naming" / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

void touch(const std::filesystem::path &path) {
    // Writes one byte so the path exists as a regular file.
    std::ofstream(path).put('x');
}

TEST(ExportNaming, SequenceSuffixesAreStrippedOneRuleAtATime) {
    struct Case {
        const char *view;
        const char *stripped;
    };
    // One call applies one rule: "report copy 2" only loses " 2", and "x 第 12 页" keeps the
    // character its own rule left behind. A view that is nothing but a suffix strips to an empty
    // string.
    const Case cases[] = {
        {"Screenshot 2024-01-01 (2)", "Screenshot 2024-01-01"},
        {"report copy", "report"},
        {"report copy 2", "report copy"},
        {"reportcopy", "report"},
        {"Report COPY", "Report"},
        {"报告 副本", "报告"},
        {"行程第12页", "行程"},
        {"x 第 12 页", "x 第"},
        {"x 第页", "x 第"},
        {"photo_001", "photo"},
        {"release 1.2", "release 1"},
        {"report(a)", "report(a"},
        {"(3)", ""},
        {"第3页", ""},
        {"copy", ""},
        {"  ", ""},
        {"Trip", "Trip"},
    };
    // The streamed text names the failing case, since all cases share one loop.
    for (const Case &c : cases)
        EXPECT_EQ(export_strip_sequence_suffix(c.view), c.stripped) << "stripping \"" << c.view << '"';
}

TEST(ExportNaming, PlaceholderNamesAndShortNamesAreNotMeaningful) {
    struct Case {
        const char *view;
        bool as_name;
        bool as_folder;
    };
    // Each case is checked both as a file stem and as a folder name; "Desktop", "My Documents" and
    // the last Chinese entry count only as file stems, and very short or placeholder-like views
    // count as neither.
    const Case cases[] = {
        {"IMG_1234", false, false},
        {"Screenshot Image", false, false},
        {"DSC_0001", false, false},
        {"未命名", false, false},
        {"屏幕截图 (3)", false, false},
        {"abc", false, false},
        {"漫", false, false},
        {"", false, false},
        {"___", false, false},
        {"abcd", true, true},
        {"漫画", true, true},
        {"Trip to Rome", true, true},
        {"Screenshot 2024-01-01 at 10.00.00", true, true},
        {"Desktop", true, false},
        {"My Documents", true, false},
        {"下载", true, false},
        {"C:", false, false},
        {"Rome trip", true, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(export_view_meaningful(c.view, false), c.as_name) << "\"" << c.view << "\" as a file name";
        EXPECT_EQ(export_view_meaningful(c.view, true), c.as_folder)
            << "\"" << c.view << "\" as a folder name";
    }
}

TEST(ExportNaming, ContentNameComesFromTheStemsThenTheFolderThenTheTimeStamp) {
    struct Case {
        std::vector<const char *> paths;
        const char *name;
    };
    // Order of preference shown here: a meaningful shared prefix of the stems, then the parent
    // folder when every path has the same one, then the localized fallback joined to the stamp
    // with a hyphen.
    const Case cases[] = {
        {{"/Users/a/Pictures/Trip to Rome.png"}, "Trip to Rome"},
        {{"/Users/a/Trip/IMG_1234.png"}, "Trip"},
        {{"/Users/a/Pictures/IMG_1234.png"}, "Merged Images-20240101-1200"},
        {{"/d/chat part 1.png", "/d/chat part 2.png"}, "chat part"},
        {{"/d/行程第1页.png", "/d/行程第2页.png"}, "行程"},
        {{"/d/聊天记录.png", "/d/聊天截图.png"}, "聊天"},
        {{"/d/Report final.png", "/d/Report summary.png"}, "Report"},
        {{"/p/Rome trip/x1.png", "/p/Rome trip/x2.png", "/p/Rome trip/x3.png"}, "Rome trip"},
        {{"/a/one.png", "/b/two.png"}, "Merged Images-20240101-1200"},
        {{"/p/Holiday/___.png"}, "Holiday"},
        {{"/p/Pictures/报告1.png", "/p/Pictures/报告2.png"}, "报告"},
        {{"/p/Pictures/报告.png", "/p/Pictures/报表.png"}, "Merged Images-20240101-1200"},
        {{"/p/Quarterly/报告.png", "/p/Quarterly/报表.png"}, "Quarterly"},
        // 报 and 抢 share their first two bytes: nothing is shared, the folder decides.
        {{"/p/Quarterly/报x.png", "/p/Quarterly/抢x.png"}, "Quarterly"},
        {{"/p/.hidden.png"}, "hidden"},
        {{"/p/Rome trip/x1.png", "/q/Rome trip/x2.png"}, "Merged Images-20240101-1200"},
        {{"x1.png", "x2.png"}, "Merged Images-20240101-1200"},
        {{"/x.png"}, "Merged Images-20240101-1200"},
        {{}, "Merged Images-20240101-1200"},
    };
    // The trace prints the first path, or "(none)" for the empty case, so the failing row can be
    // found.
    for (const Case &c : cases) {
        EXPECT_EQ(content_name(c.paths), c.name)
            << "first path " << (c.paths.empty() ? "(none)" : c.paths[0]);
    }
    // The Chinese locale gets its own fallback word; the Japanese locale falls back to the English
    // one.
    EXPECT_EQ(content_name({"/a/one.png", "/b/two.png"}, KESTRO_LOCALE_CHINESE), "合并图片-20240101-1200");
    EXPECT_EQ(content_name({"/a/one.png", "/b/two.png"}, KESTRO_LOCALE_JAPANESE),
              "Merged Images-20240101-1200");
    // A null or empty stamp gives the bare fallback with no hyphen.
    EXPECT_EQ(content_name({"/a/one.png"}, KESTRO_LOCALE_ENGLISH, nullptr), "Merged Images");
    EXPECT_EQ(content_name({"/a/one.png"}, KESTRO_LOCALE_CHINESE, ""), "合并图片");
    // The stamp is sanitized too: "/" and ":" each become a hyphen.
    EXPECT_EQ(content_name({"/a/one.png"}, KESTRO_LOCALE_ENGLISH, "a/b:c"), "Merged Images-a-b-c");
    // "Merged Images-" is 14 bytes, so 113 nines make 14 + 113 = 127 bytes.
    EXPECT_EQ(content_name({"/a/one.png"}, KESTRO_LOCALE_ENGLISH, repeat("9", 113).c_str()), "<failed>")
        << "a fallback of 127 bytes does not fit its buffer";
}

// One image is called what its file is called, whatever the content-name
// rules would make of it; several get the content name, as their file does.
TEST(ExportNaming, TitleIsTheImagesOwnNameForOneImageAndTheContentNameForSeveral) {
    struct Case {
        std::vector<const char *> paths;
        const char *title;
    };
    // A single image keeps its own sanitized stem even when it is a placeholder or too short;
    // "___" sanitizes to nothing, so the folder is used instead.
    const Case cases[] = {
        {{"/Users/a/Trip/ab.png"}, "ab"},
        {{"ab.png"}, "ab"},
        {{"/Users/a/Pictures/IMG_1234.png"}, "IMG_1234"},
        {{"/Users/a/Pictures/Trip to Rome.png"}, "Trip to Rome"},
        {{"/d/报.png"}, "报"},
        {{"/d/a:b.png"}, "a-b"},
        {{"/p/Holiday/___.png"}, "Holiday"},
        {{"/p/Rome trip/x1.png", "/p/Rome trip/x2.png"}, "Rome trip"},
        {{"/a/one.png", "/b/two.png"}, "Merged Images-20240101-1200"},
        {{}, "Merged Images-20240101-1200"},
    };
    // The stamp is passed every time, but only the fallback cases use it.
    for (const Case &c : cases) {
        char title[EXPORT_NAME_SIZE];
        ASSERT_TRUE(kestro_export_title(c.paths.data(), c.paths.size(), KESTRO_LOCALE_ENGLISH, kStamp, title,
                                        sizeof title));
        EXPECT_STREQ(title, c.title) << "first path " << (c.paths.empty() ? "(none)" : c.paths[0]);
    }
    // One path whose stem is two three-byte characters, six bytes in all.
    const char *long_name[] = {"/d/\xE6\x8A\xA5\xE5\x91\x8A.png"};
    char cut[5];
    // cut holds 4 bytes plus the terminator, so the second character, which would need bytes 4 to
    // 6, is dropped whole.
    ASSERT_TRUE(kestro_export_title(long_name, 1, KESTRO_LOCALE_ENGLISH, kStamp, cut, sizeof cut));
    EXPECT_STREQ(cut, "\xE6\x8A\xA5") << "a title that does not fit keeps whole characters";
}

TEST(ExportNaming, SanitizingReplacesReservedAndControlCharactersWithOneHyphen) {
    struct Case {
        const char *view;
        const char *safe;
    };
    // A run of reserved, control or malformed bytes becomes a single hyphen, and hyphens, dots and
    // brackets at either end are trimmed, so "?abc" loses its leading mark and "../../etc/passwd"
    // keeps only "etc-passwd".
    const Case cases[] = {
        {"a:b", "a-b"},
        {"a::b", "a-b"},
        {"?abc", "abc"},
        {"a/b", "a-b"},
        {"a\\b", "a-b"},
        {"a\"*<>|b", "a-b"},
        {"a\tb\nc", "a-b-c"},
        {"a\x7F"
         "b",
         "a-b"},  // DEL
        {"a\xC2\x85"
         "b",
         "a-b"},  // C1 next-line
        {"a\xFF"
         "b",
         "a-b"},  // never UTF-8
        {"a\xE6\x8A"
         "b",
         "a-b"},  // truncated sequence
        {"a\xC0\xAF"
         "b",
         "a-b"},  // overlong "/"
        {"a\xED\xA0\x80"
         "b",
         "a-b"},  // surrogate
        {"a\xF4\x90\x80\x80"
         "b",
         "a-b"},
        {"漫画\xC2\xA0"
         "x",
         "漫画\xC2\xA0"
         "x"},  // no-break space is text
        {"..", ""},
        {"../../etc/passwd", "etc-passwd"},
        {"-[x]-", "x"},
        {"\x01\x02", ""},
    };
    // sanitized() also checks the boolean result against an empty output for every case.
    for (const Case &c : cases)
        EXPECT_EQ(sanitized(c.view), c.safe) << "making \"" << c.view << "\" safe";

    // 2000 bytes in, 1024 out.
    EXPECT_EQ(sanitized(repeat("a", 2000)), repeat("a", 1024)) << "output stops at 1024 bytes";
    // 1023 bytes plus a three-byte character would need 1026, so the character is dropped and 1023
    // bytes remain.
    EXPECT_EQ(sanitized(repeat("a", 1023) + "漫"), repeat("a", 1023)) << "a character is never cut";
}

TEST(ExportNaming, FileNamesCarryTheColumnLabelAndAreShortenedInTheMiddle) {
    // The label is joined to the name with a hyphen, and a counter goes after the label in " (n)"
    // form.
    EXPECT_EQ(filename("Trip", 2), "Trip-2 Columns.pdf");
    EXPECT_EQ(filename("Trip", 3, 2), "Trip-3 Columns (2).pdf");
    EXPECT_EQ(filename("Trip", 1, 1), "Trip-1 Column.pdf") << "number 1 is never shown";
    // Columns outside the supported range are clamped to 1 and to 3.
    EXPECT_EQ(filename("Trip", 0), "Trip-1 Column.pdf");
    EXPECT_EQ(filename("Trip", 7), "Trip-3 Columns.pdf");
    // The Chinese locale has its own column labels; the Japanese locale uses the English ones.
    EXPECT_EQ(filename("Trip", 2, 3, KESTRO_LOCALE_CHINESE), "Trip-双栏 (3).pdf");
    EXPECT_EQ(filename("Trip", 1, 0, KESTRO_LOCALE_CHINESE), "Trip-单栏.pdf");
    EXPECT_EQ(filename("Trip", 2, 0, KESTRO_LOCALE_JAPANESE), "Trip-2 Columns.pdf");

    // 48 letters cycling A to Z, one byte each.
    std::string ascii;
    for (int i = 0; i < 48; ++i)
        ascii += static_cast<char>('A' + i % 26);
    // The name part keeps 34 characters from the start, an ellipsis and the last 12 characters, 47
    // in all; with the 13-character "-1 Column.pdf" that makes 60.
    const std::string shortened = filename(ascii, 1);
    EXPECT_EQ(shortened, ascii.substr(0, 34) + "…" + ascii.substr(36) + "-1 Column.pdf");
    EXPECT_EQ(utf8_characters(shortened), 60u);
    // A 47-character name plus 13 is exactly 60, so it is kept whole.
    EXPECT_EQ(filename(ascii.substr(0, 47), 1), ascii.substr(0, 47) + "-1 Column.pdf") << "47 characters fit";

    // 50 emoji of four bytes each, 200 bytes.
    const std::string emoji = repeat("😀", 50);
    const std::string emoji_name = filename(emoji, 1);
    // Here the byte limit cuts first: 41 emoji are 164 bytes, the ellipsis 3 and the label 13, 180
    // in all, so only 29 + 12 emoji remain, fewer than the 47-character cap allows.
    EXPECT_EQ(emoji_name, repeat("😀", 29) + "…" + repeat("😀", 12) + "-1 Column.pdf");
    EXPECT_EQ(emoji_name.size(), 180u);

    // An 8-byte buffer cannot hold "Trip-1 Column.pdf", so the call fails and leaves an empty
    // string.
    char small[8];
    EXPECT_FALSE(export_build_filename("Trip", 1, KESTRO_LOCALE_ENGLISH, 0, small, sizeof small));
    EXPECT_STREQ(small, "");
}

TEST(ExportNaming, SuggestedPathSkipsTakenNamesAndNeverShowsNumberOne) {
    const auto dir = fresh_dir("taken");
    const char *paths[] = {"/Users/a/Trip/IMG_1.png", "/Users/a/Trip/IMG_2.png"};
    char out[4096];
    // The two stems are placeholders, so the shared folder "Trip" names the export; 2 is the
    // column count.
    ASSERT_TRUE(kestro_export_suggested_path(dir.c_str(), paths, 2, 2, KESTRO_LOCALE_ENGLISH, kStamp, out,
                                             sizeof out));
    EXPECT_EQ(std::string(out), (dir / "Trip-2 Columns.pdf").string());

    // Once the plain name exists, the counter starts at 2, since 1 is never shown.
    touch(dir / "Trip-2 Columns.pdf");
    ASSERT_TRUE(kestro_export_suggested_path(dir.c_str(), paths, 2, 2, KESTRO_LOCALE_ENGLISH, kStamp, out,
                                             sizeof out));
    EXPECT_EQ(std::string(out), (dir / "Trip-2 Columns (2).pdf").string());

    touch(dir / "Trip-2 Columns (2).pdf");
    // A folder ending in "/" must not produce "//" in the joined path.
    const std::string with_slash = dir.string() + "/";
    ASSERT_TRUE(kestro_export_suggested_path(with_slash.c_str(), paths, 2, 2, KESTRO_LOCALE_ENGLISH, kStamp,
                                             out, sizeof out));
    EXPECT_EQ(std::string(out), (dir / "Trip-2 Columns (3).pdf").string()) << "no second separator";
}

TEST(ExportNaming, SuggestedPathFailsEmptyWhenEveryNumberIsTaken) {
    const auto dir = fresh_dir("all_taken");
    touch(dir / "Trip-1 Column.pdf");
    // Takes the plain name and every counter from 2 to 9999; creating that many files makes this
    // test slow.
    for (int n = 2; n <= 9999; ++n)
        touch(dir / ("Trip-1 Column (" + std::to_string(n) + ").pdf"));
    const char *paths[] = {"/p/Trip.png"};
    char out[4096] = "stale";
    // out starts as "stale" so the test can see that failure clears it.
    EXPECT_FALSE(kestro_export_suggested_path(dir.c_str(), paths, 1, 1, KESTRO_LOCALE_ENGLISH, kStamp, out,
                                              sizeof out));
    EXPECT_STREQ(out, "");
}

TEST(ExportNaming, SuggestedPathFolderAndJoiningCharacter) {
    struct Case {
        const char *folder;
        const char *source;
        const char *path;
    };
    // The joining character follows the folder's style: a backslash after a folder that uses
    // backslashes, "/" otherwise. With no folder, the first source's directory is used, "/" for a
    // source at the root and "." for a bare file name.
    const Case cases[] = {
        {"C:\\Users\\a\\Documents", "/p/Trip.png", "C:\\Users\\a\\Documents\\Trip-1 Column.pdf"},
        {"C:\\Users\\a\\", "/p/Trip.png", "C:\\Users\\a\\Trip-1 Column.pdf"},
        {"docs", "/p/Trip.png", "docs/Trip-1 Column.pdf"},
        {nullptr, "/nowhere-tolvane/Trip.png", "/nowhere-tolvane/Trip-1 Column.pdf"},
        {"", "/Trip.png", "/Trip-1 Column.pdf"},
        {"", "Trip.png", "./Trip-1 Column.pdf"},
        {nullptr, nullptr, "./Merged Images-20240101-1200-1 Column.pdf"},
    };
    for (const Case &c : cases) {
        char out[4096];
        const char *paths[] = {c.source};
        // With no source, both the path list and its count are passed as null and 0.
        ASSERT_TRUE(kestro_export_suggested_path(c.folder, c.source ? paths : nullptr, c.source ? 1 : 0, 1,
                                                 KESTRO_LOCALE_ENGLISH, kStamp, out, sizeof out))
            << "folder " << (c.folder ? c.folder : "(null)");
        EXPECT_STREQ(out, c.path);
    }

    // 12 bytes cannot hold "/docs/Trip-1 Column.pdf", so the call fails and clears the buffer.
    char tiny[12] = "stale";
    const char *paths[] = {"/p/Trip.png"};
    EXPECT_FALSE(
        kestro_export_suggested_path("/docs", paths, 1, 1, KESTRO_LOCALE_ENGLISH, kStamp, tiny, sizeof tiny));
    EXPECT_STREQ(tiny, "");
    // A null output buffer is refused even with a nonzero size.
    EXPECT_FALSE(
        kestro_export_suggested_path("/docs", paths, 1, 1, KESTRO_LOCALE_ENGLISH, kStamp, nullptr, 9));

    // The file name alone, without the folder, gets the same label rules.
    char name[EXPORT_FILENAME_SIZE];
    ASSERT_TRUE(
        kestro_export_suggested_filename(paths, 1, 2, KESTRO_LOCALE_CHINESE, kStamp, name, sizeof name));
    EXPECT_STREQ(name, "Trip-双栏.pdf");
}

TEST(ExportNaming, DefaultPathIsTolvanePdfBesideTheFolderOrFirstSource) {
    struct Case {
        const char *folder;
        const char *source;
        const char *path;
    };
    // The folder wins when it is not empty; otherwise the first source's directory is used,
    // keeping its separator style, and "." is used when there is neither.
    const Case cases[] = {
        {"/docs", nullptr, "/docs/Tolvane.pdf"},
        {"/docs/", "/p/a.png", "/docs/Tolvane.pdf"},
        {"C:\\docs", nullptr, "C:\\docs\\Tolvane.pdf"},
        {"", "C:\\a\\b.png", "C:\\a\\Tolvane.pdf"},
        {nullptr, "/p/q/b.png", "/p/q/Tolvane.pdf"},
        {nullptr, "/b.png", "/Tolvane.pdf"},
        {nullptr, "b.png", "./Tolvane.pdf"},
        {nullptr, nullptr, "./Tolvane.pdf"},
    };
    for (const Case &c : cases) {
        char out[256];
        ASSERT_TRUE(kestro_export_default_path(c.folder, c.source, out, sizeof out));
        EXPECT_STREQ(out, c.path);
    }
    // "/docs/Tolvane.pdf" needs 18 bytes with its terminator, more than 8, so the call fails and
    // clears the buffer.
    char tiny[8] = "stale";
    EXPECT_FALSE(kestro_export_default_path("/docs", nullptr, tiny, sizeof tiny));
    EXPECT_STREQ(tiny, "");
}

// Whatever bytes the sources' names hold, the suggestion is one well-formed
// file name inside the chosen folder.
TEST(ExportNaming, HostileSourceNamesNeverEscapeTheFolder) {
    // Hand-picked cases: parent-directory steps in both separator styles, control and escape
    // bytes, bytes that are never UTF-8, names far longer than every limit, a reserved device
    // name, and names that would start with a hyphen or a space.
    std::vector<std::string> names = {
        "/p/../../etc/passwd.png",
        "/p/..\\..\\x.png",
        "/p/\n\r\t.png",
        "/p/..png",
        "/p/a\x01\x1b[31mred.png",
        "/p/\xFF\xFE\xFD.png",
        "/p/" + repeat("漫", 600) + ".png",
        "/p/" + repeat("x", 5000) + ".png",
        "/p/CON.png",
        "/p/-rf .png",
        "/p/ .png",
    };
    // A fixed seed, so the 3000 random names are the same on each run and a failure can be
    // reproduced.
    std::mt19937 random(20240101);
    for (int i = 0; i < 3000; ++i) {
        std::string name = "/p/";
        // Lengths from 1 to 300 bytes of any value, zero bytes included; std::string keeps them,
        // but the C string handed on ends at the first zero.
        const int length = 1 + static_cast<int>(random() % 300);
        for (int j = 0; j < length; ++j)
            name += static_cast<char>(random() % 256);
        names.push_back(name);
    }
    for (const std::string &name : names) {
        const char *paths[] = {name.c_str(), name.c_str()};
        // A count of 1 takes the single-image path, and 2 takes the content-name path with the
        // same path twice.
        for (size_t count : {1u, 2u}) {
            char out[8192];
            ASSERT_TRUE(kestro_export_suggested_path("/nowhere-tolvane", paths, count, 3,
                                                     KESTRO_LOCALE_ENGLISH, kStamp, out, sizeof out));
            const std::string path = out;
            // The result must start with the folder followed by one separator.
            ASSERT_EQ(path.rfind("/nowhere-tolvane/", 0), 0u) << path;
            // 17 is the length of "/nowhere-tolvane/".
            const std::string file = path.substr(17);
            SCOPED_TRACE(testing::PrintToString(file));
            EXPECT_EQ(file.find_first_of("/\\:*?\"<>|"), std::string::npos);
            EXPECT_TRUE(std::none_of(file.begin(), file.end(), [](char c) {
                return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
            }));
            EXPECT_TRUE(is_valid_utf8(file));
            // Stops one byte before the end so (&c)[1] stays inside the string; 0xC2 followed by a
            // byte below 0xA0 encodes U+0080 to U+009F.
            EXPECT_TRUE(std::none_of(file.begin(), file.end() - 1, [&](const char &c) {
                return static_cast<unsigned char>(c) == 0xC2 && static_cast<unsigned char>((&c)[1]) < 0xA0;
            })) << "no C1 control character";
            EXPECT_NE(file.front(), '.');
            EXPECT_NE(file.front(), '-');
            EXPECT_LE(file.size(), 180u);
            EXPECT_LE(utf8_characters(file), 60u);
            // Sanitizing the finished name again must leave it unchanged.
            char check[EXPORT_NAME_SIZE];
            ASSERT_TRUE(export_sanitize_view(file, check));
            EXPECT_EQ(std::string(check), file) << "already safe, so making it safe changes nothing";
        }
    }
}

}  // namespace
