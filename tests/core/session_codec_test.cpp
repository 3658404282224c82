/*
 * Tests the session codec, which turns a kestro_session into line-based text and parses that text
 * back. make_session builds sessions through the public add and set calls. encode copies out and
 * frees the buffer the encoder allocates. decode hands text to the decoder in a buffer of exactly
 * its size. The tests cover round trips, the empty session, truncation at every length, a table of
 * malformed files, count limits, null arguments and random damage. Each test requires a failed
 * decode to leave image_count at zero, and releases every session it makes with
 * kestro_session_destroy.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "kestro.h"

namespace {

// One image's inputs for make_session. The breaks, the crop and the black-out rectangles go, in
// that order, to the image just added. A value-initialised crop stands for an image with no crop
// of its own.
struct ImageCase {
    std::string path;
    kestro_source_identity identity;
    std::vector<uint32_t> breaks;
    kestro_crop crop;
    std::vector<kestro_black_out> black_outs;
};

// Each break, crop and rectangle call targets index image_count - 1, so an image must be added
// before its details. A break with no image is refused, as LimitsHoldWhenWritingAndReading shows.
// These are EXPECT checks, not ASSERT checks, so a refused call is reported and the partly built
// session is still returned for the caller to destroy.
kestro_session make_session(const std::vector<ImageCase> &images, float preview, float editor) {
    kestro_session session{};
    session.preview_scroll = preview;
    session.editor_scroll = editor;
    for (const ImageCase &image : images) {
        EXPECT_EQ(kestro_session_add_image(&session, image.path.c_str(), &image.identity), KESTRO_STATUS_OK);
        for (const uint32_t row : image.breaks)
            EXPECT_EQ(kestro_session_add_break(&session, session.image_count - 1, row), KESTRO_STATUS_OK);
        EXPECT_EQ(kestro_session_set_crop(&session, session.image_count - 1, image.crop), KESTRO_STATUS_OK);
        for (const kestro_black_out &area : image.black_outs)
            EXPECT_EQ(kestro_session_add_black_out(&session, session.image_count - 1, area),
                      KESTRO_STATUS_OK);
    }
    return session;
}

// The encoder allocates the text and reports its length. Building the string from that length
// keeps every byte, and the buffer is freed right after the copy. A null text becomes an empty
// string, so callers compare against "" instead of dereferencing null.
std::string encode(const kestro_session &session) {
    char *text = nullptr;
    size_t size = 0;
    EXPECT_EQ(kestro_session_encode(&session, &text, &size), KESTRO_STATUS_OK);
    std::string out = text != nullptr ? std::string(text, size) : std::string();
    std::free(text);
    return out;
}

// Decodes from a buffer exactly the text's size, with no NUL after it, so a
// read past the end is a read outside the buffer.
kestro_status decode(const std::string &text, kestro_session *out) {
    std::vector<char> exact(text.begin(), text.end());
    // An empty vector's data() may be null, and the decoder refuses a null text as an invalid
    // argument, so empty input is passed as "" with size 0. The decoder then judges the content as
    // invalid data.
    return kestro_session_decode(exact.empty() ? "" : exact.data(), exact.size(), out);
}

// The three images together reach every field's extremes: an ordinary path with a crop, a path
// full of bytes that need escapes with breaks and two rectangles, and a relative path with
// UINT32_MAX breaks, crop and rectangle and UINT64_MAX identity fields.
const std::vector<ImageCase> kImages = {
    {"/home/ana/Pictures/Trip to Rome 1.png",
     {2049, 131075, 804211, 1734000000123456789, 0x0123456789abcdef},
     {},
     {0, 96, 0, 0},
     {}},
    // Every byte the escapes exist for, a space at each end and text in two scripts.
    {" /tmp/a\\b\nc\td\re\x7f\x01 长图 スクショ.webp ",
     {0, 0, 0, -5, UINT64_MAX},
     {4000, 8000, 12345},
     {},
     {{10, 20, 300, 40}, {0, 0, 1, 1}}},
    {"relative/shot.jpg",
     {UINT64_MAX, UINT64_MAX, UINT64_MAX, INT64_MAX, 1},
     {0, UINT32_MAX},
     {UINT32_MAX, 1, 2, UINT32_MAX},
     {{UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX}}},
};

// Decodes an encoded session and compares each image's path, identity, breaks, crop and
// rectangles, then both scroll values, with the source data field by field.
TEST(SessionCodec, ARoundTripKeepsEveryImageBreakAndScroll) {
    kestro_session session = make_session(kImages, 1234.567f, -3.5f);
    const std::string text = encode(session);
    kestro_session back{};
    ASSERT_EQ(decode(text, &back), KESTRO_STATUS_OK) << text;
    ASSERT_EQ(back.image_count, kImages.size());
    for (size_t i = 0; i < kImages.size(); ++i) {
        const kestro_session_image &image = back.images[i];
        EXPECT_EQ(std::string(image.path), kImages[i].path) << "image " << i;
        EXPECT_TRUE(kestro_source_identity_equal(&image.identity, &kImages[i].identity)) << "image " << i;
        EXPECT_EQ(std::vector<uint32_t>(image.breaks, image.breaks + image.break_count), kImages[i].breaks)
            << "image " << i;
        const kestro_crop &crop = kImages[i].crop;
        EXPECT_EQ(
            std::vector<uint32_t>({image.crop.left, image.crop.top, image.crop.right, image.crop.bottom}),
            std::vector<uint32_t>({crop.left, crop.top, crop.right, crop.bottom}))
            << "image " << i;
        // ASSERT is used here because the loop below indexes both arrays by the decoded count.
        ASSERT_EQ(image.black_out_count, kImages[i].black_outs.size()) << "image " << i;
        for (size_t k = 0; k < image.black_out_count; ++k) {
            const kestro_black_out &got = image.black_outs[k], &want = kImages[i].black_outs[k];
            EXPECT_TRUE(got.x == want.x && got.y == want.y && got.width == want.width &&
                        got.height == want.height)
                << "image " << i << " rectangle " << k;
        }
    }
    // The scroll values must come back within the float tolerance of EXPECT_FLOAT_EQ, so the text
    // form keeps a float's precision.
    EXPECT_FLOAT_EQ(back.preview_scroll, 1234.567f);
    EXPECT_FLOAT_EQ(back.editor_scroll, -3.5f);
    // The written form is one line a record: a path's line feed must not start a line of its own.
    EXPECT_EQ(encode(back), text);
    // The second path holds a raw line feed before "c\t". Finding those three bytes unescaped in
    // the text would mean the path had split its record across lines.
    EXPECT_EQ(text.find("\nc\t"), std::string::npos) << text;
    kestro_session_destroy(&back);
    kestro_session_destroy(&session);
}

// An empty session still writes a header with version 2, a scroll line with both values at zero,
// and an end line. That text decodes to zero images.
TEST(SessionCodec, AnEmptySessionIsAFileOfItsOwn) {
    const kestro_session empty{};
    const std::string text = encode(empty);
    EXPECT_EQ(text, "tolvane-session 2\nscroll 0 0\nend\n");
    kestro_session back{};
    EXPECT_EQ(decode(text, &back), KESTRO_STATUS_OK);
    EXPECT_EQ(back.image_count, 0u);
    kestro_session_destroy(&back);
}

// Every proper prefix of a valid file is refused, from zero bytes up to the text without its final
// line feed, because a file counts only when it ends with the end line and its line feed. Each
// failure must leave the output with no images and a null array.
TEST(SessionCodec, AFileCutShortAnywhereRestoresNothing) {
    kestro_session session = make_session(kImages, 10.0f, 20.0f);
    const std::string text = encode(session);
    kestro_session_destroy(&session);
    for (size_t size = 0; size < text.size(); ++size) {
        kestro_session back{};
        EXPECT_EQ(decode(text.substr(0, size), &back), KESTRO_STATUS_INVALID_DATA) << "cut at " << size;
        EXPECT_EQ(back.image_count, 0u) << "cut at " << size;
        EXPECT_EQ(back.images, nullptr) << "cut at " << size;
    }
}

// Version 1 files know images, breaks and scroll lines; version 2 adds crop and black-out lines.
// long_path is one byte over KESTRO_SESSION_MAX_PATH, so substr(1) gives a path of exactly the
// limit, which is accepted, while the full string is refused.
TEST(SessionCodec, HostileAndDamagedFilesAreRefusedWhole) {
    const std::string head = "tolvane-session 1\n";
    const std::string v2 = "tolvane-session 2\n";
    const std::string image = "image 1 2 3 4 ff /a.png\n";
    const std::string long_path(KESTRO_SESSION_MAX_PATH + 1, 'p');
    const struct {
        const char *what;
        std::string text;
        kestro_status expected;
    } cases[] = {
        {"the smallest whole file", head + "end\n", KESTRO_STATUS_OK},
        {"lines ended by CRLF", "tolvane-session 1\r\n" + std::string("image 1 2 3 4 ff /a.png\r\nend\r\n"),
         KESTRO_STATUS_OK},
        {"a path of the longest length", head + "image 1 2 3 4 ff " + long_path.substr(1) + "\nend\n",
         KESTRO_STATUS_OK},
        {"empty", "", KESTRO_STATUS_INVALID_DATA},
        {"another program's file", "language=1\nend\n", KESTRO_STATUS_INVALID_DATA},
        {"a later version", "tolvane-session 3\nend\n", KESTRO_STATUS_INVALID_DATA},
        {"version 0", "tolvane-session 0\nend\n", KESTRO_STATUS_INVALID_DATA},
        {"a crop and rectangles", v2 + image + "crop 1 2 3 4\nblack-out 5 6 7 8\nblack-out 0 0 1 1\nend\n",
         KESTRO_STATUS_OK},
        {"a crop in a version 1 file", head + image + "crop 1 2 3 4\nend\n", KESTRO_STATUS_INVALID_DATA},
        {"a rectangle in a version 1 file", head + image + "black-out 1 2 3 4\nend\n",
         KESTRO_STATUS_INVALID_DATA},
        {"a crop before any image", v2 + "crop 1 2 3 4\n" + image + "end\n", KESTRO_STATUS_INVALID_DATA},
        {"two crops of one image", v2 + image + "crop 1 2 3 4\ncrop 1 2 3 4\nend\n",
         KESTRO_STATUS_INVALID_DATA},
        {"a crop of three edges", v2 + image + "crop 1 2 3\nend\n", KESTRO_STATUS_INVALID_DATA},
        {"a crop with trailing text", v2 + image + "crop 1 2 3 4 5\nend\n", KESTRO_STATUS_INVALID_DATA},
        {"a crop past 32 bits", v2 + image + "crop 4294967296 0 0 0\nend\n", KESTRO_STATUS_INVALID_DATA},
        {"an empty rectangle", v2 + image + "black-out 1 2 0 4\nend\n", KESTRO_STATUS_INVALID_DATA},
        {"a negative rectangle", v2 + image + "black-out -1 2 3 4\nend\n", KESTRO_STATUS_INVALID_DATA},
        {"a version past 32 bits", "tolvane-session 4294967297\nend\n", KESTRO_STATUS_INVALID_DATA},
        {"no end", head + image, KESTRO_STATUS_INVALID_DATA},
        {"an end without its line feed", head + image + "end", KESTRO_STATUS_INVALID_DATA},
        {"lines after the end", head + "end\n" + image, KESTRO_STATUS_INVALID_DATA},
        {"an unknown line", head + "window 1 2\nend\n", KESTRO_STATUS_INVALID_DATA},
        {"a blank line", head + "\nend\n", KESTRO_STATUS_INVALID_DATA},
        {"a break before any image", head + "break 10\n" + image + "end\n", KESTRO_STATUS_INVALID_DATA},
        {"a negative break", head + image + "break -1\nend\n", KESTRO_STATUS_INVALID_DATA},
        {"a break past 32 bits", head + image + "break 4294967296\nend\n", KESTRO_STATUS_INVALID_DATA},
        {"a break with trailing text", head + image + "break 10 x\nend\n", KESTRO_STATUS_INVALID_DATA},
        {"a device past 64 bits", head + "image 18446744073709551616 2 3 4 ff /a\nend\n",
         KESTRO_STATUS_INVALID_DATA},
        {"a fingerprint of 17 digits", head + "image 1 2 3 4 11111111111111111 /a\nend\n",
         KESTRO_STATUS_INVALID_DATA},
        {"a fingerprint that is no number", head + "image 1 2 3 4 fg /a\nend\n", KESTRO_STATUS_INVALID_DATA},
        {"a field missing", head + "image 1 2 3 4 /a.png\nend\n", KESTRO_STATUS_INVALID_DATA},
        {"no path", head + "image 1 2 3 4 ff\nend\n", KESTRO_STATUS_INVALID_DATA},
        {"two spaces between fields", head + "image 1  2 3 4 ff /a\nend\n", KESTRO_STATUS_INVALID_DATA},
        {"a path too long", head + "image 1 2 3 4 ff " + long_path + "\nend\n", KESTRO_STATUS_INVALID_DATA},
        {"an unknown escape", head + "image 1 2 3 4 ff /a\\q\nend\n", KESTRO_STATUS_INVALID_DATA},
        {"an escape cut short", head + "image 1 2 3 4 ff /a\\x4\nend\n", KESTRO_STATUS_INVALID_DATA},
        {"a backslash at the end", head + "image 1 2 3 4 ff /a\\\nend\n", KESTRO_STATUS_INVALID_DATA},
        {"an escaped NUL", head + "image 1 2 3 4 ff /a\\x00b\nend\n", KESTRO_STATUS_INVALID_DATA},
        {"a NUL byte in the text", head + std::string("image 1 2 3 4 ff /a\0b\nend\n", 25),
         KESTRO_STATUS_INVALID_DATA},
        {"two scroll lines", head + "scroll 1 2\nscroll 3 4\nend\n", KESTRO_STATUS_INVALID_DATA},
        {"a scroll past every pane", head + "scroll 1000000000000001 0\nend\n", KESTRO_STATUS_INVALID_DATA},
        {"a scroll of one value", head + "scroll 5\nend\n", KESTRO_STATUS_INVALID_DATA},
    };
    // Only failing cases check image_count. Successful ones are just destroyed, since their
    // contents are checked elsewhere.
    for (const auto &c : cases) {
        kestro_session back{};
        EXPECT_EQ(decode(c.text, &back), c.expected) << c.what;
        if (c.expected != KESTRO_STATUS_OK) {
            EXPECT_EQ(back.image_count, 0u) << c.what;
        }
        kestro_session_destroy(&back);
    }
}

// Checks the image limit on both sides. One path adds exactly KESTRO_SESSION_MAX_IMAGES images
// through the API. The other builds the same number as version 1 text lines with zero identities.
// One image more is refused by add_image, and a text with one image more is refused whole.
TEST(SessionCodec, LimitsHoldWhenWritingAndReading) {
    kestro_session session{};
    const kestro_source_identity identity{};
    // An empty path is an invalid argument, not an image with no name.
    EXPECT_EQ(kestro_session_add_image(&session, "", &identity), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_session_add_break(&session, 0, 1), KESTRO_STATUS_INVALID_ARGUMENT) << "no image yet";
    std::string text = "tolvane-session 1\n";
    for (size_t i = 0; i < KESTRO_SESSION_MAX_IMAGES; ++i) {
        ASSERT_EQ(kestro_session_add_image(&session, "/a.png", &identity), KESTRO_STATUS_OK);
        text += "image 0 0 0 0 0 /a.png\n";
    }
    EXPECT_EQ(kestro_session_add_image(&session, "/a.png", &identity), KESTRO_STATUS_INVALID_ARGUMENT);
    kestro_session back{};
    EXPECT_EQ(decode(text + "end\n", &back), KESTRO_STATUS_OK);
    EXPECT_EQ(back.image_count, KESTRO_SESSION_MAX_IMAGES);
    kestro_session_destroy(&back);
    EXPECT_EQ(decode(text + "image 0 0 0 0 0 /a.png\nend\n", &back), KESTRO_STATUS_INVALID_DATA);
    EXPECT_EQ(back.image_count, 0u);
    // After destroy, the session reads as empty, and destroying a null session must simply return.
    kestro_session_destroy(&session);
    EXPECT_EQ(session.image_count, 0u);
    kestro_session_destroy(nullptr);
}

// The outputs start with values that cannot come from a cleared result: a pointer of 1, a size of
// 7 and a preview scroll of 9. Each refused call must still reset them to null, zero and 0.0f.
TEST(SessionCodec, NullArgumentsAreRefusedAndOutputsCleared) {
    char *text = reinterpret_cast<char *>(1);
    size_t size = 7;
    EXPECT_EQ(kestro_session_encode(nullptr, &text, &size), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(size, 0u);
    kestro_session back{};
    back.preview_scroll = 9.0f;
    EXPECT_EQ(kestro_session_decode(nullptr, 0, &back), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(back.preview_scroll, 0.0f);
    EXPECT_EQ(kestro_session_decode("", 0, nullptr), KESTRO_STATUS_INVALID_ARGUMENT);
}

// Damaged copies of a real file, a byte changed, dropped or doubled at random
// places: every one decodes whole or not at all, never reading outside it.
TEST(SessionCodec, RandomDamageNeverHalfRestores) {
    // The seed is fixed so every run makes the same 4000 damaged files. Each file gets one to
    // three edits. An edit replaces a byte with a random one, deletes it, or doubles it in place.
    kestro_session session = make_session(kImages, 42.0f, 7.0f);
    const std::string text = encode(session);
    kestro_session_destroy(&session);
    std::mt19937 random(20261217);
    for (int round = 0; round < 4000; ++round) {
        std::string damaged = text;
        const int edits = 1 + static_cast<int>(random() % 3);
        // The empty() check stops the loop before random() % damaged.size() would divide by zero,
        // when deletions have used up the text.
        for (int e = 0; e < edits && !damaged.empty(); ++e) {
            const size_t at = random() % damaged.size();
            switch (random() % 3) {
                case 0:
                    damaged[at] = static_cast<char>(random() % 256);
                    break;
                case 1:
                    damaged.erase(at, 1);
                    break;
                default:
                    damaged.insert(at, 1, damaged[at]);
                    break;
            }
        }
        kestro_session back{};
        const kestro_status status = decode(damaged, &back);
        // Anything the decoder accepts must survive encode and decode again. Anything it refuses
        // must leave no images behind.
        if (status == KESTRO_STATUS_OK) {
            kestro_session again{};
            EXPECT_EQ(decode(encode(back), &again), KESTRO_STATUS_OK)
                << "what it read, it writes back readably";
            kestro_session_destroy(&again);
        } else {
            EXPECT_EQ(back.image_count, 0u);
        }
        kestro_session_destroy(&back);
    }
}

}  // namespace
