// The real tolvane binary under a private Xvfb server, left to wait for
// events between frames: what changes on screen must still appear without
// any further input, a tooltip after a hover and a whole frame after a resize.
#include <SDL3_image/SDL_image.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "xvfb_session.h"

namespace {

struct Colour {
    uint8_t r, g, b;
    bool operator==(const Colour &) const = default;
};

constexpr Colour kBackdrop{150, 150, 150};
constexpr Colour kTooltipFill{255, 248, 240};
constexpr Colour kStatusFill{247, 247, 247};

bool write_striped_png(const std::string &path, int width, int height) {
    SDL_Surface *surface = SDL_CreateSurface(width, height, SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr) return false;
    for (int y = 0; y < height; ++y) {
        const SDL_Rect row{0, y, width, 1};
        const Uint8 level = y % 24 < 14 ? 30 : 255;
        SDL_FillSurfaceRect(surface, &row, SDL_MapSurfaceRGB(surface, level, level, level));
    }
    const bool saved = IMG_SavePNG(surface, path.c_str());
    SDL_DestroySurface(surface);
    return saved;
}

// A screenshot of the window, read back.
struct Shot {
    int width = 0, height = 0;
    Colour at_probe{};
};

Shot shoot(XvfbSession &session, const std::string &window, const std::string &png, int x, int y) {
    Shot shot;
    if (!session.screenshot(window, png)) return shot;
    SDL_Surface *image = IMG_Load(png.c_str());
    if (image == nullptr) return shot;
    shot.width = image->w;
    shot.height = image->h;
    uint8_t a = 0;
    SDL_ReadSurfacePixel(image, x, y, &shot.at_probe.r, &shot.at_probe.g, &shot.at_probe.b, &a);
    SDL_DestroySurface(image);
    return shot;
}

// Looks again and again, without touching the application, until `seen` holds or ten seconds pass.
bool appears(const std::function<bool()> &seen) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (seen()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

TEST(EndToEndRedraw, AHoverAndAResizeAreDrawnWithoutFurtherInput) {
    const std::filesystem::path dir = std::filesystem::path(TOLVANE_TEST_TMPDIR) / "e2e" / "redraw";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "xdg");
    const std::string capture = (dir / "capture.png").string();
    ASSERT_TRUE(write_striped_png(capture, 800, 3000)) << SDL_GetError();

    XvfbSession session;
    ASSERT_TRUE(session.start()) << "Xvfb did not start";
    ASSERT_TRUE(session.launch(TOLVANE_BINARY, {capture},
                               {"XDG_DATA_HOME=" + (dir / "xdg").string(), "TOLVANE_LANG=en"}));
    const std::string window = session.wait_for_window("Tolvane");
    ASSERT_FALSE(window.empty()) << "no window named Tolvane appeared: " << session.app_output();
    const std::string png = (dir / "window.png").string();

    // The sheets pane's backdrop replaces the import screen once the capture is in.
    ASSERT_TRUE(appears([&] { return shoot(session, window, png, 5, 100).at_probe == kBackdrop; }))
        << "the preview never appeared; see " << png;

    // Zoom in spans x 478 to 512 of the toolbar; its tooltip hangs below it, centred on 495.
    ASSERT_TRUE(session.run({"xdotool", "mousemove", "--window", window, "495", "29"}));
    EXPECT_TRUE(appears([&] { return shoot(session, window, png, 495, 55).at_probe == kTooltipFill; }))
        << "no tooltip after hovering Zoom in; see " << png;

    // The status bar's last row runs along the bottom of the new size, right to its last pixel.
    ASSERT_TRUE(session.run({"xdotool", "windowsize", window, "1000", "700"}));
    EXPECT_TRUE(appears([&] {
        const Shot shot = shoot(session, window, png, 999, 699);
        return shot.width == 1000 && shot.height == 700 && shot.at_probe == kStatusFill;
    })) << "the resized window was not drawn again; see "
        << png;

    ASSERT_TRUE(session.send_key(window, "ctrl+q"));
    EXPECT_EQ(session.wait_exit(), 0);
}

}  // namespace
