// The real tolvane binary under a private Xvfb server exporting a long
// capture: the Export button, the save dialog answered by a stand-in zenity
// (SDL's file dialog on Linux runs the first zenity on the search path), the
// progress line while it writes, the finished PDF as real readers see it,
// Escape in the middle of an export, which must leave an existing file
// exactly as it was, and a system with no file chooser at all.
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
constexpr int kPollMs = 5;

// The middle of the toolbar's Export button.
constexpr int kExportX = 175;
constexpr int kExportY = 29;
// The progress line along the window's bottom edge.
constexpr Colour kProgressLine{0, 122, 255};

bool temporary_file_exists(const fs::path &dir) {
    for (const auto &entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().starts_with(".tolvane-")) return true;
    return false;
}

bool bottom_row_shows_progress(const std::string &png) {
    SDL_Surface *shot = IMG_Load(png.c_str());
    if (shot == nullptr) return false;
    uint8_t r = 0, g = 0, b = 0, a = 0;
    const bool found = SDL_ReadSurfacePixel(shot, 2, shot->h - 2, &r, &g, &b, &a) && r == kProgressLine.r &&
                       g == kProgressLine.g && b == kProgressLine.b;
    SDL_DestroySurface(shot);
    return found;
}

class EndToEndExport : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::path(TOLVANE_TEST_TMPDIR) / "e2e" / "export" /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        fs::create_directories(dir / "bin");
        fs::create_directories(dir / "xdg");
        fs::create_directories(dir / "out");
        capture = (dir / "capture.png").string();
        // About 40 one-column sheets: long enough to press Escape in the middle.
        ASSERT_TRUE(write_banded_png(capture, 1000, 60000, {30, 90, 160})) << SDL_GetError();
        ASSERT_TRUE(session.start()) << "Xvfb did not start";
    }

    // Starts the application; the search path holds only the test's own tools, and no desktop portal is
    // reachable.
    void launch() {
        ASSERT_TRUE(session.launch(TOLVANE_BINARY, {capture},
                                   private_app_environment(dir.string(), (dir / "bin").string())));
        window = session.wait_for_window("Tolvane");
        ASSERT_FALSE(window.empty()) << session.app_output();
    }

    // The save dialog: a zenity that answers with the given path, as a user picking it would.
    void answer_save_dialog_with(const fs::path &chosen) {
        ASSERT_TRUE(
            write_script((dir / "bin" / "zenity").string(), "printf '%s\\n' " + quoted(chosen.string())));
    }

    // Clicks Export until an export starts writing into `folder`: the button does nothing while the import
    // still runs.
    bool start_export(const fs::path &folder) {
        return wait_until(
            [&] {
                session.run({"xdotool", "mousemove", "--window", window, std::to_string(kExportX),
                             std::to_string(kExportY), "click", "1"});
                return wait_until([&] { return temporary_file_exists(folder); }, 1000, kPollMs);
            },
            90000, kPollMs);
    }

    fs::path dir;
    std::string capture;
    XvfbSession session;
    std::string window;
};

TEST_F(EndToEndExport, ExportWritesAPdfThatRealReadersAcceptAndEscapeCancelsOne) {
    const fs::path destination = dir / "out" / "capture.pdf";
    answer_save_dialog_with(destination);
    launch();

    // A finished export, progress line and all.
    ASSERT_TRUE(start_export(dir / "out")) << "the export never started: " << session.app_output();
    bool progress_seen = false;
    const std::string shot = (dir / "during.png").string();
    while (temporary_file_exists(dir / "out") && !progress_seen)
        progress_seen = session.screenshot(window, shot) && bottom_row_shows_progress(shot);
    EXPECT_TRUE(progress_seen) << "no progress line while exporting; see " << shot;
    ASSERT_TRUE(wait_until([&] { return fs::exists(destination) && !temporary_file_exists(dir / "out"); },
                           60000, kPollMs));
    const CommandResult check = run("qpdf --check " + quoted(destination.string()));
    EXPECT_EQ(check.exit_status, 0) << check.output;
    const CommandResult info = run("pdfinfo " + quoted(destination.string()));
    EXPECT_EQ(info.exit_status, 0) << info.output;
    const size_t pages_at = info.output.find("Pages:");
    ASSERT_NE(pages_at, std::string::npos) << info.output;
    EXPECT_GT(std::stoi(info.output.substr(pages_at + 6)), 40) << "one sheet per A4 page of the capture";
    struct stat written {};
    ASSERT_EQ(stat(destination.c_str(), &written), 0);
    const mode_t umask_bits = umask(0);
    umask(umask_bits);
    EXPECT_EQ(written.st_mode & 0777, 0666u & ~umask_bits) << "a new PDF gets the usual permissions";

    // Escape in the middle of a second export over the first.
    const std::string before = read_file(destination.string());
    ASSERT_TRUE(start_export(dir / "out"));
    ASSERT_TRUE(session.send_key(window, "Escape"));
    ASSERT_TRUE(wait_until([&] { return !temporary_file_exists(dir / "out"); }, 30000, kPollMs))
        << "the temporary file stayed behind";
    EXPECT_EQ(read_file(destination.string()), before) << "the canceled export changed the file";
    EXPECT_EQ(session.wait_exit(1000), -1) << "Escape during an export cancels it and does not quit";

    ASSERT_TRUE(session.send_key(window, "ctrl+q"));
    EXPECT_EQ(session.wait_exit(), 0);
}

TEST_F(EndToEndExport, WithoutAFileChooserExportWritesBesideTheImage) {
    launch();
    ASSERT_TRUE(start_export(dir)) << "no export started: " << session.app_output();
    ASSERT_TRUE(wait_until([&] { return !temporary_file_exists(dir); }, 90000, kPollMs));
    std::vector<fs::path> written;
    for (const auto &entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".pdf") written.push_back(entry.path());
    ASSERT_EQ(written.size(), 1u) << "one PDF beside the capture";
    EXPECT_EQ(written[0].filename().string().rfind("capture", 0), 0u)
        << written[0] << " is not the suggested name";
    const CommandResult check = run("qpdf --check " + quoted(written[0].string()));
    EXPECT_EQ(check.exit_status, 0) << check.output;

    ASSERT_TRUE(session.send_key(window, "ctrl+q"));
    EXPECT_EQ(session.wait_exit(), 0);
}

}  // namespace
