/*
 * Tests the localized texts: picking a locale from a name, falling back to English for unknown
 * locales and to empty strings for unknown identifiers, exact strings in each language, counted
 * nouns written into a caller's buffer, and status messages. A small printf-conversion scanner,
 * conversions_of, checks that each translation takes the same arguments in the same order as
 * English, so one call site can format any locale; the written forms may differ only in one listed
 * pair.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kestro.h"

namespace {

// The three locales with full tables; loops over these stand for every supported language.
constexpr kestro_locale kLocales[] = {KESTRO_LOCALE_ENGLISH, KESTRO_LOCALE_CHINESE, KESTRO_LOCALE_JAPANESE};

// Only the first two letters are compared, in either case: "jp" and one-letter names fail,
// anything after the second letter is ignored, and empty or null names give English.
TEST(Texts, LocaleNameCountsOnlyTheFirstTwoLettersInEitherCase) {
    struct Case {
        const char *name;
        kestro_locale expected;
    };
    const Case cases[] = {
        {"ja_JP", KESTRO_LOCALE_JAPANESE},  {"JA", KESTRO_LOCALE_JAPANESE},   {"jA", KESTRO_LOCALE_JAPANESE},
        {"jp", KESTRO_LOCALE_ENGLISH},      {"j", KESTRO_LOCALE_ENGLISH},     {"zh", KESTRO_LOCALE_CHINESE},
        {"ZH-hans", KESTRO_LOCALE_CHINESE}, {"zh_TW", KESTRO_LOCALE_CHINESE}, {"z", KESTRO_LOCALE_ENGLISH},
        {"en-US", KESTRO_LOCALE_ENGLISH},   {"fr", KESTRO_LOCALE_ENGLISH},    {"", KESTRO_LOCALE_ENGLISH},
        {nullptr, KESTRO_LOCALE_ENGLISH},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(kestro_locale_from_name(c.name), c.expected) << "name " << (c.name ? c.name : "(null)");
    }
}

TEST(Texts, UnknownLocalesFallBackToEnglishAndUnknownIdentifiersToEmpty) {
    // Locales outside the table, negative and extreme values included, must read the English text.
    for (kestro_locale locale : {3, 7, -1, INT32_MIN, INT32_MAX}) {
        EXPECT_STREQ(kestro_text(locale, KESTRO_TEXT_CLEAR), "Clear") << "locale " << locale;
        EXPECT_STREQ(kestro_status_text(locale, KESTRO_STATUS_NOT_FOUND), "not found") << "locale " << locale;
    }
    for (kestro_locale locale : kLocales) {
        // Identifiers at KESTRO_TEXT_COUNT and beyond, up to UINT32_MAX, give a non-null empty
        // string, so a caller can print the result without checking it.
        for (uint32_t id :
             {uint32_t{KESTRO_TEXT_COUNT}, uint32_t{KESTRO_TEXT_COUNT} + 1, uint32_t{UINT32_MAX}}) {
            const char *text = kestro_text(locale, id);
            ASSERT_NE(text, nullptr);
            EXPECT_STREQ(text, "") << "locale " << locale << ", id " << id;
        }
    }
}

// These two texts are not translated, so each locale must return the same bytes.
TEST(Texts, ProductAndWebsiteAreTheSameInEveryLanguage) {
    for (kestro_locale locale : kLocales) {
        EXPECT_STREQ(kestro_text(locale, KESTRO_TEXT_PRODUCT_NAME), "Tolvane");
        EXPECT_STREQ(kestro_text(locale, KESTRO_TEXT_WEBSITE_NAME), KESTRO_WEBSITE_HOST);
    }
}

TEST(Texts, EveryLanguageIsCompleteAndNoOtherLocaleIs) {
    for (kestro_locale locale : kLocales)
        EXPECT_TRUE(kestro_locale_complete(locale)) << "locale " << locale;
    // Values outside the three locales, on both sides, must not report complete.
    for (kestro_locale locale : {3, -1, 100})
        EXPECT_FALSE(kestro_locale_complete(locale)) << "locale " << locale;
}

// Exact bytes catch an encoding or format change; the English margin text keeps a space before %%
// where the others do not, which the conversion tests accept because spacing between conversions
// is not compared.
TEST(Texts, SpotChecksAreByteForByte) {
    struct Case {
        kestro_locale locale;
        kestro_text_id id;
        const char *expected;
    };
    const Case cases[] = {
        {KESTRO_LOCALE_ENGLISH, KESTRO_TEXT_IMPORT_SUMMARY, "Imported %zu, skipped %zu - %s, %s"},
        {KESTRO_LOCALE_ENGLISH, KESTRO_TEXT_PREPARING_PREVIEW, "Preparing your preview..."},
        {KESTRO_LOCALE_ENGLISH, KESTRO_TEXT_TIP_OPEN, "Open \xE2\x80\x94 import one or more images (Ctrl+O)"},
        {KESTRO_LOCALE_ENGLISH, KESTRO_TEXT_UPDATE_OFFER_NOTES,
         "Version %s is available.\n\n%.800s\n\nDownload it now?"},
        {KESTRO_LOCALE_ENGLISH, KESTRO_TEXT_UPDATE_TITLE, "KestroReader update available"},
        {KESTRO_LOCALE_CHINESE, KESTRO_TEXT_LAYOUT_FAILED, "排版失败：%s"},
        {KESTRO_LOCALE_CHINESE, KESTRO_TEXT_PROCESSING, "正在处理 %zu/%zu（%u%%）"},
        {KESTRO_LOCALE_CHINESE, KESTRO_TEXT_READY, "就绪——可拖入图片或点击导入"},
        {KESTRO_LOCALE_CHINESE, KESTRO_TEXT_PREPARING_PREVIEW, "正在生成预览…"},
        {KESTRO_LOCALE_CHINESE, KESTRO_TEXT_UPDATE_TITLE, "发现Vennik长图阅读器新版本"},
        {KESTRO_LOCALE_CHINESE, KESTRO_TEXT_LANGUAGE_APPLIED, "语言：简体中文"},
        {KESTRO_LOCALE_JAPANESE, KESTRO_TEXT_IMPORT_SUMMARY, "取込 %zu、スキップ %zu — %s、%s"},
        {KESTRO_LOCALE_ENGLISH, KESTRO_TEXT_MARGIN_VALUE, "Margin %u %%"},
        {KESTRO_LOCALE_CHINESE, KESTRO_TEXT_MARGIN_VALUE, "边距 %u%%"},
        {KESTRO_LOCALE_JAPANESE, KESTRO_TEXT_MARGIN_VALUE, "余白 %u%%"},
        {KESTRO_LOCALE_JAPANESE, KESTRO_TEXT_CHOOSE_IMAGES, "画像を選択してください（複数選択可）"},
        {KESTRO_LOCALE_JAPANESE, KESTRO_TEXT_UPDATE_OFFER,
         "バージョン %s を利用できます。\nダウンロードページを開きますか？"},
        {KESTRO_LOCALE_JAPANESE, KESTRO_TEXT_OK, "閉じる"},
        {KESTRO_LOCALE_JAPANESE, KESTRO_TEXT_TWO_COLUMNS, "2 列レイアウト"},
        {KESTRO_LOCALE_JAPANESE, KESTRO_TEXT_LANGUAGE_TITLE, "Language / 言語 / 语言"},
        {KESTRO_LOCALE_JAPANESE, KESTRO_TEXT_TIP_LANGUAGE, "言語 — English / 日本語 / 简体中文"},
    };
    for (const Case &c : cases) {
        EXPECT_STREQ(kestro_text(c.locale, c.id), c.expected) << "locale " << c.locale << ", id " << c.id;
    }
}

// English takes the plural ending for every count but 1, so 0 and 21 are plural; Chinese and
// Japanese keep one form and place the number by language. written is compared with strlen, so the
// return is the text's length without its terminator.
TEST(Texts, CountsTakeTheNounFormOfTheirNumberInEachLanguage) {
    struct Case {
        kestro_locale locale;
        kestro_count_id id;
        size_t count;
        const char *expected;
    };
    const Case cases[] = {
        {KESTRO_LOCALE_ENGLISH, KESTRO_COUNT_IMAGES, 1, "1 image"},
        {KESTRO_LOCALE_ENGLISH, KESTRO_COUNT_IMAGES, 0, "0 images"},
        {KESTRO_LOCALE_ENGLISH, KESTRO_COUNT_IMAGES, 2, "2 images"},
        {KESTRO_LOCALE_ENGLISH, KESTRO_COUNT_IMAGES, 21, "21 images"},
        {KESTRO_LOCALE_ENGLISH, KESTRO_COUNT_PAGES, 1, "1 page"},
        {KESTRO_LOCALE_ENGLISH, KESTRO_COUNT_PAGES, 11, "11 pages"},
        {KESTRO_LOCALE_ENGLISH, KESTRO_COUNT_JOINS, 1, "1 join"},
        {KESTRO_LOCALE_ENGLISH, KESTRO_COUNT_JOINS, 3, "3 joins"},
        {KESTRO_LOCALE_ENGLISH, KESTRO_COUNT_OVERLAPS_JOINED, 1, "1 overlap joined"},
        {KESTRO_LOCALE_ENGLISH, KESTRO_COUNT_OVERLAPS_JOINED, 2, "2 overlaps joined"},
        {KESTRO_LOCALE_CHINESE, KESTRO_COUNT_IMAGES, 1, "1 张图"},
        {KESTRO_LOCALE_CHINESE, KESTRO_COUNT_IMAGES, 2, "2 张图"},
        {KESTRO_LOCALE_CHINESE, KESTRO_COUNT_PAGES, 1, "1 页"},
        {KESTRO_LOCALE_CHINESE, KESTRO_COUNT_PAGES, 5, "5 页"},
        {KESTRO_LOCALE_CHINESE, KESTRO_COUNT_JOINS, 1, "拼接 1 处"},
        {KESTRO_LOCALE_CHINESE, KESTRO_COUNT_OVERLAPS_JOINED, 4, "合并重叠 4 处"},
        {KESTRO_LOCALE_JAPANESE, KESTRO_COUNT_IMAGES, 1, "画像 1 枚"},
        {KESTRO_LOCALE_JAPANESE, KESTRO_COUNT_IMAGES, 2, "画像 2 枚"},
        {KESTRO_LOCALE_JAPANESE, KESTRO_COUNT_PAGES, 1, "1 ページ"},
        {KESTRO_LOCALE_JAPANESE, KESTRO_COUNT_PAGES, 3, "3 ページ"},
        {KESTRO_LOCALE_JAPANESE, KESTRO_COUNT_JOINS, 2, "結合 2 か所"},
        {KESTRO_LOCALE_JAPANESE, KESTRO_COUNT_OVERLAPS_JOINED, 1, "重なりの結合 1 か所"},
        // An unknown locale counts in English.
        {7, KESTRO_COUNT_PAGES, 1, "1 page"},
    };
    for (const Case &c : cases) {
        char text[64];
        const int written = kestro_count_text(c.locale, c.id, c.count, text, sizeof text);
        EXPECT_STREQ(text, c.expected) << "locale " << c.locale << ", count " << c.count;
        EXPECT_EQ(written, static_cast<int>(std::strlen(c.expected)));
    }
}

// An unknown kind returns -1 and leaves an empty string; a null buffer also returns -1. "12
// images" is 9 bytes, a 5-byte buffer keeps 4 of them plus the terminator, and the return is still
// 9, so a caller can compare it with the buffer size to see the cut.
TEST(Texts, CountTextRefusesUnknownKindsAndCutsToTheBuffer) {
    char text[8] = "garbage";
    EXPECT_EQ(kestro_count_text(KESTRO_LOCALE_ENGLISH, KESTRO_COUNT_KIND_COUNT, 1, text, sizeof text), -1);
    EXPECT_STREQ(text, "") << "an unknown kind leaves an empty text";
    EXPECT_EQ(kestro_count_text(KESTRO_LOCALE_ENGLISH, KESTRO_COUNT_IMAGES, 1, nullptr, 0), -1);
    char small[5];
    EXPECT_EQ(kestro_count_text(KESTRO_LOCALE_ENGLISH, KESTRO_COUNT_IMAGES, 12, small, sizeof small), 9);
    EXPECT_STREQ(small, "12 i");
}

TEST(Texts, FullWidthPunctuationIsNotAsciiPunctuation) {
    // "：" is U+FF1A and "（" U+FF08: a transcription slip to ASCII would pass a glance.
    EXPECT_NE(std::strstr(kestro_text(KESTRO_LOCALE_CHINESE, KESTRO_TEXT_LAYOUT_FAILED), "\xEF\xBC\x9A"),
              nullptr);
    EXPECT_NE(std::strstr(kestro_text(KESTRO_LOCALE_JAPANESE, KESTRO_TEXT_PROCESSING), "\xEF\xBC\x88"),
              nullptr);
    EXPECT_NE(std::strstr(kestro_text(KESTRO_LOCALE_CHINESE, KESTRO_TEXT_PREPARING_PREVIEW), "\xE2\x80\xA6"),
              nullptr)
        << "the ellipsis is one character, not three dots";
}

// Codes outside the known set, such as 1000, -1 and INT32_MIN, give each language's own
// unknown-error text rather than English.
TEST(Texts, StatusTextsPerLanguage) {
    struct Case {
        kestro_locale locale;
        int32_t status;
        const char *expected;
    };
    const Case cases[] = {
        {KESTRO_LOCALE_ENGLISH, KESTRO_STATUS_OK, "ok"},
        {KESTRO_LOCALE_ENGLISH, KESTRO_STATUS_IO_ERROR, "I/O error"},
        {KESTRO_LOCALE_ENGLISH, KESTRO_STATUS_TOO_LARGE, "data is too large"},
        {KESTRO_LOCALE_ENGLISH, 1000, "unknown error"},
        {KESTRO_LOCALE_ENGLISH, KESTRO_STATUS_DISK_FULL, "the disk is full"},
        {KESTRO_LOCALE_ENGLISH, KESTRO_STATUS_OVER_MEMORY_BUDGET,
         "the image is too large for the memory available"},
        {KESTRO_LOCALE_ENGLISH, -1, "unknown error"},
        {KESTRO_LOCALE_CHINESE, KESTRO_STATUS_IO_ERROR, "输入/输出错误"},
        {KESTRO_LOCALE_CHINESE, KESTRO_STATUS_TOO_LARGE, "数据大小超出限制"},
        {KESTRO_LOCALE_CHINESE, 1000, "未知错误"},
        {KESTRO_LOCALE_CHINESE, KESTRO_STATUS_IS_PIPE, "是一个管道"},
        {KESTRO_LOCALE_JAPANESE, KESTRO_STATUS_CORRUPT_IMAGE, "画像ファイルが破損しています"},
        {KESTRO_LOCALE_JAPANESE, KESTRO_STATUS_NOT_FOUND, "見つかりません"},
        {KESTRO_LOCALE_JAPANESE, 1000, "不明なエラー"},
        {KESTRO_LOCALE_JAPANESE, KESTRO_STATUS_IS_FOLDER, "フォルダーです"},
        {KESTRO_LOCALE_ENGLISH, KESTRO_STATUS_TRUNCATED, "the file is truncated"},
        {KESTRO_LOCALE_ENGLISH, KESTRO_STATUS_SOURCE_CHANGED, "changed since it was added"},
        {KESTRO_LOCALE_ENGLISH, KESTRO_STATUS_NO_SUCH_FOLDER, "the folder does not exist"},
        {KESTRO_LOCALE_CHINESE, KESTRO_STATUS_NO_SUCH_FOLDER, "文件夹不存在"},
        {KESTRO_LOCALE_JAPANESE, KESTRO_STATUS_NO_SUCH_FOLDER, "フォルダーが存在しません"},
        {KESTRO_LOCALE_ENGLISH, -1, "unknown error"},
        {KESTRO_LOCALE_CHINESE, KESTRO_STATUS_IO_ERROR, "输入/输出错误"},
        {KESTRO_LOCALE_CHINESE, KESTRO_STATUS_TOO_LARGE, "数据大小超出限制"},
        {KESTRO_LOCALE_CHINESE, KESTRO_STATUS_SOURCE_CHANGED, "添加后已被更改"},
        {KESTRO_LOCALE_JAPANESE, KESTRO_STATUS_CORRUPT_IMAGE, "画像ファイルが破損しています"},
        {KESTRO_LOCALE_JAPANESE, KESTRO_STATUS_NOT_FOUND, "見つかりません"},
        {KESTRO_LOCALE_JAPANESE, KESTRO_STATUS_TRUNCATED, "ファイルが途中で切れています"},
        {KESTRO_LOCALE_JAPANESE, INT32_MIN, "不明なエラー"},
    };
    for (const Case &c : cases) {
        EXPECT_STREQ(kestro_status_text(c.locale, c.status), c.expected)
            << "locale " << c.locale << ", status " << c.status;
    }
}

// The scan from -2 to 40 covers the known codes and unknown ones on both sides; for each except
// TOO_LARGE the diagnostic string equals the English status text, and INT32_MAX checks the unknown
// text at the far end.
TEST(Texts, DiagnosticStatusStringsDifferFromEnglishOnlyForOverflow) {
    EXPECT_STREQ(kestro_status_string(KESTRO_STATUS_TOO_LARGE), "integer overflow");
    for (int32_t status = -2; status <= 40; ++status) {
        if (status == KESTRO_STATUS_TOO_LARGE) continue;
        EXPECT_STREQ(kestro_status_string(status), kestro_status_text(KESTRO_LOCALE_ENGLISH, status))
            << "status " << status;
    }
    EXPECT_STREQ(kestro_status_string(INT32_MAX), "unknown error");
}

// The printf conversions of a text, in order, as written ("%.800s", "%zu",
// "%%"), and the argument each one takes ("s", "zu"; none for "%%").
struct Conversions {
    // Each conversion as it appears, flags, width and precision included, with %% listed too.
    std::vector<std::string> written;
    // Only the length modifier and conversion letter, the part that decides what argument printf
    // reads; %% adds none.
    std::vector<std::string> arguments;
};

// After each %, the first loop skips flag, width and precision characters, the second skips length
// modifiers, and the next character is the conversion. For "%.800s" the first loop skips ".800",
// length_start lands on s and the argument is "s"; for "%zu" the second loop skips z, giving "zu";
// for "%%" neither loop moves, so the second % is the conversion and no argument is added.
Conversions conversions_of(std::string_view text) {
    constexpr std::string_view kFlagsWidthPrecision = "-+ #0123456789.*";
    constexpr std::string_view kLengths = "hljztL";
    Conversions result;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        size_t end = i + 1;
        while (end < text.size() && kFlagsWidthPrecision.find(text[end]) != std::string_view::npos)
            ++end;
        const size_t length_start = end;
        while (end < text.size() && kLengths.find(text[end]) != std::string_view::npos)
            ++end;
        // A % with nothing after its modifiers is recorded as "<unterminated>" and ends the scan,
        // so it cannot match an English list that has a real conversion there.
        if (end == text.size()) {
            result.written.push_back("<unterminated>");
            break;
        }
        result.written.emplace_back(text.substr(i, end + 1 - i));
        if (text[end] != '%')
            result.arguments.emplace_back(text.substr(length_start, end + 1 - length_start));
        // Jumping to the conversion character keeps the second % of "%%" from starting a
        // conversion of its own.
        i = end;
    }
    return result;
}

// printf reads arguments by position and type, so a translation whose list differed from English
// for the same id would read a shared call site's arguments wrongly; comparing the vectors checks
// count, order and type together.
TEST(Texts, EveryLanguageTakesTheSameArguments) {
    for (uint32_t id = 0; id < KESTRO_TEXT_COUNT; ++id) {
        const Conversions english = conversions_of(kestro_text(KESTRO_LOCALE_ENGLISH, id));
        for (kestro_locale locale : {KESTRO_LOCALE_CHINESE, KESTRO_LOCALE_JAPANESE}) {
            EXPECT_EQ(conversions_of(kestro_text(locale, id)).arguments, english.arguments)
                << "text " << id << " in locale " << locale << " would read its arguments differently";
        }
    }
}

TEST(Texts, ConversionsAreWrittenAlikeExceptTheUnboundedJapaneseNotes) {
    // The Japanese update offer prints the release notes with "%s" where the
    // other languages cut them at 800 bytes. Listed here so that the
    // difference is seen; the message buffer still bounds it.
    const std::set<std::pair<uint32_t, kestro_locale>> known = {
        {KESTRO_TEXT_UPDATE_OFFER_NOTES, KESTRO_LOCALE_JAPANESE}};
    std::set<std::pair<uint32_t, kestro_locale>> differing;
    for (uint32_t id = 0; id < KESTRO_TEXT_COUNT; ++id) {
        const Conversions english = conversions_of(kestro_text(KESTRO_LOCALE_ENGLISH, id));
        for (kestro_locale locale : {KESTRO_LOCALE_CHINESE, KESTRO_LOCALE_JAPANESE}) {
            if (conversions_of(kestro_text(locale, id)).written != english.written)
                differing.insert({id, locale});
        }
    }
    // Set equality fails both on a new difference and if the Japanese text is brought in line
    // while still listed in known.
    EXPECT_EQ(differing, known);
}

// Runs the scanner on one line holding a precision, a length modifier, a literal percent and a
// plain conversion.
TEST(Texts, ConversionExtractionSeesPrecisionLengthAndPercent) {
    const Conversions c = conversions_of("a %.800s b %zu%% %u");
    EXPECT_EQ(c.written, (std::vector<std::string>{"%.800s", "%zu", "%%", "%u"}));
    EXPECT_EQ(c.arguments, (std::vector<std::string>{"s", "zu", "u"}));
}

}  // namespace
