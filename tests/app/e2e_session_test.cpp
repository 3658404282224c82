// The real tolvane binary under a private Xvfb server, closed and started
// again as a user would: the document comes back as it was left, with its
// page break and its layout; an image whose file changed or went away in
// between is named and left out; and Escape never closes a window that holds
// images, during an import only canceling it.
#include <SDL3_image/SDL_image.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "banded_image.h"
#include "command_line.h"
#include "screen_text.h"
#include "xvfb_session.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPollMs = 50;
constexpr int kToolbarHeight = 58;
constexpr int kStatusBarHeight = 22;
constexpr Colour kRed{200, 40, 40};
constexpr Colour kBlue{40, 60, 200};
constexpr Colour kGreen{40, 160, 60};
// In the page strip of the 1440-pixel window: a point in the first image
// near its top, and a column left of the handles' grip.
constexpr int kStripX = 1080;
constexpr int kFirstY = 100;
constexpr int kHandleX = 1040;
constexpr SDL_Color kHandleIdle{132, 132, 132, 255};
// The middle of the toolbar's Clear and Layout buttons.
constexpr int kClearX = 125;
constexpr int kLayoutX = 265;
constexpr int kButtonY = 29;

struct surface_closer {
    void operator()(SDL_Surface *surface) const { SDL_DestroySurface(surface); }
};
using Surface = std::unique_ptr<SDL_Surface, surface_closer>;

Surface load_rgba(const std::string &png) {
    Surface loaded(IMG_Load(png.c_str()));
    if (loaded == nullptr) return nullptr;
    return Surface(SDL_ConvertSurface(loaded.get(), SDL_PIXELFORMAT_RGBA32));
}

bool same_colour(const SDL_Surface *shot, int x, int y, Colour wanted) {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    return SDL_ReadSurfacePixel(const_cast<SDL_Surface *>(shot), x, y, &r, &g, &b, &a) && r == wanted.r &&
           g == wanted.g && b == wanted.b;
}

// Pixels that differ between two shots of the same size in rows [top, bottom); -1 when the sizes differ.
long differing_pixels(const SDL_Surface *a, const SDL_Surface *b, int top, int bottom) {
    if (a->w != b->w || a->h != b->h) return -1;
    long count = 0;
    for (int y = top; y < bottom; ++y) {
        const auto *row_a = static_cast<const uint32_t *>(a->pixels) + size_t(y) * size_t(a->pitch) / 4;
        const auto *row_b = static_cast<const uint32_t *>(b->pixels) + size_t(y) * size_t(b->pitch) / 4;
        for (int x = 0; x < a->w; ++x)
            count += row_a[x] != row_b[x] ? 1 : 0;
    }
    return count;
}

std::string read_text(const fs::path &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// How many lines of the session file start with `keyword` and a space.
size_t lines_starting(const std::string &text, const std::string &keyword) {
    std::istringstream lines(text);
    size_t count = 0;
    for (std::string line; std::getline(lines, line);)
        count += line.rfind(keyword + " ", 0) == 0 ? 1 : 0;
    return count;
}

class EndToEndSession : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::path(TOLVANE_TEST_TMPDIR) / "e2e" / "session" /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        fs::create_directories(dir / "bin");
        fs::create_directories(dir / "shots");
        ASSERT_TRUE(session.start()) << "Xvfb did not start";
    }

    void launch(const std::vector<std::string> &images) {
        ASSERT_TRUE(session.launch(TOLVANE_BINARY, images,
                                   private_app_environment(dir.string(), (dir / "bin").string())));
        window = session.wait_for_window("Tolvane");
        ASSERT_FALSE(window.empty()) << session.app_output();
    }

    void quit() {
        ASSERT_TRUE(session.send_key(window, "ctrl+q"));
        ASSERT_EQ(session.wait_exit(), 0) << session.app_output();
    }

    fs::path session_file() const { return dir / "xdg" / "Tolvane" / "Tolvane" / "session.txt"; }

    // A fresh screenshot, kept as shots/`name`.png for a person to look at.
    Surface shot(const std::string &name) {
        const std::string png = (dir / "shots" / (name + ".png")).string();
        if (!session.screenshot(window, png)) return nullptr;
        return load_rgba(png);
    }

    bool shows(int x, int y, Colour colour, const std::string &name) {
        return wait_until(
            [&] {
                const Surface s = shot(name);
                return s != nullptr && same_colour(s.get(), x, y, colour);
            },
            30000, kPollMs);
    }

    void point_at(int x, int y) {
        ASSERT_TRUE(
            session.run({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y)}));
    }

    // The top of the first page break's handle in the page strip; -1 when none shows.
    int first_handle_top(const std::string &name) {
        const Surface s = shot(name);
        if (s == nullptr) return -1;
        for (int y = kToolbarHeight; y < s->h - kStatusBarHeight; ++y)
            if (same_colour(s.get(), kHandleX, y, {kHandleIdle.r, kHandleIdle.g, kHandleIdle.b})) return y;
        return -1;
    }

    // Drags the handle at `from_y` up by `distance` pixels, in steps as a hand would.
    void drag_handle(int from_y, int distance) {
        const std::string x = std::to_string(kHandleX);
        ASSERT_TRUE(session.run({"xdotool", "mousemove", "--window", window, x, std::to_string(from_y)}));
        ASSERT_TRUE(session.run({"xdotool", "mousedown", "1"}));
        for (int step = 1; step <= 4; ++step)
            ASSERT_TRUE(session.run({"xdotool", "mousemove", "--window", window, x,
                                     std::to_string(from_y - distance * step / 4)}));
        ASSERT_TRUE(session.run({"xdotool", "mouseup", "1"}));
    }

    std::string status_line(const std::string &name) {
        const std::string png = (dir / "shots" / (name + ".png")).string();
        int x = 0, y = 0, width = 0, height = 0;
        if (!session.window_geometry(window, &x, &y, &width, &height) || !session.screenshot(window, png))
            return {};
        return recognized_text(png, 0, height - kStatusBarHeight, width, kStatusBarHeight);
    }

    fs::path dir;
    XvfbSession session;
    std::string window;
};

TEST_F(EndToEndSession, TwoImagesQuitWithCtrlQComeBackWithTheirBreakAndLayout) {
    const std::string red = (dir / "long red.png").string(), blue = (dir / "blue.png").string();
    // Tall enough for page breaks in the first image.
    ASSERT_TRUE(write_banded_png(red, 800, 3000, kRed)) << SDL_GetError();
    ASSERT_TRUE(write_banded_png(blue, 800, 400, kBlue)) << SDL_GetError();
    launch({red, blue});
    ASSERT_TRUE(shows(kStripX, kFirstY, kRed, "1-imported")) << session.app_output();

    // Two columns a sheet, and the first page break dragged up into the red image.
    point_at(kLayoutX, kButtonY);
    ASSERT_TRUE(session.run({"xdotool", "click", "1"}));
    int handle = -1;
    ASSERT_TRUE(wait_until([&] { return (handle = first_handle_top("2-handle")) > 0; }, 20000, kPollMs))
        << "no page break shows in the page strip";
    drag_handle(handle + 2, 120);
    ASSERT_TRUE(
        wait_until([&] { return lines_starting(read_text(session_file()), "break") == 1; }, 20000, kPollMs))
        << "the moved break was not saved: " << read_text(session_file());
    point_at(5, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const Surface before = shot("3-before-quit");
    ASSERT_NE(before, nullptr);
    quit();
    const std::string saved = read_text(session_file());
    EXPECT_EQ(lines_starting(saved, "image"), 2u) << saved;
    EXPECT_NE(read_text(dir / "xdg" / "Tolvane" / "Tolvane" / "settings.ini").find("columns=2\n"),
              std::string::npos);

    // Started again with nothing on its command line.
    launch({});
    ASSERT_TRUE(shows(kStripX, kFirstY, kRed, "4-restored")) << session.app_output();
    point_at(5, 5);
    Surface after;
    // Both panes, compared whole: the same images, break, columns and scroll.
    EXPECT_TRUE(wait_until(
        [&] {
            after = shot("5-restored");
            return after != nullptr && differing_pixels(before.get(), after.get(), kToolbarHeight,
                                                        before->h - kStatusBarHeight) == 0;
        },
        20000, 200))
        << differing_pixels(before.get(), after.get(), kToolbarHeight, before->h - kStatusBarHeight)
        << " pixels differ between shots/3-before-quit.png and shots/5-restored.png";
    const std::string status = status_line("6-status");
    EXPECT_NE(status.find("restored"), std::string::npos) << "the status line says \"" << status << "\"";
    EXPECT_EQ(read_text(session_file()), saved) << "the restored document is saved as it was";

    // Clear empties the saved session, and the next start finds nothing.
    point_at(kClearX, kButtonY);
    ASSERT_TRUE(session.run({"xdotool", "click", "1"}));
    EXPECT_TRUE(
        wait_until([&] { return lines_starting(read_text(session_file()), "image") == 0; }, 20000, kPollMs))
        << read_text(session_file());
    quit();
    EXPECT_EQ(lines_starting(read_text(session_file()), "image"), 0u);
}

TEST_F(EndToEndSession, AnImageChangedOrGoneSinceIsNamedAndLeftOut) {
    const std::string kept = (dir / "kept.png").string(), changed = (dir / "changed.png").string(),
                      gone = (dir / "gone.png").string();
    ASSERT_TRUE(write_banded_png(kept, 800, 400, kRed)) << SDL_GetError();
    ASSERT_TRUE(write_banded_png(changed, 800, 400, kBlue)) << SDL_GetError();
    ASSERT_TRUE(write_banded_png(gone, 800, 400, kGreen)) << SDL_GetError();
    launch({kept, changed, gone});
    ASSERT_TRUE(
        wait_until([&] { return lines_starting(read_text(session_file()), "image") == 3; }, 30000, kPollMs))
        << "the import was not saved: " << session.app_output();
    quit();

    // Other pixels under the same name and size, and one file removed.
    ASSERT_TRUE(write_banded_png(changed, 800, 400, kGreen)) << SDL_GetError();
    fs::remove(gone);
    launch({});
    ASSERT_TRUE(shows(kStripX, kFirstY, kRed, "1-restored")) << session.app_output();
    std::string status;
    EXPECT_TRUE(wait_until(
        [&] {
            status = status_line("2-status");
            return status.find("changed.png") != std::string::npos;
        },
        20000, 200))
        << "the changed image is not named: \"" << status << "\"";
    EXPECT_NE(status.find("changed since"), std::string::npos) << status;
    quit();
    const std::string saved = read_text(session_file());
    EXPECT_EQ(lines_starting(saved, "image"), 1u) << saved;
    EXPECT_NE(saved.find("/kept.png\n"), std::string::npos) << saved;
}

TEST_F(EndToEndSession, EscapeKeepsAWindowWithImagesAndOnlyCancelsAnImport) {
    const std::string red = (dir / "red.png").string();
    ASSERT_TRUE(write_banded_png(red, 800, 400, kRed)) << SDL_GetError();
    launch({red});
    ASSERT_TRUE(shows(kStripX, kFirstY, kRed, "1-imported")) << session.app_output();
    ASSERT_TRUE(session.send_key(window, "Escape"));
    EXPECT_EQ(session.wait_exit(1500), -1) << "Escape closed a window that holds an image";
    EXPECT_TRUE(shows(kStripX, kFirstY, kRed, "2-after-escape"));
    quit();

    // Enough large images that the import still runs when Escape arrives.
    const fs::path large = dir / "large-0.png";
    ASSERT_TRUE(write_banded_png(large.string(), 1200, 6000, kBlue)) << SDL_GetError();
    std::vector<std::string> batch = {large.string()};
    for (int i = 1; i < 40; ++i) {
        const fs::path copy = dir / ("large-" + std::to_string(i) + ".png");
        fs::copy_file(large, copy);
        batch.push_back(copy.string());
    }
    fs::remove(session_file());
    launch(batch);
    ASSERT_TRUE(session.send_key(window, "Escape"));
    EXPECT_EQ(session.wait_exit(2000), -1) << "Escape during an import closed the window";
    std::string status;
    EXPECT_TRUE(wait_until(
        [&] {
            status = status_line("3-canceled");
            return status.find("canceled") != std::string::npos;
        },
        20000, 200))
        << "the status line says \"" << status << "\"";
    quit();
    const size_t kept = lines_starting(read_text(session_file()), "image");
    EXPECT_LT(kept, batch.size()) << "the import ran to its end";
}

}  // namespace
