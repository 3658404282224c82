/*
 * Checks how the program starts: option handling and display failure by running the built binary
 * through a shell with no display, locale choice by setting two environment variables around
 * app_system_locale, and full runs inside an XvfbSession. Each RealBinary test gets its own
 * emptied data directory passed as XDG_DATA_HOME, so the settings file it reads back after the app
 * quits with Escape holds only what that run wrote. A window must appear before keys or
 * screenshots are sent, and the settings are read only after wait_exit returns.
 */
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "scoped_variable.h"
#include "window.h"
#include "xvfb_session.h"

namespace {

namespace fs = std::filesystem;

// remove_all before create_directories leaves the directory empty even when an earlier run of the
// same test left settings behind.
std::string fresh_dir(const std::string &name) {
    const fs::path dir = fs::path(TOLVANE_TEST_TMPDIR) / "startup" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

struct RunResult {
    int status;
    std::string output;
};

// Runs the binary without any display, so a run that wrongly starts the interface fails fast.
RunResult run_headless(const std::string &arguments) {
    // Unsetting both display variables and forcing the x11 driver leaves SDL nothing to connect
    // to; timeout bounds a run that hangs, and 2>&1 folds error output into the captured text. The
    // arguments stay unquoted, so the shell splits them into separate words.
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 timeout 20 '" +
                                std::string(TOLVANE_BINARY) + "' " + arguments + " 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    RunResult result{-1, ""};
    if (pipe == nullptr) return result;
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        result.output.append(buffer, n);
    // pclose gives a wait status; a run ended by a signal yields -1, and one stopped by timeout
    // exits with timeout's own code, so neither passes the checks for 1.
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Every case must exit with status 1; only the printed text differs, empty for the shortcut option
// given alone.
TEST(CommandLine, OptionsAreRefusedBeforeAnythingStarts) {
    const struct {
        const char *arguments;
        const char *output;
    } cases[] = {
        {"--help", "Unsupported option\n"},
        {"--ensure-desktop-shortcut", ""},
        {"--ensure-desktop-shortcut extra.png", "Unsupported option\n"},
        {"--help -x", "Unsupported option\n"},
    };
    for (const auto &c : cases) {
        const RunResult result = run_headless(c.arguments);
        EXPECT_EQ(result.status, 1) << c.arguments;
        EXPECT_EQ(result.output, c.output) << c.arguments;
    }
}

TEST(CommandLine, WithoutADisplayTheWindowFailureIsReported) {
    // "-x" is not refused, so the run reaches SDL initialisation, which fails without a display;
    // rfind at position 0 checks the output begins with the message.
    const RunResult result = run_headless("-x");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output.rfind("SDL initialization failed: ", 0), 0u) << result.output;
}

// The first variable decides whenever it is non-empty, even with a value it does not recognise:
// "fr" gives English, not the Japanese of the second; an empty first variable falls through, so ""
// with "ja" gives Japanese; "JA" shows the match ignores case.
TEST(SystemLocale, TheFirstNonEmptyVariableDecides) {
    const struct {
        const char *tolvane;
        const char *kestroreader;
        kestro_locale expected;
    } cases[] = {
        {"", "ja", KESTRO_LOCALE_JAPANESE},     {"zh_TW", "ja", KESTRO_LOCALE_CHINESE},
        {nullptr, "zh", KESTRO_LOCALE_CHINESE}, {"en_GB", "ja", KESTRO_LOCALE_ENGLISH},
        {"fr", "ja", KESTRO_LOCALE_ENGLISH},    {"JA", nullptr, KESTRO_LOCALE_JAPANESE},
    };
    for (const auto &c : cases) {
        ScopedVariable tolvane("TOLVANE_LANG", c.tolvane);
        ScopedVariable kestroreader("KESTROREADER_LANG", c.kestroreader);
        EXPECT_EQ(app_system_locale(), c.expected)
            << (c.tolvane ? c.tolvane : "(unset)") << " / " << (c.kestroreader ? c.kestroreader : "(unset)");
    }
}

class RealBinary : public ::testing::Test {
  protected:
    void SetUp() override {
        data_home = fresh_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_TRUE(session.start()) << "Xvfb did not start";
    }
    bool launch(const std::vector<std::string> &args = {}) {
        // The language variable pins English, so a saved language is only what the run itself
        // chose.
        return session.launch(TOLVANE_BINARY, args, {"XDG_DATA_HOME=" + data_home, "TOLVANE_LANG=en"});
    }
    std::string settings_path() const { return data_home + "/Tolvane/Tolvane/settings.ini"; }

    XvfbSession session;
    std::string data_home;
};

TEST_F(RealBinary, OpensAWindowAndEscapeQuitsSavingTheSettings) {
    ASSERT_TRUE(launch());
    const std::string window = session.wait_for_window("Tolvane");
    ASSERT_FALSE(window.empty()) << "no Tolvane window appeared: " << session.app_output();
    // The pause gives the window time to draw before the screenshot.
    SDL_Delay(500);
    const std::string shot = data_home + "/window.png";
    ASSERT_TRUE(session.screenshot(window, shot));
    EXPECT_GT(fs::file_size(shot), 0u);
    ASSERT_TRUE(session.send_key(window, "Escape"));
    EXPECT_EQ(session.wait_exit(), 0);

    std::ifstream in(settings_path());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Checked as a prefix: a first run writes these defaults first and in this order.
    EXPECT_EQ(text.rfind("language=-1\ncolumns=1\npage_numbers=0\nmargin=8\nzoom=10\nsplit=50\n", 0), 0u)
        << text;
}

TEST_F(RealBinary, WindowFollowsTheSavedGeometry) {
    const struct {
        const char *settings;
        int x, y, width, height;
    } cases[] = {
        {"width=1000\nheight=700\nx=40\ny=30\ncolumns=2\n", 40, 30, 1000, 700},
        // Off every display of the 1600 x 1000 screen, and smaller than the minimum: centred at 760 x 520.
        {"width=500\nheight=300\nx=5000\ny=5000\ncolumns=2\n", (1600 - 760) / 2, (1000 - 520) / 2, 760, 520},
    };
    // The directory must exist before the settings file can be written ahead of the first launch.
    fs::create_directories(data_home + "/Tolvane/Tolvane");
    for (const auto &c : cases) {
        // Overwritten on each pass, so each case starts from its own settings only.
        std::ofstream(settings_path()) << c.settings;
        ASSERT_TRUE(launch());
        const std::string window = session.wait_for_window("Tolvane");
        ASSERT_FALSE(window.empty()) << session.app_output();
        SDL_Delay(500);
        int x = 0, y = 0, width = 0, height = 0;
        ASSERT_TRUE(session.window_geometry(window, &x, &y, &width, &height));
        EXPECT_EQ(width, c.width) << c.settings;
        EXPECT_EQ(height, c.height) << c.settings;
        EXPECT_EQ(x, c.x) << c.settings;
        EXPECT_EQ(y, c.y) << c.settings;
        ASSERT_TRUE(session.send_key(window, "Escape"));
        EXPECT_EQ(session.wait_exit(), 0);

        std::ifstream in(settings_path());
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("columns=2\n"), std::string::npos) << text;
        // In the second case the expected size is the clamped 760 x 520, so the saved size is the
        // one the window got, not the one read.
        const std::string size =
            "width=" + std::to_string(c.width) + "\nheight=" + std::to_string(c.height) + "\n";
        EXPECT_NE(text.find(size), std::string::npos) << text;
    }
}

TEST_F(RealBinary, AChosenLanguageSurvivesARestart) {
    ASSERT_TRUE(launch());
    std::string window = session.wait_for_window("Tolvane");
    ASSERT_FALSE(window.empty()) << session.app_output();
    // The shortcut then "2" picks the language saved as language=2.
    ASSERT_TRUE(session.send_key(window, "ctrl+shift+l"));
    ASSERT_TRUE(session.send_key(window, "2"));
    ASSERT_TRUE(session.send_key(window, "Escape"));
    ASSERT_EQ(session.wait_exit(), 0);
    std::ifstream first(settings_path());
    const std::string saved((std::istreambuf_iterator<char>(first)), std::istreambuf_iterator<char>());
    ASSERT_EQ(saved.rfind("language=2\n", 0), 0u) << saved;

    // The second launch still sets the language variable to en, so the saved choice must win over
    // it.
    ASSERT_TRUE(launch());
    window = session.wait_for_window("Tolvane");
    ASSERT_FALSE(window.empty()) << session.app_output();
    SDL_Delay(300);
    ASSERT_TRUE(session.screenshot(window, data_home + "/japanese.png"));
    ASSERT_TRUE(session.send_key(window, "Escape"));
    ASSERT_EQ(session.wait_exit(), 0);
    std::ifstream second(settings_path());
    const std::string kept((std::istreambuf_iterator<char>(second)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept.rfind("language=2\n", 0), 0u)
        << "the second run must keep the first run's choice: " << kept;
}

}  // namespace
