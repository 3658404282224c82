// The real tolvane binary under a private Xvfb server: Ctrl+F and a phrase
// typed with xdotool light the phrase's match on the sheet and in the page
// strip, once the capture has been read; Ctrl+Shift+C then puts the
// capture's text on the X clipboard, where xclip reads it.
#include <SDL3_image/SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "command_line.h"
#include "recognizer.h"
#include "xvfb_session.h"

namespace fs = std::filesystem;

namespace {

// Pixels of the current match's orange over white, left and right of the middle column.
struct LitHalves {
    int left = 0;
    int right = 0;
};

// Converts to RGBA32 so each pixel's bytes read as red, green, blue, alpha in that order; if
// loading or converting fails it returns zero counts, which the wait below takes as not lit yet.
LitHalves lit_halves(const std::string &png) {
    LitHalves lit;
    SDL_Surface *loaded = IMG_Load(png.c_str());
    if (loaded == nullptr) return lit;
    SDL_Surface *shot = SDL_ConvertSurface(loaded, SDL_PIXELFORMAT_RGBA32);
    SDL_DestroySurface(loaded);
    if (shot == nullptr) return lit;
    for (int y = 0; y < shot->h; ++y)
        for (int x = 0; x < shot->w; ++x) {
            // Rows are stepped by pitch, which may exceed width times four bytes.
            const auto *p = static_cast<const uint8_t *>(shot->pixels) + y * shot->pitch + x * 4;
            // Orange here means red above 240, green 151 to 199 and blue 81 to 129, so (255, 170,
            // 100) counts; in a 1000-pixel-wide shot, column 499 counts left and column 500 right.
            if (p[0] > 240 && p[1] > 150 && p[1] < 200 && p[2] > 80 && p[2] < 130)
                ++(x < shot->w / 2 ? lit.left : lit.right);
        }
    SDL_DestroySurface(shot);
    return lit;
}

TEST(EndToEndFind, ATypedPhraseIsLitInBothPanesAndTheTextCopies) {
    // Skips rather than fails when xclip or ImageMagick's convert is not on the PATH.
    if (run("command -v xclip").exit_status != 0 || run("command -v convert").exit_status != 0)
        GTEST_SKIP() << "xclip and ImageMagick are needed";
    char package[64];
    // The buffer receives the package name to show in the skip message.
    if (!app_ocr_languages_installed("eng", package, sizeof package)) GTEST_SKIP() << "install " << package;
    const fs::path dir = fs::path(TOLVANE_TEST_TMPDIR) / "e2e" / "find";
    fs::remove_all(dir);
    fs::create_directories(dir / "bin");
    const std::string png = (dir / "capture.png").string();
    // Three lines at heights 120, 400 and 900 on a white 900x1300 page; the copied text expected
    // below joins them with blank lines.
    ASSERT_EQ(run("convert -size 900x1300 xc:white -fill black -font " + quoted(TOLVANE_TEST_FONT) +
                  " -pointsize 26 -annotate +60+120 'Printing long captures' -annotate +60+400 "
                  "'The quick brown fox' -annotate +60+900 'finds the hidden needle today' " +
                  quoted(png))
                  .exit_status,
              0);
    XvfbSession session;
    ASSERT_TRUE(session.start()) << "Xvfb did not start";
    ASSERT_TRUE(
        session.launch(TOLVANE_BINARY, {png}, private_app_environment(dir.string(), (dir / "bin").string())));
    const std::string window = session.wait_for_window("Tolvane");
    ASSERT_FALSE(window.empty()) << session.app_output();

    const std::string shot = (dir / "shot.png").string();
    ASSERT_TRUE(session.send_key(window, "ctrl+f"));
    // The phrase is typed in mixed case while the capture has it in lower case, so the match must
    // ignore case to light.
    ASSERT_TRUE(session.run({"xdotool", "type", "--window", window, "--delay", "60", "Hidden Needle"}));
    LitHalves lit;
    // Polls every 500 ms for up to a minute, since nothing lights until recognition finishes; a
    // failed screenshot resets both counts to zero.
    ASSERT_TRUE(wait_until(
        [&] {
            lit = session.screenshot(window, shot) ? lit_halves(shot) : LitHalves{};
            return lit.left > 0 && lit.right > 0;
        },
        60000, 500))
        << "the match is lit on the sheet (" << lit.left << " pixels) and in the page strip (" << lit.right
        << ")" << session.app_output();

    ASSERT_TRUE(session.send_key(window, "Escape"));
    ASSERT_TRUE(session.send_key(window, "ctrl+shift+c"));
    std::string copied;
    ASSERT_TRUE(wait_until(
        [&] {
            // Cleared each try so a failed xclip read leaves no old text behind.
            copied.clear();
            return session.run({"xclip", "-selection", "clipboard", "-o"}, &copied) &&
                   copied.find("needle") != std::string::npos;
        },
        10000, 200))
        << "clipboard: " << copied;
    EXPECT_EQ(copied, "Printing long captures\n\nThe quick brown fox\n\nfinds the hidden needle today");
    ASSERT_TRUE(session.send_key(window, "ctrl+q"));
    EXPECT_EQ(session.wait_exit(), 0) << session.app_output();
}

}  // namespace
