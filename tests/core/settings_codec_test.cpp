/*
 * Tests the settings codec, which reads and writes key=value lines into a kestro_settings. decoded
 * applies a text on top of a starting value, the defaults unless one is given. encoded writes into
 * a buffer filled with 'X' first, so a missing terminator would show. expect_decodes compares the
 * decoded result with the defaults edited by a lambda, both through describe, so a mismatch names
 * its field. The tests cover per-key clamping, ignored lines, number parsing, key and value
 * lengths, line endings, position pairing, paper, the optional keys, small buffers and random
 * round trips.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "kestro.h"

namespace {

// kestro_settings_defaults is relied on to fill every field, since s is not initialised before the
// call.
kestro_settings defaults() {
    kestro_settings s;
    kestro_settings_defaults(&s);
    return s;
}

using Edit = void (*)(kestro_settings &);

// A null edit means the plain defaults, which is how a case says its text changes nothing.
kestro_settings defaults_with(Edit edit) {
    kestro_settings s = defaults();
    if (edit != nullptr) edit(s);
    return s;
}

// Every field, with its name, so that a mismatch says which one.
std::string describe(const kestro_settings &s) {
    char text[256];
    std::snprintf(
        text, sizeof text,
        "language=%d columns=%zu page_numbers=%d margin=%.9g zoom=%.9g split=%.9g width=%d height=%d "
        "x=%d y=%d has_position=%d searchable_text=%d",
        s.language, s.columns, s.page_numbers, s.margin, s.zoom, s.split, s.width, s.height, s.x, s.y,
        s.has_position, s.searchable_text);
    return text;
}

// start is taken by value, so the caller's settings are untouched. Passing c_str() means the
// decoder sees the text only up to its first NUL.
kestro_settings decoded(const std::string &text, kestro_settings start = defaults()) {
    EXPECT_EQ(kestro_settings_decode(text.c_str(), &start), KESTRO_STATUS_OK) << text;
    return start;
}

// The default size of 192 matches the buffer the application uses. On failure the result is an
// empty string, so later find checks fail instead of reading the 'X' filler.
std::string encoded(const kestro_settings &s, size_t size = 192) {
    std::vector<char> buffer(size, 'X');
    const kestro_status status = kestro_settings_encode(&s, buffer.data(), buffer.size());
    EXPECT_EQ(status, KESTRO_STATUS_OK) << describe(s);
    return status == KESTRO_STATUS_OK ? std::string(buffer.data()) : std::string();
}

// These are the ranges the decoder must keep whatever the text says. zoom is either the fit
// sentinel or between 0.5 and 4.0. has_position, paper and the flags are not checked here.
void expect_in_range(const kestro_settings &s) {
    EXPECT_TRUE(s.language >= -1 && s.language <= 2) << describe(s);
    EXPECT_TRUE(s.columns >= 1 && s.columns <= 3) << describe(s);
    EXPECT_TRUE(s.page_numbers >= 0 && s.page_numbers <= 2) << describe(s);
    EXPECT_TRUE(s.margin >= 0.02f && s.margin <= 0.22f) << describe(s);
    EXPECT_TRUE(s.zoom == KESTRO_PREVIEW_ZOOM_FIT || (s.zoom >= 0.5f && s.zoom <= 4.0f)) << describe(s);
    EXPECT_TRUE(s.split >= 0.18f && s.split <= 0.82f) << describe(s);
    EXPECT_TRUE(s.width >= 760 && s.width <= 16384) << describe(s);
    EXPECT_TRUE(s.height >= 520 && s.height <= 16384) << describe(s);
    EXPECT_TRUE(s.x >= -1000000 && s.x <= 1000000) << describe(s);
    EXPECT_TRUE(s.y >= -1000000 && s.y <= 1000000) << describe(s);
}

struct DecodeCase {
    std::string text;
    // An Edit is a plain function pointer, so each case must be a lambda without captures.
    Edit expected;  // applied to the defaults; null when the text changes nothing
};

void expect_decodes(const std::vector<DecodeCase> &cases) {
    for (const DecodeCase &c : cases) {
        EXPECT_EQ(describe(decoded(c.text)), describe(defaults_with(c.expected)))
            << "text: \"" << c.text << "\"";
    }
}

// The margin, zoom and split keys are read as whole numbers and clamped into range. margin is in
// percent, so 8 gives 0.08. zoom is in tenths and clamped to 5..13, so 14 gives 1.3, while
// zoom_percent reaches 4.0 and maps zero or less to the fit sentinel. Whichever zoom key comes
// later wins.
TEST(SettingsDecode, ValuesAreClampedPerKey) {
    expect_decodes({
        {"margin=8", [](kestro_settings &s) { s.margin = 0.08f; }},
        {"margin=1", [](kestro_settings &s) { s.margin = 0.02f; }},
        {"margin=30", [](kestro_settings &s) { s.margin = 0.22f; }},
        {"margin=13", [](kestro_settings &s) { s.margin = 0.13f; }},
        {"zoom=4", [](kestro_settings &s) { s.zoom = 0.5f; }},
        {"zoom=14", [](kestro_settings &s) { s.zoom = 1.3f; }},
        {"zoom=7", [](kestro_settings &s) { s.zoom = 0.7f; }},
        {"zoom_percent=67", [](kestro_settings &s) { s.zoom = 0.67f; }},
        {"zoom_percent=0", [](kestro_settings &s) { s.zoom = KESTRO_PREVIEW_ZOOM_FIT; }},
        {"zoom_percent=-20", [](kestro_settings &s) { s.zoom = KESTRO_PREVIEW_ZOOM_FIT; }},
        {"zoom_percent=20", [](kestro_settings &s) { s.zoom = 0.5f; }},
        {"zoom_percent=900", [](kestro_settings &s) { s.zoom = 4.0f; }},
        {"zoom_percent=150\nzoom=8", [](kestro_settings &s) { s.zoom = 0.8f; }},
        {"zoom=8\nzoom_percent=150", [](kestro_settings &s) { s.zoom = 1.5f; }},
        {"split=10", [](kestro_settings &s) { s.split = 0.18f; }},
        {"split=99", [](kestro_settings &s) { s.split = 0.82f; }},
        {"columns=0", [](kestro_settings &s) { s.columns = 1; }},
        {"columns=2", [](kestro_settings &s) { s.columns = 2; }},
        {"columns=9", [](kestro_settings &s) { s.columns = 3; }},
        {"columns=-5", [](kestro_settings &s) { s.columns = 1; }},
        {"page_numbers=-3", [](kestro_settings &s) { s.page_numbers = 0; }},
        {"page_numbers=7", [](kestro_settings &s) { s.page_numbers = 2; }},
        {"page_numbers=1", [](kestro_settings &s) { s.page_numbers = 1; }},
        {"width=100", [](kestro_settings &s) { s.width = 760; }},
        {"width=1000000", [](kestro_settings &s) { s.width = 16384; }},
        {"height=99999", [](kestro_settings &s) { s.height = 16384; }},
        {"height=-1000000", [](kestro_settings &s) { s.height = 520; }},
        {"language=2", [](kestro_settings &s) { s.language = 2; }},
    });
}

// Here language, width and x lie outside the range the decoder accepts, so the line is dropped
// instead of clamped. width=1000000 clamps to 16384 but width=2000000 is ignored. A dropped x
// still lets y be read. Spaces around the key, a trailing space, a fraction, hex, overflow and
// unknown keys all leave the defaults.
TEST(SettingsDecode, OutOfRangeOrMalformedLinesAreIgnored) {
    expect_decodes({
        {"language=5", nullptr},
        {"language=-2", nullptr},
        {"width=2000000", nullptr},
        {"x=1000001\ny=0", [](kestro_settings &s) { s.y = 0; }},
        {"zoom=1.2", nullptr},
        {"zoom=12 ", nullptr},
        {" zoom=12", nullptr},
        {"zoom =12", nullptr},
        {"ZOOM=12", nullptr},
        {"zoom=", nullptr},
        {"=12", nullptr},
        {"zoom", nullptr},
        {"zoom==12", nullptr},
        {"zoom=12x", nullptr},
        {"zoom=0x0c", nullptr},
        {"zoom=-", nullptr},
        {"zoom=+ 12", nullptr},
        {"zoom=   ", nullptr},
        {"zoom=99999999999999999999999999", nullptr},
        {"colour=3", nullptr},
    });
}

// A value may have leading whitespace, a sign and leading zeros. language=-1 equals the default,
// so it changes nothing. x=-0 and y=+0 parse to zero, match the default coordinates, and still set
// has_position.
TEST(SettingsDecode, NumbersReadTheWayStrtolReadsThem) {
    expect_decodes({
        {"zoom= 12", [](kestro_settings &s) { s.zoom = 1.2f; }},
        {"zoom=\t\v\f12", [](kestro_settings &s) { s.zoom = 1.2f; }},
        {"zoom=+12", [](kestro_settings &s) { s.zoom = 1.2f; }},
        {"zoom=0000000000000000000000012", [](kestro_settings &s) { s.zoom = 1.2f; }},
        {"language=-1", nullptr},
        {"x=-1000000\ny=1000000",
         [](kestro_settings &s) {
             s.x = -1000000;
             s.y = 1000000;
             s.has_position = true;
         }},
        {"x=-0\ny=+0", [](kestro_settings &s) { s.has_position = true; }},
    });
}

// Keys and values are read only up to 31 bytes. value31 is 31 bytes, so one more leading space
// puts the value over the limit and it is ignored. 29 zeros plus "12" is 31 digits and reads as
// 12, while 30 zeros is 32 and does not.
TEST(SettingsDecode, KeysAndValuesUpTo31Bytes) {
    const std::string value31 = std::string(29, ' ') + "12";
    const std::string key32(32, 'k');
    expect_decodes({
        {"zoom=" + value31, [](kestro_settings &s) { s.zoom = 1.2f; }},
        {"zoom= " + value31, nullptr},
        {"zoom=" + std::string(29, '0') + "12", [](kestro_settings &s) { s.zoom = 1.2f; }},
        {"zoom=" + std::string(30, '0') + "12", nullptr},
        // No known key is long; what counts is that an overlong one harms no other line.
        {std::string(31, 'k') + "=1\nzoom=12", [](kestro_settings &s) { s.zoom = 1.2f; }},
        {key32 + "=1\nzoom=12", [](kestro_settings &s) { s.zoom = 1.2f; }},
        {std::string(4000, 'k') + "=" + std::string(4000, '9') + "\nzoom=12",
         [](kestro_settings &s) { s.zoom = 1.2f; }},
    });
}

// CR, LF and CRLF each end a line, and any run of blank lines is skipped.
TEST(SettingsDecode, AnyLineEndingsAndBlankLines) {
    const Edit both = [](kestro_settings &s) {
        s.width = 800;
        s.height = 600;
    };
    expect_decodes({
        {"width=800\nheight=600\n", both},
        {"width=800\r\nheight=600\r\n", both},
        {"width=800\rheight=600\r", both},
        {"\n\n\r\nwidth=800\n\n\r\r\nheight=600", both},
        {"width=800\n\nheight=600", both},
        {"", nullptr},
        {"\r\n\r\n", nullptr},
    });
}

// has_position is set only when the same text holds a valid x and a valid y, in either order. A
// lone valid x is still stored. Decoding any text without both lines clears a position the
// starting settings had.
TEST(SettingsDecode, PositionNeedsBothXAndY) {
    expect_decodes({
        {"x=200", [](kestro_settings &s) { s.x = 200; }},
        {"y=120", [](kestro_settings &s) { s.y = 120; }},
        {"x=200\ny=oops", [](kestro_settings &s) { s.x = 200; }},
        {"y=120\nx=200",
         [](kestro_settings &s) {
             s.x = 200;
             s.y = 120;
             s.has_position = true;
         }},
    });
    kestro_settings placed = defaults();
    placed.has_position = true;
    EXPECT_FALSE(decoded("zoom=12", placed).has_position) << "a file without a position forgets the old one";
    EXPECT_FALSE(decoded("", placed).has_position);
}

// A later invalid value does not undo an earlier valid one. The embedded NUL ends the text, so the
// second zoom line is never seen.
TEST(SettingsDecode, LastValidValueWinsAndTheTextEndsAtItsNul) {
    expect_decodes({
        {"zoom=12\nzoom=7", [](kestro_settings &s) { s.zoom = 0.7f; }},
        {"zoom=12\nzoom=abc", [](kestro_settings &s) { s.zoom = 1.2f; }},
        {std::string("zoom=12\0zoom=7", 14), [](kestro_settings &s) { s.zoom = 1.2f; }},
    });
}

TEST(SettingsDecode, RefusesMissingArguments) {
    kestro_settings s = defaults();
    EXPECT_EQ(kestro_settings_decode(nullptr, &s), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_settings_decode("zoom=12", nullptr), KESTRO_STATUS_INVALID_ARGUMENT);
    // A null target must simply return.
    kestro_settings_defaults(nullptr);
}

// Half the bytes come from an alphabet of key fragments, digits and separators, so valid-looking
// lines turn up often. The rest are any byte from 1 to 255, never NUL, so the whole string is
// read. The test stops at the first failing round and names it.
TEST(SettingsDecode, GarbageLeavesEveryFieldInRange) {
    std::mt19937 random(20240611);
    const std::string alphabet = "=\r\n -+0123456789xylanguagecolumnspage_numbersmarginzoomsplitwidthheight";
    for (int round = 0; round < 20000; ++round) {
        std::string text(random() % 200, '\0');
        for (char &c : text) {
            c = random() % 2 ? alphabet[random() % alphabet.size()] : static_cast<char>(random() % 255 + 1);
        }
        expect_in_range(decoded(text));
        if (HasFailure()) {
            ADD_FAILURE() << "round " << round;
            return;
        }
    }
}

// margin is written in percent, zoom in tenths and split in percent. The x and y lines are
// appended only when has_position is set.
TEST(SettingsEncode, WritesTheExactText) {
    kestro_settings s = defaults();
    EXPECT_EQ(encoded(s),
              "language=-1\ncolumns=1\npage_numbers=0\nmargin=8\nzoom=10\nsplit=50\nwidth="
              "1440\nheight=900\n");
    s.x = 200;
    s.y = 120;
    s.has_position = true;
    EXPECT_EQ(encoded(s),
              "language=-1\ncolumns=1\npage_numbers=0\nmargin=8\nzoom=10\nsplit=50\nwidth="
              "1440\nheight=900\n"
              "x=200\ny=120\n");
}

// A paper of -1 means never chosen, and no paper line is written for it. A chosen size is written
// as its number, with a landscape=1 line when the flag is set. An unknown size is written as 0. A
// negative value with landscape bits still writes no landscape line.
TEST(SettingsCodec, PaperIsWrittenOnceChosenAndReadOnlyWhenKnown) {
    kestro_settings s = defaults();
    EXPECT_EQ(s.paper, -1) << "a new user's paper follows the locale";
    EXPECT_EQ(encoded(s).find("paper="), std::string::npos) << "an unchosen paper is not written";
    s.paper = KESTRO_PAPER_LETTER;
    s.x = 5;
    s.y = 6;
    s.has_position = true;
    EXPECT_TRUE(encoded(s).ends_with("x=5\ny=6\npaper=1\n")) << encoded(s);
    s.paper = KESTRO_PAPER_LEGAL | KESTRO_PAPER_LANDSCAPE;
    EXPECT_TRUE(encoded(s).ends_with("x=5\ny=6\npaper=4\nlandscape=1\n")) << encoded(s);
    s.paper = 9;
    EXPECT_TRUE(encoded(s).ends_with("paper=0\n")) << "an unknown paper is written as A4";
    s.paper = -1 & ~0xFF;  // negative: never chosen, whatever its bits say
    EXPECT_EQ(encoded(s).find("landscape="), std::string::npos) << encoded(s);

    constexpr int32_t kLandscape = KESTRO_PAPER_LANDSCAPE;
    const struct {
        const char *text;
        int32_t paper;
    } cases[] = {
        // Files from before more papers existed read as they always did.
        {"paper=1", KESTRO_PAPER_LETTER},
        {"paper=0", KESTRO_PAPER_A4},
        {"paper=2", KESTRO_PAPER_A3},
        {"paper=3", KESTRO_PAPER_A5},
        {"paper=4\nlandscape=1", KESTRO_PAPER_LEGAL | kLandscape},
        {"landscape=1\npaper=0", KESTRO_PAPER_A4 | kLandscape},
        {"paper=1\nlandscape=0", KESTRO_PAPER_LETTER},
        {"paper=1\nlandscape=2", KESTRO_PAPER_LETTER},
        {"landscape=1", -1},  // an orientation without a size chooses nothing
        {"paper=5", -1},
        {"paper=256", -1},  // the landscape flag is no size
        {"paper=-1", -1},
        {"paper=letter", -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(decoded(c.text).paper, c.paper) << c.text;

    kestro_settings landscape_a3 = defaults();
    landscape_a3.paper = KESTRO_PAPER_A3 | kLandscape;
    // A text with no paper line keeps the starting paper. A paper line without landscape=1 sets an
    // upright paper, dropping any orientation the start had.
    EXPECT_EQ(decoded("zoom=12", landscape_a3).paper, KESTRO_PAPER_A3 | kLandscape)
        << "a file that names no paper leaves the paper alone";
    EXPECT_EQ(decoded("paper=3", landscape_a3).paper, KESTRO_PAPER_A5)
        << "a size without landscape is upright";
}

// Every size, upright and landscape, must decode to the same value and re-encode to the same text.
// searchable_text and merge_overlaps are moved off their defaults so their lines appear next to
// the paper lines.
TEST(SettingsCodec, EveryPaperShapeSurvivesARoundTrip) {
    for (uint32_t size : KESTRO_PAPER_SIZES) {
        for (uint32_t paper : {size, size | KESTRO_PAPER_LANDSCAPE}) {
            kestro_settings s = defaults();
            s.paper = static_cast<int32_t>(paper);
            s.searchable_text = true;
            s.merge_overlaps = false;
            const std::string text = encoded(s);
            EXPECT_EQ(decoded(text).paper, s.paper) << text;
            EXPECT_EQ(encoded(decoded(text)), text);
        }
    }
}

// The encoder clamps before writing. An out-of-range language becomes -1 and an out-of-range
// page_numbers becomes 0, while columns, sizes, margin and split clamp to their nearest bound.
// margin and split round to whole percents, so 0.114 gives 11 and 0.116 gives 12. A NaN margin
// gives 2.
TEST(SettingsEncode, ClampsEveryValueIntoTheReadableRange) {
    struct Case {
        Edit edit;
        const char *line;
    };
    const Case cases[] = {
        {[](kestro_settings &s) { s.language = 5; }, "language=-1\n"},
        {[](kestro_settings &s) { s.language = 1; }, "language=1\n"},
        {[](kestro_settings &s) { s.columns = 0; }, "columns=1\n"},
        {[](kestro_settings &s) { s.columns = 9; }, "columns=3\n"},
        {[](kestro_settings &s) { s.page_numbers = 5; }, "page_numbers=0\n"},
        {[](kestro_settings &s) { s.page_numbers = -1; }, "page_numbers=0\n"},
        {[](kestro_settings &s) { s.page_numbers = 2; }, "page_numbers=2\n"},
        {[](kestro_settings &s) { s.margin = 0.5f; }, "margin=22\n"},
        {[](kestro_settings &s) { s.margin = 0.0f; }, "margin=2\n"},
        {[](kestro_settings &s) { s.margin = 0.114f; }, "margin=11\n"},
        {[](kestro_settings &s) { s.margin = 0.116f; }, "margin=12\n"},
        {[](kestro_settings &s) { s.margin = 1e30f; }, "margin=22\n"},
        {[](kestro_settings &s) { s.margin = -1e30f; }, "margin=2\n"},
        {[](kestro_settings &s) { s.margin = NAN; }, "margin=2\n"},
        {[](kestro_settings &s) { s.zoom = 2.0f; }, "zoom_percent=200\n"},
        {[](kestro_settings &s) { s.zoom = 0.67f; }, "zoom_percent=67\n"},
        {[](kestro_settings &s) { s.zoom = 0.1f; }, "zoom=5\nsplit"},
        {[](kestro_settings &s) { s.zoom = 1.2000002f; }, "zoom=12\nsplit"},
        {[](kestro_settings &s) { s.zoom = 2.0f; }, "zoom=13\nsplit"},
        {[](kestro_settings &s) { s.zoom = 0.67f; }, "zoom=7\nsplit"},
        {[](kestro_settings &s) { s.zoom = KESTRO_PREVIEW_ZOOM_FIT; }, "zoom=10\nsplit"},
        {[](kestro_settings &s) { s.zoom = 9.0f; }, "zoom_percent=400\n"},
        {[](kestro_settings &s) { s.zoom = INFINITY; }, "zoom_percent=400\n"},
        {[](kestro_settings &s) { s.zoom = KESTRO_PREVIEW_ZOOM_FIT; }, "zoom_percent=0\n"},
        {[](kestro_settings &s) { s.zoom = -5.0f; }, "zoom=10\nsplit"},
        {[](kestro_settings &s) { s.zoom = NAN; }, "zoom=10\nsplit"},
        {[](kestro_settings &s) { s.split = 0.1f; }, "split=18\n"},
        {[](kestro_settings &s) { s.split = 0.9f; }, "split=82\n"},
        {[](kestro_settings &s) { s.split = 0.333f; }, "split=33\n"},
        {[](kestro_settings &s) { s.width = 100; }, "width=760\n"},
        {[](kestro_settings &s) { s.width = INT32_MIN; }, "width=760\n"},
        {[](kestro_settings &s) { s.height = 99999; }, "height=16384\n"},
        {[](kestro_settings &s) { s.height = 0; }, "height=520\n"},
    };
    for (const Case &c : cases) {
        const kestro_settings s = defaults_with(c.edit);
        EXPECT_NE(encoded(s).find(c.line), std::string::npos) << describe(s) << " should write " << c.line;
    }
    // A zoom the tenths hold exactly is written the way files always had it, and no more.
    for (float zoom : {0.5f, 1.0f, 1.3f}) {
        kestro_settings s = defaults();
        s.zoom = zoom;
        EXPECT_EQ(encoded(s).find("zoom_percent="), std::string::npos) << encoded(s);
        EXPECT_EQ(decoded(encoded(s)).zoom, zoom);
    }
}

// The position values here are the widest ones, so this is the longest text without optional keys.
// block is the offset where the x and y lines start. Every size from 1 up to full.size(), which
// leaves no room for the NUL, must give TOO_LARGE and an empty string in the buffer.
TEST(SettingsEncode, ReportsABufferTooSmallAndLeavesItEmpty) {
    kestro_settings s = defaults();
    s.x = -2000000000;
    s.y = INT32_MIN;
    s.has_position = true;
    const std::string full = encoded(s);
    ASSERT_FALSE(full.empty());
    EXPECT_LT(full.size(), 192u) << "the widest text fits the 192-byte buffer the application uses";
    const size_t block = full.find("x=");
    ASSERT_NE(block, std::string::npos);

    for (size_t size : {size_t{1}, size_t{2}, block, block + 1, block + 5, full.size()}) {
        std::vector<char> buffer(size, 'X');
        EXPECT_EQ(kestro_settings_encode(&s, buffer.data(), size), KESTRO_STATUS_TOO_LARGE)
            << "size " << size;
        EXPECT_EQ(buffer[0], '\0') << "size " << size;
    }
    std::vector<char> exact(full.size() + 1);
    EXPECT_EQ(kestro_settings_encode(&s, exact.data(), exact.size()), KESTRO_STATUS_OK);
    EXPECT_EQ(std::string(exact.data()), full);

    // Without a position the text stops at block. block bytes leave no room for the NUL, and block
    // + 1 succeeds with exactly the part before the x line.
    s.has_position = false;
    std::vector<char> no_room_for_nul(block, 'X');
    EXPECT_EQ(kestro_settings_encode(&s, no_room_for_nul.data(), block), KESTRO_STATUS_TOO_LARGE);
    EXPECT_EQ(no_room_for_nul[0], '\0');
    std::vector<char> without_position(block + 1);
    EXPECT_EQ(kestro_settings_encode(&s, without_position.data(), without_position.size()), KESTRO_STATUS_OK);
    EXPECT_EQ(std::string(without_position.data()), full.substr(0, block));
}

TEST(SettingsEncode, RefusesMissingArguments) {
    const kestro_settings s = defaults();
    char buffer[192];
    EXPECT_EQ(kestro_settings_encode(nullptr, buffer, sizeof buffer), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_settings_encode(&s, nullptr, sizeof buffer), KESTRO_STATUS_INVALID_ARGUMENT);
    // A zero size is refused as an invalid argument, not as TOO_LARGE, because even the empty
    // string would not fit.
    EXPECT_EQ(kestro_settings_encode(&s, buffer, 0), KESTRO_STATUS_INVALID_ARGUMENT);
}

// Random settings, many of them out of range, are encoded and decoded. Each field must come back
// clamped the way the encoder clamps it. margin, split and zoom are allowed 0.0051 of error for
// rounding to a whole percent, about half a step plus float slack. A zoom of zero or less comes
// back as 1.0. x and y survive exactly when a position is set.
TEST(SettingsCodec, RandomSettingsSurviveARoundTripClamped) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> fraction(-0.2f, 1.2f);
    std::uniform_real_distribution<float> zoom(-0.5f, 4.5f);
    std::uniform_int_distribution<int32_t> small(-3, 6);
    std::uniform_int_distribution<int32_t> size(-100, 20000);
    std::uniform_int_distribution<int32_t> position(-1000000, 1000000);
    for (int round = 0; round < 5000; ++round) {
        kestro_settings s{};
        s.language = small(random);
        s.columns = static_cast<size_t>(small(random));  // negative ones wrap to huge counts
        s.page_numbers = small(random);
        s.margin = fraction(random) * 0.3f;
        s.zoom = zoom(random);
        s.split = fraction(random);
        s.width = size(random);
        s.height = size(random);
        s.x = position(random);
        s.y = position(random);
        s.has_position = random() % 2 == 0;

        const std::string text = encoded(s);
        const kestro_settings back = decoded(text);
        const std::string context = describe(s) + "\n" + text;
        expect_in_range(back);
        EXPECT_EQ(back.language, s.language >= 0 && s.language <= 2 ? s.language : -1) << context;
        EXPECT_EQ(back.columns, std::clamp<size_t>(s.columns, 1, 3)) << context;
        EXPECT_EQ(back.page_numbers, s.page_numbers >= 0 && s.page_numbers <= 2 ? s.page_numbers : 0)
            << context;
        EXPECT_NEAR(back.margin, std::clamp(s.margin, 0.02f, 0.22f), 0.0051f) << context;
        EXPECT_NEAR(back.zoom, s.zoom > 0.0f ? std::clamp(s.zoom, 0.5f, 4.0f) : 1.0f, 0.0051f) << context;
        EXPECT_NEAR(back.split, std::clamp(s.split, 0.18f, 0.82f), 0.0051f) << context;
        EXPECT_EQ(back.width, std::clamp(s.width, 760, 16384)) << context;
        EXPECT_EQ(back.height, std::clamp(s.height, 520, 16384)) << context;
        EXPECT_EQ(back.has_position, s.has_position) << context;
        if (s.has_position) {
            EXPECT_EQ(back.x, s.x) << context;
            EXPECT_EQ(back.y, s.y) << context;
        }
        // Encoding the decoded settings must give the same text, so a second round trip changes
        // nothing.
        EXPECT_EQ(encoded(back), text) << "a file the application wrote reads back to the same values";
        if (HasFailure()) return;
    }
}

// Six steps of 0.01 down from the default of 0.08 leave the float just above 0.02, yet it is
// written as margin=2. A seventh step clamps it to exactly 0.02, the same float that decoding
// margin=2 gives.
TEST(SettingsCodec, LessMarginSixTimesFromDefaultWritesTwoThenReachesExactlyTwo) {
    kestro_settings s = defaults();
    for (int press = 0; press < 6; ++press)
        s.margin = std::max(0.02f, s.margin - 0.01f);
    EXPECT_GT(s.margin, 0.02f) << "float subtraction leaves it just above";
    EXPECT_NE(encoded(s).find("margin=2\n"), std::string::npos);
    s.margin = std::max(0.02f, s.margin - 0.01f);
    EXPECT_EQ(s.margin, 0.02f);
    EXPECT_EQ(decoded("margin=2").margin, 0.02f);
}

// Only searchable_text=1 turns the flag on. Any other value leaves it at its default of off, and
// an exact 0 turns off a flag the starting settings had on.
TEST(SettingsSearchableText, OlderFilesLoadItOffAndOnlyAnExactOneTurnsItOn) {
    expect_decodes({
        {"language=1\ncolumns=2\n",
         [](kestro_settings &s) {
             s.language = 1;
             s.columns = 2;
         }},
        {"searchable_text=1\n", [](kestro_settings &s) { s.searchable_text = true; }},
        {"searchable_text=0\n", nullptr},
        {"searchable_text=2\n", nullptr},
        {"searchable_text=yes\n", nullptr},
    });
    kestro_settings on = defaults();
    on.searchable_text = true;
    EXPECT_EQ(decoded("searchable_text=0\n", on).searchable_text, false) << "a later file turns it off";
}

// The flag is written only when on, as the last line after the position lines. A buffer of exactly
// the text's length, with no room for the NUL, is still too small.
TEST(SettingsSearchableText, IsWrittenOnlyWhenOnAndReadsBack) {
    kestro_settings s = defaults();
    EXPECT_EQ(encoded(s).find("searchable_text"), std::string::npos) << "files stay as they were while off";
    s.searchable_text = true;
    s.x = -200;
    s.y = 120;
    s.has_position = true;
    const std::string text = encoded(s);
    EXPECT_EQ(text.substr(text.size() - 18), "searchable_text=1\n");
    EXPECT_EQ(describe(decoded(text)), describe(s));
    for (size_t size : {text.size() - 10, text.size()}) {
        std::vector<char> buffer(size, 'X');
        EXPECT_EQ(kestro_settings_encode(&s, buffer.data(), size), KESTRO_STATUS_TOO_LARGE) << size;
        EXPECT_EQ(buffer[0], '\0');
    }
}

}  // namespace

// Merge overlaps is on unless a file says otherwise, so files from before the key keep it on.
TEST(SettingsMergeOverlaps, OnByDefaultAndWrittenOnlyWhenOff) {
    // merge_overlaps is turned off only by an exact 0. Other values, or no line at all, leave it
    // on. It is written only when off, and the written line must read back as off.
    const struct {
        const char *text;
        bool expected;
    } cases[] = {
        {"", true},
        {"columns=2\n", true},
        {"merge_overlaps=0\n", false},
        {"merge_overlaps=1\n", true},
        {"merge_overlaps=oops\n", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(decoded(c.text).merge_overlaps, c.expected) << c.text;
    kestro_settings off = defaults();
    off.merge_overlaps = false;
    off.has_position = true;
    const std::string text = encoded(off);
    EXPECT_NE(text.find("merge_overlaps=0\n"), std::string::npos) << text;
    EXPECT_FALSE(decoded(text).merge_overlaps) << "the file written must read back off";
    EXPECT_EQ(encoded(defaults()).find("merge_overlaps"), std::string::npos);
}

// Only light_paper=1 turns it on, and a later light_paper=0 turns it off again. longest sets every
// optional line with its widest values to show they fit in 256 bytes and that light_paper reads
// back on.
TEST(SettingsLightPaper, OffByDefaultAndWrittenOnlyWhenOn) {
    const struct {
        const char *text;
        bool expected;
    } cases[] = {
        {"", false},
        {"light_paper=1\n", true},
        {"light_paper=0\n", false},
        {"light_paper=2\n", false},
        {"light_paper=yes\n", false},
        {"light_paper=1\nlight_paper=0\n", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(decoded(c.text).light_paper, c.expected) << c.text;
    EXPECT_EQ(encoded(defaults()).find("light_paper"), std::string::npos)
        << "files stay as they were for everyone who never turns it on";
    // Every optional line at once, each value at its longest, still fits the buffer the window writes from.
    kestro_settings longest = defaults();
    longest.light_paper = true;
    longest.searchable_text = true;
    longest.merge_overlaps = false;
    longest.has_position = true;
    longest.x = -1000000;
    longest.y = -1000000;
    longest.width = 16384;
    longest.height = 16384;
    longest.paper = static_cast<int32_t>(kestro_paper_oriented(KESTRO_PAPER_LEGAL, true));
    const std::string text = encoded(longest, 256);
    EXPECT_NE(text.find("light_paper=1\n"), std::string::npos) << text;
    EXPECT_TRUE(decoded(text).light_paper) << "the file written must read back on";
}

// Only the three lists the menu offers and "auto" are read, even with CRLF endings. Anything else
// leaves the choice unchanged: a fresh read stays automatic, and a later unknown list keeps an
// earlier valid choice. A later "auto" resets to automatic.
TEST(SettingsOcrLanguages, AutomaticByDefaultAndOnlyAListTheMenuOffersIsRead) {
    const struct {
        const char *text;
        int32_t expected;
    } cases[] = {
        {"", KESTRO_OCR_AUTOMATIC},
        {"ocr_languages=eng\n", KESTRO_OCR_ENGLISH},
        {"ocr_languages=chi_sim+eng\n", KESTRO_OCR_CHINESE},
        {"ocr_languages=jpn+eng\r\n", KESTRO_OCR_JAPANESE},
        {"ocr_languages=auto\n", KESTRO_OCR_AUTOMATIC},
        {"ocr_languages=jpn\n", KESTRO_OCR_AUTOMATIC},
        {"ocr_languages=1\n", KESTRO_OCR_AUTOMATIC},
        {"ocr_languages= eng\n", KESTRO_OCR_AUTOMATIC},
        {"ocr_languages=\n", KESTRO_OCR_AUTOMATIC},
        {"ocr_languages=jpn+eng\nocr_languages=rus\n", KESTRO_OCR_JAPANESE},
        {"ocr_languages=eng\nocr_languages=auto\n", KESTRO_OCR_AUTOMATIC},
    };
    for (const auto &c : cases)
        EXPECT_EQ(decoded(c.text).ocr_choice, c.expected) << c.text;
    EXPECT_EQ(encoded(defaults()).find("ocr_languages"), std::string::npos)
        << "files stay as they were for everyone who keeps the automatic choice";
}

TEST(SettingsOcrLanguages, AFixedChoiceIsWrittenAsItsListAndReadsBack) {
    // Each fixed choice is written as the list kestro_ocr_choice_languages returns and reads back
    // to the same choice. A value past the last choice writes no line, and -1 maps to "auto".
    for (int32_t choice = KESTRO_OCR_ENGLISH; choice < KESTRO_OCR_CHOICE_COUNT; ++choice) {
        kestro_settings s = defaults();
        s.ocr_choice = choice;
        const std::string text = encoded(s);
        EXPECT_NE(text.find(std::string("ocr_languages=") + kestro_ocr_choice_languages(choice) + "\n"),
                  std::string::npos)
            << text;
        EXPECT_EQ(decoded(text).ocr_choice, choice) << text;
    }
    kestro_settings odd = defaults();
    odd.ocr_choice = KESTRO_OCR_CHOICE_COUNT;
    EXPECT_EQ(encoded(odd).find("ocr_languages"), std::string::npos) << "a choice out of range is automatic";
    EXPECT_STREQ(kestro_ocr_choice_languages(-1), "auto");
}

// Every optional line at once, each value at its longest, fits the buffer the window writes from.
TEST(SettingsOcrLanguages, TheLongestFileFitsTheWindowsBuffer) {
    kestro_settings longest = defaults();
    longest.light_paper = true;
    longest.searchable_text = true;
    longest.merge_overlaps = false;
    longest.has_position = true;
    longest.x = -1000000;
    longest.y = -1000000;
    longest.width = 16384;
    longest.height = 16384;
    // 3.33 is no exact tenth, so both zoom lines are written. Chinese gives the longest OCR list
    // among the fixed choices tested above. Everything must fit in 320 bytes and read back.
    longest.zoom = 3.33f;
    longest.paper = static_cast<int32_t>(kestro_paper_oriented(KESTRO_PAPER_LEGAL, true));
    longest.ocr_choice = KESTRO_OCR_CHINESE;
    const std::string text = encoded(longest, 320);
    EXPECT_EQ(decoded(text).ocr_choice, KESTRO_OCR_CHINESE) << text;
    EXPECT_NEAR(decoded(text).zoom, 3.33f, 0.0051f) << text;
}
