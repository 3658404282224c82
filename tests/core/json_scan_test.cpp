/*
 * Tests the JSON scanning helpers from json_scan.h, which work on a byte range [begin, end) and
 * never need a terminating NUL. skip_json_value returns the pointer just past one value, or null,
 * and its depth argument caps nesting at 64 levels. json_find_member looks up a key of the
 * outermost object and returns the raw range of its value; json_extract_bool and
 * json_extract_string turn such a range into a C value, decoding string escapes into UTF-8. Each
 * input is first copied into ExactText so that AddressSanitizer reports any read past end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "json_scan.h"

namespace {

// The text in a heap block of exactly its size, with no NUL behind it, so
// that AddressSanitizer catches any read past the end of the range.
class ExactText {
  public:
    // An empty text still gets one byte so the pointer is non-null. Since begin equals end, that
    // byte never lies inside the range.
    explicit ExactText(std::string_view text)
        : bytes_(new char[text.empty() ? 1 : text.size()]), size_(text.size()) {
        if (!text.empty()) std::memcpy(bytes_.get(), text.data(), text.size());
    }
    const char *begin() const { return bytes_.get(); }
    const char *end() const { return bytes_.get() + size_; }

  private:
    std::unique_ptr<char[]> bytes_;
    size_t size_;
};

// Bytes the value took from the start of the text, or -1 when it failed.
long consumed(std::string_view text, int depth = 0) {
    const ExactText exact(text);
    const char *value_end = skip_json_value(exact.begin(), exact.end(), depth);
    // The result is the byte offset where scanning stopped. For "7," it is 1, because the comma is
    // left for the caller.
    return value_end == nullptr ? -1 : value_end - exact.begin();
}

// For example, nested_arrays(2, "0") is "[[0]]", with the 0 two levels below the outer array.
std::string nested_arrays(size_t levels, std::string_view innermost) {
    return std::string(levels, '[') + std::string(innermost) + std::string(levels, ']');
}

struct ScanCase {
    const char *text;
    long consumed;  // -1: fails
};

// Leading white space is not skipped (" 1" fails), while text after a complete value is left
// unread. A literal followed by "x" or ":" fails, yet one followed by "]" or a space passes.
// Control bytes below 0x20, tab included, fail inside strings, but bytes from 0x80 up pass.
// Numbers reject leading zeros, a leading "+" or ".", and a "." or exponent with no digits after
// it.
constexpr ScanCase kValues[] = {
    // Numbers.
    {"0", 1},
    {"-0", 2},
    {"12.5e-3", 7},
    {"1E+9", 4},
    {"7,", 1},
    {"123456789012345678901234567890e999999999", 40},
    {"-", -1},
    {"01", -1},
    {"-01", -1},
    {"1.", -1},
    {"1.e5", -1},
    {"1e", -1},
    {"1e+", -1},
    {".5", -1},
    {"+1", -1},
    {"-a", -1},
    // Strings.
    {R"("")", 2},
    {R"("abc" ,)", 5},
    {R"("\" \\ \/ \b \f \n \r \t")", 25},
    {R"("\u00e9\uABCD")", 14},
    {"\"\xff\xfe\x80\"", 5},
    {R"("abc)", -1},
    {R"("\)", -1},
    {R"("\x")", -1},
    {R"("\u12")", -1},
    {R"("\u12G4")", -1},
    {R"("\U0041")", -1},
    {"\"a\x01\"", -1},
    {"\"a\tb\"", -1},
    // Arrays.
    {"[]", 2},
    {"[ 1 , \"x\" ,[ ] ]", 16},
    {"[\v\f\r\n]", 6},
    {"[1,]", -1},
    {"[,1]", -1},
    {"[1 2]", -1},
    {"[1", -1},
    {"[", -1},
    // Objects.
    {"{}", 2},
    {R"({ "a" : 1 , "b" : [true] })", 26},
    {R"({"a":1,})", -1},
    {R"({"a" 1})", -1},
    {R"({1:2})", -1},
    {R"({"a":})", -1},
    {R"({"a":1 "b":2})", -1},
    {R"({"a":1)", -1},
    {"{", -1},
    // Literals.
    {"true", 4},
    {"false]", 5},
    {"null ", 4},
    {"tru", -1},
    {"truex", -1},
    {"True", -1},
    {"nul", -1},
    {"true:", -1},
    // Nothing.
    {"", -1},
    {" 1", -1},
};

TEST(UpdateJsonScanTest, SkipsValuesOfExactlyTheRequiredForm) {
    for (const ScanCase &c : kValues)
        EXPECT_EQ(consumed(c.text), c.consumed) << "value: " << c.text;
}

// Worked count: 64 openers, the 0, and 64 closers make 129 bytes. Sixty-five openers put the 0 at
// depth 65 and fail, but an empty innermost array at depth 64 holds nothing deeper and passes with
// 130 bytes.
TEST(UpdateJsonScanTest, ValuesMayLieAtMostSixtyFourLevelsDeep) {
    // The innermost 0 of n nested arrays lies n levels below the outermost value.
    EXPECT_EQ(consumed(nested_arrays(64, "0")), 129);
    EXPECT_EQ(consumed(nested_arrays(65, "0")), -1);
    EXPECT_EQ(consumed(nested_arrays(65, "")), 130) << "an empty array at depth 64 holds no deeper value";
    EXPECT_EQ(consumed(nested_arrays(66, "")), -1);
    EXPECT_EQ(consumed("0", 64), 1);
    EXPECT_EQ(consumed("0", 65), -1);

    // The outer object plus 64 nested "k" objects put the innermost object at depth 64, the
    // deepest allowed.
    std::string objects = "{";
    for (int i = 0; i < 64; ++i)
        objects += R"("k":{)";
    objects += std::string(64, '}') + "}";
    EXPECT_EQ(consumed(objects), static_cast<long>(objects.size()));
    std::string deeper = "{";
    for (int i = 0; i < 65; ++i)
        deeper += R"("k":{)";
    deeper += std::string(65, '}') + "}";
    EXPECT_EQ(consumed(deeper), -1);
}

// These inputs are also unterminated, so the expected -1 alone cannot tell the depth cap from
// truncation. What the test adds is that the scan returns at all on a million openers.
TEST(UpdateJsonScanTest, HostileNestingFailsWithoutExhaustingTheStack) {
    EXPECT_EQ(consumed(std::string(1'000'000, '[')), -1);
    EXPECT_EQ(consumed(std::string(1'000'000, '{')), -1);
    std::string alternating;
    for (int i = 0; i < 200'000; ++i)
        alternating += R"({"a":[)";
    EXPECT_EQ(consumed(alternating), -1);
}

// Every prefix, from 0 bytes up to one short of the whole, must fail. That includes prefixes that
// end just after a complete inner value.
TEST(UpdateJsonScanTest, EveryTruncationOfAnObjectFails) {
    const std::string document =
        R"({"a" : [1, -2.5e+3, "x\u00e9\n", {"b": null}], "c": {"d": [true, false]}, "e": "\ud83d\ude00"})";
    ASSERT_EQ(consumed(document), static_cast<long>(document.size()));
    for (size_t length = 0; length < document.size(); ++length)
        EXPECT_EQ(consumed(std::string_view(document).substr(0, length)), -1)
            << "prefix of " << length << " bytes";
}

TEST(UpdateJsonScanTest, StringSkipperStopsBehindTheClosingQuote) {
    const ExactText text(R"("a\"b" rest)");
    // The six bytes are the opening quote, a, the escaped quote (two bytes), b and the closing
    // quote.
    EXPECT_EQ(skip_json_string(text.begin(), text.end()), text.begin() + 6);
    const ExactText not_a_string("abc");
    EXPECT_EQ(skip_json_string(not_a_string.begin(), not_a_string.end()), nullptr);
    EXPECT_EQ(skip_json_string(text.begin(), text.begin()), nullptr) << "empty range";
}

// Vertical tab and form feed count as space along with space, tab, LF and CR.
TEST(UpdateJsonScanTest, SpaceIsTheSixAsciiWhiteSpaceCharacters) {
    const ExactText text(" \t\n\v\f\rx");
    EXPECT_EQ(skip_json_space(text.begin(), text.end()), text.end() - 1);
    const ExactText other("\xc2\xa0x");  // a no-break space is not white space
    EXPECT_EQ(skip_json_space(other.begin(), other.end()), other.begin());
}

struct Member {
    bool found;
    std::string value;
};

// On failure both out pointers must stay null. On success the range is the value's raw text, so a
// string keeps its quotes.
Member find(std::string_view object, const char *key) {
    const ExactText exact(object);
    const char *start = nullptr;
    const char *end = nullptr;
    if (!json_find_member(exact.begin(), exact.end(), key, &start, &end)) {
        EXPECT_EQ(start, nullptr);
        EXPECT_EQ(end, nullptr);
        return {false, {}};
    }
    return {true, std::string(start, end)};
}

// Only keys of the outermost object match, and the comparison is case-sensitive. An empty key is
// never found, and neither is any key in "{}".
TEST(UpdateJsonScanTest, FindsMembersOfTheObjectItselfByExactKey) {
    const char *object = R"({ "a" : 1, "nested": {"b": 2}, "c": [ {"b": 3} ], "B": 4, "d" : "x y" })";
    EXPECT_EQ(find(object, "a").value, "1");
    EXPECT_EQ(find(object, "d").value, R"("x y")");
    EXPECT_EQ(find(object, "nested").value, R"({"b": 2})");
    EXPECT_EQ(find(object, "B").value, "4");
    EXPECT_FALSE(find(object, "b").found) << "keys of nested objects are not members";
    EXPECT_FALSE(find(object, "").found);
    EXPECT_FALSE(find("{}", "a").found);
}

TEST(UpdateJsonScanTest, FirstOccurrenceOfADuplicateKeyCounts) {
    EXPECT_EQ(find(R"({"a":1,"a":2})", "a").value, "1");
}

TEST(UpdateJsonScanTest, KeysAreComparedWithoutDecodingEscapes) {
    EXPECT_FALSE(find(R"({"\u0061":1})", "a").found);
    EXPECT_EQ(find(R"({"\u0061":1})", "\\u0061").value, "1");
    EXPECT_FALSE(find(R"({"a\"":1})", "a").found);
}

// A malformed object fails even when the key appears in it, and so do an array and an empty range.
TEST(UpdateJsonScanTest, MemberSearchFailsOnMalformedObjects) {
    for (const char *object : {R"({"a" 1})", R"({"x":1 "a":2})", R"({"x":[1,"a":2})", R"({"a":)", "[1]", ""})
        EXPECT_FALSE(find(object, "a").found) << object;
}

// The range must be exactly the literal, so a trailing space fails.
TEST(UpdateJsonScanTest, BooleansMustBeExactlyTrueOrFalse) {
    struct BoolCase {
        const char *text;
        bool ok;
        bool value;
    };
    constexpr BoolCase cases[] = {
        {"true", true, true},    {"false", true, false},     {"True", false, false}, {"1", false, false},
        {"true ", false, false}, {"\"true\"", false, false}, {"", false, false},     {"null", false, false},
    };
    for (const BoolCase &c : cases) {
        const ExactText exact(c.text);
        // The value starts as the opposite of the expected one, so each case shows the call writes
        // it. A failure still stores false.
        bool value = !c.value;
        EXPECT_EQ(json_extract_bool(exact.begin(), exact.end(), &value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

struct StringCase {
    const char *json;
    const char *decoded;  // null: fails
};

// A surrogate pair combines into one four-byte UTF-8 sequence, while a lone or mismatched
// surrogate fails. An escaped NUL fails even in the middle of a string.
constexpr StringCase kStrings[] = {
    {R"("plain")", "plain"},
    {R"("")", ""},
    {R"("\" \\ \/ \b \f \n \r \t")", "\" \\ / \b \f \n \r \t"},
    {R"("\u0041\u00e9\u00E9")", "A\xc3\xa9\xc3\xa9"},
    {R"("\u4e2d")", "\xe4\xb8\xad"},
    {R"("\uffff")", "\xef\xbf\xbf"},
    {R"("\ud83d\ude00")", "\xf0\x9f\x98\x80"},
    {R"("\uDBFF\uDFFF")", "\xf4\x8f\xbf\xbf"},
    {"\"\xff\xc3(\"", "\xff\xc3("},  // bytes from 0x80 up pass unchecked
    {R"("\ude00")", nullptr},
    {R"("\ud83d")", nullptr},
    {R"("\ud83dx")", nullptr},
    {R"("\ud83d\u0041")", nullptr},
    {R"("\ud83d\ud83d")", nullptr},
    {R"("\u0000")", nullptr},
    {R"("a\u0000b")", nullptr},
    {R"("\x")", nullptr},
    {R"("\u12")", nullptr},
    {R"("\")", nullptr},
    {"\"a\x1f\"", nullptr},
    {R"("a"b")", nullptr},
    {R"(abc)", nullptr},
    {R"(")", nullptr},
    {R"("abc)", nullptr},
};

TEST(UpdateJsonScanTest, StringsDecodeTheirEscapesIntoUtf8) {
    for (const StringCase &c : kStrings) {
        const ExactText exact(c.json);
        char buffer[32];
        // Filling with X removes any NUL already in the buffer, so the empty-text check after a
        // failure proves the call wrote one.
        std::memset(buffer, 'X', sizeof(buffer));
        const bool ok = json_extract_string(exact.begin(), exact.end(), buffer, sizeof(buffer));
        if (c.decoded == nullptr) {
            EXPECT_FALSE(ok) << c.json;
            EXPECT_STREQ(buffer, "") << c.json << ": a failed extraction leaves an empty text";
        } else {
            EXPECT_TRUE(ok) << c.json;
            EXPECT_STREQ(buffer, c.decoded) << c.json;
        }
    }
}

// The size must be the decoded length plus one: "abc" needs 4 bytes, U+4E2D decodes to 3 bytes and
// needs 4, and the emoji pair decodes to 4 bytes and needs 5. A zero size or null buffer always
// fails.
TEST(UpdateJsonScanTest, DecodedStringAndItsNulMustFitTheBuffer) {
    struct FitCase {
        const char *json;
        size_t size;
        bool fits;
    };
    constexpr FitCase cases[] = {
        {R"("abc")", 4, true},           {R"("abc")", 3, false},    {R"("")", 1, true},
        {R"("\u4e2d")", 4, true},        {R"("\u4e2d")", 3, false}, {R"("\ud83d\ude00")", 5, true},
        {R"("\ud83d\ude00")", 4, false}, {R"("\n")", 2, true},      {R"("\n")", 1, false},
    };
    for (const FitCase &c : cases) {
        const ExactText exact(c.json);
        auto buffer = std::make_unique<char[]>(c.size);
        EXPECT_EQ(json_extract_string(exact.begin(), exact.end(), buffer.get(), c.size), c.fits)
            << c.json << " in " << c.size << " bytes";
    }
    const ExactText text(R"("a")");
    char none[1];
    EXPECT_FALSE(json_extract_string(text.begin(), text.end(), none, 0));
    EXPECT_FALSE(json_extract_string(text.begin(), text.end(), nullptr, 8));
}

// Exactly four characters are read, each a hex digit of either case, so "00aF" gives 0x00AF. A
// minus sign, a space or a non-hex letter in any of the four places fails.
TEST(UpdateJsonScanTest, HexDigitsOfEitherCase) {
    uint32_t value = 0;
    EXPECT_TRUE(parse_hex4("00aF", &value));
    EXPECT_EQ(value, 0x00AFu);
    EXPECT_TRUE(parse_hex4("FfFf", &value));
    EXPECT_EQ(value, 0xFFFFu);
    for (const char *bad : {"12g4", "-123", " 123", "12 3"})
        EXPECT_FALSE(parse_hex4(bad, &value)) << bad;
}

}  // namespace
