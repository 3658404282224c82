// The real tolvane binary under a private Xvfb server, edited from the
// keyboard as a user would: Delete takes the image under the pointer out and
// Ctrl+Z brings it back, Alt+Up moves one, and Ctrl+E and Ctrl+P reach the
// save dialog and the print viewer (stand-ins on the search path).
#include <SDL3_image/SDL_image.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "banded_image.h"
#include "command_line.h"
#include "xvfb_session.h"

namespace fs = std::filesystem;

namespace {

// How often a wait looks again.
constexpr int kPollMs = 50;

constexpr Colour kRed{200, 40, 40};
constexpr Colour kBlue{40, 60, 200};
// In the page strip of the 1440-pixel window: the first image's top, and the
// second image below it (two 800 × 400 images share the first page).
constexpr int kStripX = 1080;
constexpr int kFirstY = 100;
constexpr int kSecondY = 520;

class EndToEndEdit : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::path(TOLVANE_TEST_TMPDIR) / "e2e" / "edit";
        fs::remove_all(dir);
        fs::create_directories(dir / "bin");
        fs::create_directories(dir / "xdg");
        fs::create_directories(dir / "shots");
        red = (dir / "Trip to Rome 1.png").string();
        blue = (dir / "Trip to Rome 2.png").string();
        ASSERT_TRUE(write_banded_png(red, 800, 400, kRed)) << SDL_GetError();
        ASSERT_TRUE(write_banded_png(blue, 800, 400, kBlue)) << SDL_GetError();
        write_tool("zenity", "printf '%s\\n' " + quoted((dir / "saved.pdf").string()));
        write_tool("xdg-open", "cp \"$1\" " + quoted((dir / "printed.pdf").string()));
        ASSERT_TRUE(session.start()) << "Xvfb did not start";
        ASSERT_TRUE(
            session.launch(TOLVANE_BINARY, {red, blue},
                           private_app_environment(dir.string(), (dir / "bin").string() + ":/usr/bin:/bin")));
        window = session.wait_for_window("Tolvane");
        ASSERT_FALSE(window.empty()) << session.app_output();
    }

    void write_tool(const std::string &name, const std::string &body) {
        ASSERT_TRUE(write_script((dir / "bin" / name).string(), body));
    }

    // The colour at (x, y) of a fresh screenshot, kept as `name`.png for a person to look at.
    Colour colour_at(int x, int y, const std::string &name = "last") {
        const std::string png = (dir / "shots" / (name + ".png")).string();
        Colour colour{0, 0, 0};
        if (!session.screenshot(window, png)) return colour;
        SDL_Surface *shot = IMG_Load(png.c_str());
        if (shot == nullptr) return colour;
        uint8_t a = 0;
        SDL_ReadSurfacePixel(shot, x, y, &colour.r, &colour.g, &colour.b, &a);
        SDL_DestroySurface(shot);
        return colour;
    }

    bool shows(int y, Colour expected, const std::string &name) {
        return wait_until(
            [&] {
                const Colour c = colour_at(kStripX, y, name);
                return c.r == expected.r && c.g == expected.g && c.b == expected.b;
            },
            20000, kPollMs);
    }

    void point_at(int y) {
        ASSERT_TRUE(session.run(
            {"xdotool", "mousemove", "--window", window, std::to_string(kStripX), std::to_string(y)}));
    }

    fs::path dir;
    std::string red, blue;
    XvfbSession session;
    std::string window;
};

TEST_F(EndToEndEdit, DeleteUndoAltUpAndTheExportAndPrintShortcuts) {
    ASSERT_TRUE(shows(kFirstY, kRed, "1-imported")) << "the red image first: " << session.app_output();
    ASSERT_TRUE(shows(kSecondY, kBlue, "1-imported")) << "the blue image below it";

    point_at(kFirstY);
    ASSERT_TRUE(session.send_key(window, "Delete"));
    EXPECT_TRUE(shows(kFirstY, kBlue, "2-deleted")) << "Delete takes the red image out";
    ASSERT_TRUE(session.send_key(window, "ctrl+z"));
    EXPECT_TRUE(shows(kFirstY, kRed, "3-undone")) << "Ctrl+Z brings it back in its place";
    EXPECT_TRUE(shows(kSecondY, kBlue, "3-undone"));

    point_at(kSecondY);
    ASSERT_TRUE(session.send_key(window, "alt+Up"));
    EXPECT_TRUE(shows(kFirstY, kBlue, "4-moved-up")) << "Alt+Up moves the blue image first";
    EXPECT_TRUE(shows(kSecondY, kRed, "4-moved-up"));

    ASSERT_TRUE(session.send_key(window, "ctrl+e"));
    ASSERT_TRUE(wait_until([&] { return fs::exists(dir / "saved.pdf"); }, 30000, kPollMs))
        << "Ctrl+E reached the save dialog and wrote its answer: " << session.app_output();
    const CommandResult info = run("pdfinfo " + quoted((dir / "saved.pdf").string()));
    EXPECT_NE(info.output.find("Trip to Rome\n"), std::string::npos) << info.output;

    ASSERT_TRUE(session.send_key(window, "ctrl+p"));
    EXPECT_TRUE(wait_until([&] { return fs::exists(dir / "printed.pdf"); }, 30000, kPollMs))
        << "Ctrl+P handed the print file to the viewer: " << session.app_output();
    colour_at(0, 0, "5-after-print");

    ASSERT_TRUE(session.send_key(window, "ctrl+q"));
    EXPECT_EQ(session.wait_exit(), 0);
}

}  // namespace
