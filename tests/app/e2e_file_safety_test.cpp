// The real tolvane binary under a private Xvfb server where the user's files
// are at stake: a name that gained ".pdf" and names an existing file is asked
// about in a panel before anything replaces it; an image overwritten after it
// was added stops the export, which writes nothing and names the image; and
// a settings file with a window far larger than the screen still starts a
// window that fits and imports as usual.
#include <SDL3_image/SDL_image.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "banded_image.h"
#include "command_line.h"
#include "screen_text.h"
#include "xvfb_session.h"

namespace fs = std::filesystem;

namespace {

// The middle of the toolbar's Export button.
constexpr int kExportX = 175;
constexpr int kExportY = 29;
constexpr int kScreenWidth = 1600;
constexpr int kScreenHeight = 1000;
// The panel's size and its Replace button, as the panel lays them out.
constexpr int kPanelWidth = 520;
constexpr int kPanelHeight = 196;
constexpr int kReplaceFromRight = 24 + 128;
constexpr int kReplaceFromBottom = 24 + 34;
constexpr SDL_Color kReplaceButton{230, 80, 64, 255};
constexpr int kStatusBarHeight = 28;

bool pixel_is(const std::string &png, int x, int y, SDL_Color wanted) {
    SDL_Surface *shot = IMG_Load(png.c_str());
    if (shot == nullptr) return false;
    uint8_t r = 0, g = 0, b = 0, a = 0;
    const bool same =
        SDL_ReadSurfacePixel(shot, x, y, &r, &g, &b, &a) && r == wanted.r && g == wanted.g && b == wanted.b;
    SDL_DestroySurface(shot);
    return same;
}

class EndToEndFileSafety : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::path(TOLVANE_TEST_TMPDIR) / "e2e" / "file-safety" /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        fs::create_directories(dir / "bin");
        fs::create_directories(dir / "xdg" / "Tolvane" / "Tolvane");
        fs::create_directories(dir / "out");
        capture = (dir / "capture.png").string();
        ASSERT_TRUE(write_banded_png(capture, 1000, 4000, {30, 90, 160})) << SDL_GetError();
        ASSERT_TRUE(session.start(kScreenWidth, kScreenHeight)) << "Xvfb did not start";
    }

    void launch() {
        ASSERT_TRUE(session.launch(TOLVANE_BINARY, {capture},
                                   private_app_environment(dir.string(), (dir / "bin").string())));
        window = session.wait_for_window("Tolvane");
        ASSERT_FALSE(window.empty()) << session.app_output();
    }

    // The save dialog: a zenity that answers with the given path, as a user typing it would.
    void answer_save_dialog_with(const fs::path &chosen) {
        ASSERT_TRUE(
            write_script((dir / "bin" / "zenity").string(), "printf '%s\\n' " + quoted(chosen.string())));
    }

    void click_export() {
        session.run({"xdotool", "mousemove", "--window", window, std::to_string(kExportX),
                     std::to_string(kExportY), "click", "1"});
    }

    // Whether the window shows the panel's Replace button now; the screenshot is kept for a failure.
    bool replace_panel_shows(const std::string &png) {
        int x = 0, y = 0, width = 0, height = 0;
        if (!session.window_geometry(window, &x, &y, &width, &height) || !session.screenshot(window, png))
            return false;
        const int panel_x = (width - kPanelWidth) / 2;
        const int panel_y = (height - kPanelHeight) / 2;
        return pixel_is(png, panel_x + kPanelWidth - kReplaceFromRight + 4,
                        panel_y + kPanelHeight - kReplaceFromBottom + 4, kReplaceButton);
    }

    // Exports to `destination`, clicking Export until the file is there: the
    // button does nothing while the import still runs.
    bool export_to(const fs::path &destination) {
        answer_save_dialog_with(destination);
        return wait_until(
            [&] {
                click_export();
                return wait_until([&] { return fs::exists(destination); }, 1500);
            },
            60000);
    }

    // The words of the status line as the window shows them now.
    std::string status_line(const std::string &png) {
        int x = 0, y = 0, width = 0, height = 0;
        if (!session.window_geometry(window, &x, &y, &width, &height) || !session.screenshot(window, png))
            return {};
        return recognized_text(png, 0, height - kStatusBarHeight, width, kStatusBarHeight);
    }

    // Clicks Export until the panel shows: the button does nothing while the import still runs.
    bool ask_to_export(const std::string &png) {
        return wait_until(
            [&] {
                click_export();
                return wait_until([&] { return replace_panel_shows(png); }, 1500);
            },
            60000);
    }

    fs::path dir;
    std::string capture;
    XvfbSession session;
    std::string window;
};

TEST_F(EndToEndFileSafety, ANameThatGainedPdfAsksBeforeReplacingTheFile) {
    const fs::path report = dir / "out" / "report.pdf";
    std::ofstream(report) << "previous report";
    answer_save_dialog_with(dir / "out" / "report");
    launch();

    const std::string shot = (dir / "asking.png").string();
    ASSERT_TRUE(ask_to_export(shot)) << "no panel asked; see " << shot << "\n" << session.app_output();
    EXPECT_EQ(read_file(report.string()), "previous report") << "replaced before the answer";
    ASSERT_TRUE(session.send_key(window, "Escape"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(read_file(report.string()), "previous report") << "Cancel replaced the file";
    EXPECT_EQ(session.wait_exit(200), -1) << "Escape in the panel answers it and does not quit";

    ASSERT_TRUE(ask_to_export(shot)) << session.app_output();
    ASSERT_TRUE(session.send_key(window, "Return"));
    ASSERT_TRUE(wait_until([&] { return read_file(report.string()).starts_with("%PDF-1.4"); }, 60000))
        << "Replace did not export";
    const CommandResult check = run("qpdf --check " + quoted(report.string()));
    EXPECT_EQ(check.exit_status, 0) << check.output;
    EXPECT_FALSE(fs::exists(dir / "out" / "report")) << "the name without .pdf is never written";

    ASSERT_TRUE(session.send_key(window, "ctrl+q"));
    EXPECT_EQ(session.wait_exit(), 0);
}

TEST_F(EndToEndFileSafety, AnImageOverwrittenSinceItWasAddedStopsTheExportWhichNamesItAndWritesNothing) {
    launch();
    ASSERT_TRUE(export_to(dir / "out" / "before.pdf")) << session.app_output();

    // Other pixels of the same size: the layout would still fit them, and cut their text at the old breaks.
    ASSERT_TRUE(write_banded_png(capture, 1000, 4000, {200, 40, 40})) << SDL_GetError();
    const fs::path after = dir / "out" / "after.pdf";
    answer_save_dialog_with(after);
    click_export();
    const std::string shot = (dir / "changed.png").string();
    std::string status;
    EXPECT_TRUE(wait_until(
        [&] {
            status = status_line(shot);
            return status.find("changed") != std::string::npos;
        },
        30000))
        << "the status line says \"" << status << "\"; see " << shot;
    EXPECT_NE(status.find("capture.png"), std::string::npos) << "the image is not named: " << status;
    EXPECT_FALSE(fs::exists(after)) << "a PDF was written from the changed image";
    size_t files = 0;
    for (const fs::directory_entry &entry : fs::directory_iterator(dir / "out")) {
        EXPECT_EQ(entry.path().filename(), "before.pdf") << "left behind";
        ++files;
    }
    EXPECT_EQ(files, 1u);

    ASSERT_TRUE(session.send_key(window, "ctrl+q"));
    EXPECT_EQ(session.wait_exit(), 0);
}

TEST_F(EndToEndFileSafety, AWindowSizeLargerThanTheScreenStartsAWindowThatFitsAndImports) {
    std::ofstream(dir / "xdg" / "Tolvane" / "Tolvane" / "settings.ini")
        << "width=20000\nheight=20000\nx=-30000\ny=50000\n";
    const fs::path destination = dir / "out" / "capture.pdf";
    answer_save_dialog_with(destination);
    launch();
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(session.window_geometry(window, &x, &y, &width, &height));
    EXPECT_LE(width, kScreenWidth);
    EXPECT_LE(height, kScreenHeight);
    EXPECT_GE(x, 0);
    EXPECT_GE(y, 0);

    // The import finishes and Export works: the window is not stuck.
    ASSERT_TRUE(wait_until(
        [&] {
            click_export();
            return wait_until([&] { return fs::exists(destination); }, 1500);
        },
        60000))
        << session.app_output();
    ASSERT_TRUE(session.send_key(window, "ctrl+q"));
    EXPECT_EQ(session.wait_exit(), 0);
}

}  // namespace
