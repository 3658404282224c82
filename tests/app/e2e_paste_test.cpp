// The real tolvane binary under a private Xvfb server: an image another
// program put on the X clipboard as PNG data comes in with Ctrl+V, and stays
// in the saved session as a file of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "banded_image.h"
#include "command_line.h"
#include "xvfb_session.h"

namespace fs = std::filesystem;

namespace {

std::string read_text(const fs::path &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(EndToEndPaste, PngOnTheClipboardIsImportedWithCtrlV) {
    if (run("command -v xclip").exit_status != 0) GTEST_SKIP() << "xclip is not installed";
    const fs::path dir = fs::path(TOLVANE_TEST_TMPDIR) / "e2e" / "paste";
    fs::remove_all(dir);
    fs::create_directories(dir / "bin");
    const std::string png = (dir / "copied.png").string();
    ASSERT_TRUE(write_banded_png(png, 600, 900, {200, 40, 40}));
    XvfbSession session;
    ASSERT_TRUE(session.start()) << "Xvfb did not start";
    // xclip keeps serving the selection from the background until another
    // program takes it; its output goes nowhere, so nobody waits for it to end.
    ASSERT_TRUE(
        session.run({"sh", "-c", "xclip -selection clipboard -t image/png -i \"$0\" >/dev/null 2>&1", png}));
    ASSERT_TRUE(
        session.launch(TOLVANE_BINARY, {}, private_app_environment(dir.string(), (dir / "bin").string())));
    const std::string window = session.wait_for_window("Tolvane");
    ASSERT_FALSE(window.empty()) << session.app_output();

    ASSERT_TRUE(session.send_key(window, "ctrl+v"));
    const fs::path saved = dir / "xdg" / "Tolvane" / "Tolvane" / "session.txt";
    ASSERT_TRUE(
        wait_until([&] { return read_text(saved).find("/Pasted/pasted-") != std::string::npos; }, 30000, 50))
        << "no pasted image in the session: " << read_text(saved) << session.app_output();
    ASSERT_TRUE(session.send_key(window, "ctrl+q"));
    EXPECT_EQ(session.wait_exit(), 0) << session.app_output();

    const fs::path pasted = dir / "xdg" / "Tolvane" / "Tolvane" / "Pasted";
    ASSERT_TRUE(fs::is_directory(pasted));
    size_t files = 0;
    for (const auto &entry : fs::directory_iterator(pasted)) {
        ++files;
        EXPECT_EQ(fs::file_size(entry.path()), fs::file_size(png)) << entry.path();
    }
    EXPECT_EQ(files, 1u);
}

}  // namespace
