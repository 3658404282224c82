// The real tolvane binary on high-density screens: under Xvfb with the X
// resource Xft.dpi set, and as a native Wayland client of a headless Weston
// whose output is scaled. At scale s the window and everything in it must be
// s times its 1x size in device pixels.
#include <SDL3_image/SDL_image.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "wayland_session.h"
#include "xvfb_session.h"

namespace {

constexpr int kToolbarFill[3] = {218, 218, 218};
// The toolbar's fill runs from its top edge to its bottom border line at 1x.
constexpr int kToolbarFillHeight = 57;

bool is_toolbar_fill(SDL_Surface *image, int x, int y) {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    SDL_ReadSurfacePixel(image, x, y, &r, &g, &b, &a);
    return r == kToolbarFill[0] && g == kToolbarFill[1] && b == kToolbarFill[2];
}

// The longest unbroken vertical run of toolbar fill in column `x`.
int fill_run_in_column(SDL_Surface *image, int x) {
    int longest = 0, run = 0;
    for (int y = 0; y < image->h; ++y) {
        run = is_toolbar_fill(image, x, y) ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// The longest unbroken vertical run of toolbar fill anywhere in the image: the
// toolbar's height wherever the window was placed.
int tallest_fill_run(SDL_Surface *image) {
    int longest = 0;
    for (int x = 0; x < image->w; x += 2)
        longest = std::max(longest, fill_run_in_column(image, x));
    return longest;
}

std::filesystem::path fresh_dir(const std::string &name) {
    const std::filesystem::path dir = std::filesystem::path(TOLVANE_TEST_TMPDIR) / "e2e" / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "xdg");
    return dir;
}

struct X11Density {
    int dpi;
    float scale;
};

class X11DisplayScale : public ::testing::TestWithParam<X11Density> {};

INSTANTIATE_TEST_SUITE_P(AtXftDpi, X11DisplayScale,
                         ::testing::Values(X11Density{96, 1.0f}, X11Density{144, 1.5f},
                                           X11Density{192, 2.0f}),
                         [](const ::testing::TestParamInfo<X11Density> &info) {
                             return std::to_string(info.param.dpi) + "dpi";
                         });

TEST_P(X11DisplayScale, WindowAndToolbarAreScaledInDevicePixels) {
    const X11Density density = GetParam();
    const std::filesystem::path dir = fresh_dir("display-scale-x11-" + std::to_string(density.dpi));
    const std::string resources = (dir / "resources").string();
    std::ofstream(resources) << "Xft.dpi: " << density.dpi << "\n";

    XvfbSession session;
    ASSERT_TRUE(session.start(3000, 1900)) << "Xvfb did not start";
    ASSERT_TRUE(session.run({"xrdb", "-nocpp", "-merge", resources})) << "xrdb could not set Xft.dpi";
    ASSERT_TRUE(session.launch(TOLVANE_BINARY, {}, {"XDG_DATA_HOME=" + (dir / "xdg").string()}));
    const std::string window = session.wait_for_window("Tolvane");
    ASSERT_FALSE(window.empty()) << "no window named Tolvane appeared: " << session.app_output();

    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(session.window_geometry(window, &x, &y, &width, &height));
    EXPECT_EQ(width, std::lround(1440 * density.scale)) << "default width at " << density.dpi << " dpi";
    EXPECT_EQ(height, std::lround(900 * density.scale)) << "default height at " << density.dpi << " dpi";

    // The window is mapped before its first frame at the scaled size is drawn.
    const std::string png = (dir / "window.png").string();
    const int expected = static_cast<int>(std::lround(kToolbarFillHeight * density.scale));
    int band = 0;
    for (int attempt = 0; attempt < 50 && std::abs(band - expected) > 1; ++attempt) {
        SDL_Delay(200);
        if (!session.screenshot(window, png)) continue;
        SDL_Surface *image = IMG_Load(png.c_str());
        if (image == nullptr) continue;
        // Left of the first separator the band holds nothing but its fill.
        band = fill_run_in_column(image, 4);
        SDL_DestroySurface(image);
    }
    EXPECT_NEAR(band, kToolbarFillHeight * density.scale, 1.0)
        << "the toolbar's fill is " << band << " pixels tall at " << density.dpi << " dpi";
    EXPECT_EQ(session.send_key(window, "Escape"), true);
    EXPECT_EQ(session.wait_exit(), 0) << session.app_output();
}

// A 1600 x 1000 screen at 2x holds 800 x 500 units: less than the default
// window, whose remembered size would otherwise put the status bar, where all
// feedback appears, below the screen's edge.
TEST(X11DisplayScale, At192DpiOnA1600By1000ScreenTheWholeWindowIsOnTheScreen) {
    const std::filesystem::path dir = fresh_dir("display-scale-x11-fits");
    const std::string resources = (dir / "resources").string();
    std::ofstream(resources) << "Xft.dpi: 192\n";

    XvfbSession session;
    ASSERT_TRUE(session.start(1600, 1000)) << "Xvfb did not start";
    ASSERT_TRUE(session.run({"xrdb", "-nocpp", "-merge", resources})) << "xrdb could not set Xft.dpi";
    ASSERT_TRUE(session.launch(TOLVANE_BINARY, {}, {"XDG_DATA_HOME=" + (dir / "xdg").string()}));
    const std::string window = session.wait_for_window("Tolvane");
    ASSERT_FALSE(window.empty()) << "no window named Tolvane appeared: " << session.app_output();

    // The window may be placed after it is mapped; its final geometry is what counts.
    int x = 0, y = 0, width = 0, height = 0;
    const auto on_screen = [&] {
        return session.window_geometry(window, &x, &y, &width, &height) && x >= 0 && y >= 0 &&
               x + width <= 1600 && y + height <= 1000;
    };
    EXPECT_TRUE(wait_until(on_screen, 5000))
        << "window at " << x << ", " << y << ", " << width << " x " << height << " on a 1600 x 1000 screen";
    EXPECT_GT(width, 1000) << "the window still takes most of the screen";

    // The status bar's fill runs along the window's last rows, on the screen.
    const std::string png = (dir / "window.png").string();
    int status_rows = 0;
    for (int attempt = 0; attempt < 50 && status_rows < 8; ++attempt) {
        SDL_Delay(200);
        if (!session.screenshot(window, png)) continue;
        SDL_Surface *image = IMG_Load(png.c_str());
        if (image == nullptr) continue;
        status_rows = 0;
        for (int row = image->h - 1; row >= 0; --row) {
            uint8_t r = 0, g = 0, b = 0, a = 0;
            SDL_ReadSurfacePixel(image, image->w / 2, row, &r, &g, &b, &a);
            if (!(r == 247 && g == 247 && b == 247)) break;
            ++status_rows;
        }
        SDL_DestroySurface(image);
    }
    // At 2x the text line of the status bar is 48 pixels tall; below its text lie 8 rows of the fill.
    EXPECT_GE(status_rows, 8) << "the status bar is not at the bottom of the window; see " << png;
    EXPECT_TRUE(session.send_key(window, "Escape"));
    EXPECT_EQ(session.wait_exit(), 0) << session.app_output();
}

TEST(WaylandDisplayScale, NativeWindowOnAScaledOutputEndsWithExitZeroOnSigterm) {
    if (!WaylandSession::available()) GTEST_SKIP() << "Weston is not installed, or this is a sanitizer build";
    const std::filesystem::path dir = fresh_dir("display-scale-wayland");
    WaylandSession session;
    ASSERT_TRUE(session.start(dir.string(), 1800, 1100, 2)) << "headless Weston did not start";
    ASSERT_TRUE(session.launch(TOLVANE_BINARY, {}, {"XDG_DATA_HOME=" + (dir / "xdg").string()}));
    ASSERT_TRUE(session.wait_for_output("xdg_toplevel"))
        << "no xdg_toplevel was made; the application wrote: " << session.app_output().substr(0, 4000);

    // The first frames take a moment to reach the compositor.
    int band = 0;
    const std::string png = (dir / "output.png").string();
    for (int attempt = 0; attempt < 50 && band < kToolbarFillHeight * 2 - 1; ++attempt) {
        SDL_Delay(200);
        if (!session.screenshot(png)) continue;
        SDL_Surface *image = IMG_Load(png.c_str());
        if (image == nullptr) continue;
        band = tallest_fill_run(image);
        SDL_DestroySurface(image);
    }
    EXPECT_NEAR(band, kToolbarFillHeight * 2, 1.0) << "the toolbar on the 2x output, screenshot " << png;
    EXPECT_EQ(session.terminate(), 0) << session.app_output().substr(0, 4000);
}

}  // namespace
