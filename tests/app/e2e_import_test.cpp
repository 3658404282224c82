// The real tolvane binary under a private Xvfb server, started with two
// images on its command line: it must show them in its preview and quit
// cleanly on Ctrl+Q.
#include <SDL3_image/SDL_image.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "banded_image.h"
#include "xvfb_session.h"

namespace {

// Colours the interface itself never draws, so finding them means the images are on screen.
constexpr Colour kTeal{20, 160, 140};
constexpr Colour kPurple{140, 40, 170};

bool near(uint8_t a, uint8_t b) {
    return (a > b ? a - b : b - a) <= 8;
}

size_t count_pixels_like(SDL_Surface *shot, Colour colour) {
    size_t count = 0;
    for (int y = 0; y < shot->h; ++y) {
        for (int x = 0; x < shot->w; ++x) {
            uint8_t r, g, b, a;
            if (SDL_ReadSurfacePixel(shot, x, y, &r, &g, &b, &a) && near(r, colour.r) && near(g, colour.g) &&
                near(b, colour.b))
                ++count;
        }
    }
    return count;
}

struct ColourCounts {
    size_t teal = 0, purple = 0;
};

ColourCounts count_image_colours(const std::string &png) {
    ColourCounts counts;
    SDL_Surface *shot = IMG_Load(png.c_str());
    if (shot == nullptr) return counts;
    counts.teal = count_pixels_like(shot, kTeal);
    counts.purple = count_pixels_like(shot, kPurple);
    SDL_DestroySurface(shot);
    return counts;
}

TEST(EndToEndImport, CommandLineImagesAppearInThePreviewAndCtrlQQuits) {
    const std::filesystem::path dir = std::filesystem::path(TOLVANE_TEST_TMPDIR) / "e2e" / "import";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "xdg");
    const std::string first = (dir / "first.png").string(), second = (dir / "second.png").string();
    // 625 + 16 + 500 layout rows: both images share the first page, so both are on screen.
    ASSERT_TRUE(write_banded_png(first, 800, 500, kTeal)) << SDL_GetError();
    ASSERT_TRUE(write_banded_png(second, 800, 400, kPurple)) << SDL_GetError();

    XvfbSession session;
    ASSERT_TRUE(session.start()) << "Xvfb did not start";
    ASSERT_TRUE(session.launch(TOLVANE_BINARY, {first, second},
                               {"XDG_DATA_HOME=" + (dir / "xdg").string(), "TOLVANE_LANG=en"}));
    const std::string window = session.wait_for_window("Tolvane");
    ASSERT_FALSE(window.empty()) << "no window named Tolvane appeared: " << session.app_output();

    // The import runs in the background; give it a moment, then look until both images are shown.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const std::string shot = (dir / "window.png").string();
    ColourCounts counts;
    for (int attempt = 0; attempt < 20; ++attempt) {
        ASSERT_TRUE(session.screenshot(window, shot));
        counts = count_image_colours(shot);
        if (counts.teal > 1000 && counts.purple > 1000) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    EXPECT_GT(counts.teal, 1000u) << "the first image is not in the preview; see " << shot;
    EXPECT_GT(counts.purple, 1000u) << "the second image is not in the preview; see " << shot;

    ASSERT_TRUE(session.send_key(window, "ctrl+q"));
    EXPECT_EQ(session.wait_exit(), 0);
}

}  // namespace
