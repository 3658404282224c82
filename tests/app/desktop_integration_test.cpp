// Tolvane as a Linux desktop sees it: the tree `cmake --install` lays out runs
// after being moved, under X11 and Wayland, and its desktop files validate; the Debian package unpacks
// into a tree that runs the same way and passes lintian; the window carries the
// icon and class its desktop entry names. The installed and unpacked binaries
// must take SDL from their own tree, never from the build's SDL prefix.
#include <SDL3_image/SDL_image.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kestro.h"
#include "wayland_session.h"
#include "xvfb_session.h"

extern char **environ;

namespace {

namespace fs = std::filesystem;

constexpr const char *kAppId = "app.tolvane.Tolvane";
constexpr const char *kShippedFont = "share/tolvane/fonts/NotoSansCJKjp-Regular.otf";
// The Debian package carries no font of its own; it depends on fonts-noto-cjk, which puts this file here.
constexpr const char *kSystemFont = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
constexpr const char *kSdlLibraryNames[] = {"libSDL3", "libSDL3_image", "libSDL3_ttf"};

struct CommandResult {
    int status = -1;     // the exit status; -1 when the command did not start or did not exit
    std::string output;  // standard output and standard error together
};

CommandResult run_command(const std::vector<std::string> &args) {
    CommandResult result;
    int fds[2];
    if (pipe(fds) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<char *> argv;
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    char buffer[4096];
    ssize_t n;
    while (error == 0 && (n = read(fds[0], buffer, sizeof(buffer))) > 0)
        result.output.append(buffer, size_t(n));
    close(fds[0]);
    if (error != 0) {
        result.output = "cannot start " + args[0] + " (scripts/bootstrap.sh installs it)";
        return result;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    return result;
}

fs::path fresh_directory(const std::string &name) {
    const fs::path dir = fs::path(TOLVANE_TEST_TMPDIR) / "desktop" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::string trimmed(const std::string &text) {
    const size_t first = text.find_first_not_of(" \t\n");
    const size_t last = text.find_last_not_of(" \t\n");
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

// The untranslated value of `key` in a desktop entry; "" when it has none.
std::string desktop_entry_value(const fs::path &file, const std::string &key) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    }
    return "";
}

// The SDL library files the process has mapped, as the kernel names them (symbolic links resolved).
std::set<fs::path> mapped_sdl_libraries(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::set<fs::path> files;
    std::string line;
    while (std::getline(maps, line)) {
        const size_t slash = line.find('/');
        if (slash == std::string::npos) continue;
        const fs::path file = line.substr(slash);
        if (file.filename().string().rfind("libSDL3", 0) == 0) files.insert(file);
    }
    return files;
}

bool has_open_file(pid_t pid, const fs::path &file) {
    std::error_code error;
    const fs::path wanted = fs::canonical(file, error);
    if (error) return false;
    for (const fs::directory_entry &fd :
         fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::error_code ignored;
        if (fs::read_symlink(fd.path(), ignored) == wanted) return true;
    }
    return false;
}

// The font is opened after the window shows, so it is looked for a while.
bool opens_file_within(pid_t pid, const fs::path &file, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (has_open_file(pid, file)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

std::string library_name(const fs::path &file) {
    const std::string name = file.filename().string();
    return name.substr(0, name.find(".so"));
}

struct InstalledTree {
    fs::path binary;
    fs::path library_folder;               // where every SDL library must come from
    fs::path font;                         // the UI font the application must open
    std::vector<std::string> environment;  // NAME=value entries the run needs besides the usual ones
};

// Starts the binary under a private Xvfb, checks what it loaded while its window shows, and quits it with
// Escape.
void expect_runs_from_its_own_tree(const InstalledTree &tree, const fs::path &dir) {
    XvfbSession session;
    ASSERT_TRUE(session.start()) << "Xvfb did not start";
    // No library path from outside: the executable's own run path must find SDL.
    std::vector<std::string> environment = {"XDG_DATA_HOME=" + (dir / "xdg").string(), "TOLVANE_LANG=en",
                                            "LD_LIBRARY_PATH="};
    environment.insert(environment.end(), tree.environment.begin(), tree.environment.end());
    ASSERT_TRUE(session.launch(tree.binary.string(), {}, environment));
    const std::string window = session.wait_for_window("Tolvane");
    ASSERT_FALSE(window.empty()) << "no window named Tolvane appeared: " << session.app_output();
    const pid_t pid = session.app_pid();

    const std::set<fs::path> libraries = mapped_sdl_libraries(pid);
    std::set<std::string> names;
    for (const fs::path &library : libraries) {
        names.insert(library_name(library));
        EXPECT_EQ(library.parent_path(), fs::canonical(tree.library_folder))
            << library << " was loaded from outside the installed tree";
    }
    EXPECT_EQ(names, std::set<std::string>(std::begin(kSdlLibraryNames), std::end(kSdlLibraryNames)));
    EXPECT_TRUE(opens_file_within(pid, tree.font, std::chrono::seconds(10)))
        << "the application did not open the UI font " << tree.font;

    ASSERT_TRUE(session.send_key(window, "Escape"));
    EXPECT_EQ(session.wait_exit(), 0) << session.app_output();
}

// Starts the binary as a native client of a private headless Weston, waits for its toplevel window and ends
// it with SIGTERM; skipped where Weston is not installed.
void expect_runs_under_wayland(const InstalledTree &tree, const fs::path &dir) {
    if (!WaylandSession::available()) return;
    WaylandSession session;
    ASSERT_TRUE(session.start((dir / "wayland").string(), 1600, 1000, 1)) << "headless Weston did not start";
    std::vector<std::string> environment = {"XDG_DATA_HOME=" + (dir / "xdg").string(), "TOLVANE_LANG=en",
                                            "LD_LIBRARY_PATH="};
    environment.insert(environment.end(), tree.environment.begin(), tree.environment.end());
    ASSERT_TRUE(session.launch(tree.binary.string(), {}, environment));
    EXPECT_TRUE(session.wait_for_output("xdg_toplevel"))
        << "no Wayland window appeared: " << session.app_output().substr(0, 4000);
    EXPECT_EQ(session.terminate(), 0) << session.app_output().substr(0, 4000);
}

// The icon the desktop entry names is in the hicolor theme, at any size and at 256 pixels.
void expect_icon_of_desktop_entry(const fs::path &prefix) {
    const std::string desktop_file = std::string(kAppId) + ".desktop";
    const std::string icon = desktop_entry_value(prefix / "share/applications" / desktop_file, "Icon");
    ASSERT_FALSE(icon.empty()) << "the desktop entry names no icon";
    EXPECT_TRUE(fs::is_regular_file(prefix / "share/icons/hicolor/scalable/apps" / (icon + ".svg")));
    const fs::path png = prefix / "share/icons/hicolor/256x256/apps" / (icon + ".png");
    SDL_Surface *surface = IMG_Load(png.c_str());
    ASSERT_NE(surface, nullptr) << png << ": " << SDL_GetError();
    EXPECT_EQ(surface->w, 256);
    EXPECT_EQ(surface->h, 256);
    SDL_DestroySurface(surface);
}

struct Validator {
    const char *command[4];  // the file's path is appended
    const char *file;        // relative to the prefix
};

constexpr Validator kValidators[] = {
    {{"desktop-file-validate"}, "share/applications/app.tolvane.Tolvane.desktop"},
    {{"appstreamcli", "validate", "--no-net"}, "share/metainfo/app.tolvane.Tolvane.metainfo.xml"},
};

void expect_desktop_files_validate(const fs::path &prefix) {
    for (const Validator &validator : kValidators) {
        std::vector<std::string> command;
        for (const char *word : validator.command) {
            if (word != nullptr) command.push_back(word);
        }
        command.push_back((prefix / validator.file).string());
        const CommandResult result = run_command(command);
        EXPECT_EQ(result.status, 0) << command[0] << " rejects " << validator.file << ":\n" << result.output;
    }
}

TEST(DesktopInstall, InstalledTreeRunsAfterBeingMovedAndItsDesktopFilesValidate) {
    const fs::path dir = fresh_directory("install");
    const fs::path staged = dir / "staged", moved = dir / "elsewhere" / "tolvane";
    const CommandResult install =
        run_command({TOLVANE_CMAKE, "--install", TOLVANE_BUILD_DIR, "--prefix", staged});
    ASSERT_EQ(install.status, 0) << install.output;
    std::error_code error;
    fs::create_directories(moved.parent_path(), error);
    if (!error) fs::rename(staged, moved, error);
    ASSERT_FALSE(error) << "cannot move the installed tree: " << error.message();

    expect_desktop_files_validate(moved);
    expect_icon_of_desktop_entry(moved);
    for (const char *page : {"tolvane.1.gz", "tolvane-export.1.gz"})
        EXPECT_TRUE(fs::is_regular_file(moved / "share/man/man1" / page)) << "no manual page " << page;
    const InstalledTree tree{moved / "bin/tolvane", moved / "lib/tolvane", moved / kShippedFont, {}};
    expect_runs_from_its_own_tree(tree, dir);
    expect_runs_under_wayland(tree, dir);
}

std::string control_field(const fs::path &deb, const std::string &field) {
    return trimmed(run_command({"dpkg-deb", "--field", deb.string(), field}).output);
}

TEST(DebianPackage, UnpackedPackageRunsAndLintianFindsNoError) {
    const fs::path dir = fresh_directory("package");
    const CommandResult pack = run_command({TOLVANE_CPACK, "-G", "DEB", "-B", (dir / "out").string(),
                                            "--config", TOLVANE_BUILD_DIR "/CPackConfig.cmake"});
    ASSERT_EQ(pack.status, 0) << pack.output;
    const std::string architecture = trimmed(run_command({"dpkg", "--print-architecture"}).output);
    const fs::path deb = dir / "out" / ("tolvane_" KESTRO_VERSION "_" + architecture + ".deb");
    ASSERT_TRUE(fs::is_regular_file(deb))
        << "no " << deb << " (is the package's version the application's?)\n"
        << pack.output;

    // Depends is computed from the binaries, so it names the C library with a minimum version.
    EXPECT_NE(control_field(deb, "Depends").find("libc6 (>="), std::string::npos)
        << control_field(deb, "Depends");
    EXPECT_NE(control_field(deb, "Depends").find("libtesseract5"), std::string::npos)
        << control_field(deb, "Depends");
    EXPECT_EQ(control_field(deb, "Recommends"), "zenity | xdg-desktop-portal-gtk, tesseract-ocr-eng, tesseract-ocr-osd");
    EXPECT_EQ(control_field(deb, "Suggests"), "tesseract-ocr-chi-sim, tesseract-ocr-jpn");
    // What SDL's Wayland driver opens at run time, which no binary links.
    for (const char *library : {"libwayland-client0", "libwayland-cursor0", "libwayland-egl1",
                                "libxkbcommon0", "libdecor-0-0", "libdecor-0-plugin-1"})
        EXPECT_NE(control_field(deb, "Depends").find(library), std::string::npos)
            << library << " is missing from Depends: " << control_field(deb, "Depends");

    const fs::path root = dir / "root";
    const CommandResult unpack = run_command({"dpkg-deb", "-x", deb.string(), root.string()});
    ASSERT_EQ(unpack.status, 0) << unpack.output;
    expect_desktop_files_validate(root / "usr");
    // The package's binaries are stripped, as Debian wants them. Stripped, a sanitizer build reports as leaks
    // two small blocks of a system library unloaded before exit, which the unstripped build's check does
    // not; the same code is leak-checked unstripped in the installed tree, so this run skips leak checking.
    const std::vector<std::string> stripped_sanitizer_build = {
        "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"};
    const InstalledTree tree{root / "usr/bin/tolvane", root / "usr/lib/tolvane", kSystemFont,
                             stripped_sanitizer_build};
    expect_runs_from_its_own_tree(tree, dir);
    expect_runs_under_wayland(tree, dir);

    const CommandResult lintian = run_command({"lintian", "--fail-on", "error", deb.string()});
    EXPECT_EQ(lintian.status, 0) << lintian.output;
}

// The icon as _NET_WM_ICON holds it: width, height, then one ARGB value a pixel.
// xprop shows only the first 250000 bytes of a property unless told otherwise.
std::vector<uint32_t> window_icon(XvfbSession &session, const std::string &window) {
    std::string out;
    std::vector<uint32_t> values;
    if (!session.run({"xprop", "-id", window, "-len", "1048576", "-notype", "32c", "_NET_WM_ICON"}, &out))
        return values;
    const size_t equals = out.find('=');
    if (equals == std::string::npos) return values;
    std::istringstream numbers(out.substr(equals + 1));
    std::string number;
    while (std::getline(numbers, number, ','))
        values.push_back(static_cast<uint32_t>(std::strtoul(number.c_str(), nullptr, 10)));
    return values;
}

// The class of WM_CLASS, the name a desktop shell matches against StartupWMClass.
std::string window_class(XvfbSession &session, const std::string &window) {
    std::string out;
    if (!session.run({"xprop", "-id", window, "WM_CLASS"}, &out)) return "";
    const size_t close = out.rfind('"');
    const size_t open = close == std::string::npos ? close : out.rfind('"', close - 1);
    return open == std::string::npos ? "" : out.substr(open + 1, close - open - 1);
}

bool channels_near(uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int x = int((a >> shift) & 0xff), y = int((b >> shift) & 0xff);
        if (std::abs(x - y) > 2) return false;
    }
    return true;
}

uint32_t argb_at(SDL_Surface *surface, int x, int y) {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    SDL_ReadSurfacePixel(surface, x, y, &r, &g, &b, &a);
    return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

size_t pixels_unlike(SDL_Surface *image, const std::vector<uint32_t> &argb) {
    size_t differing = 0;
    for (int y = 0; y < image->h; ++y) {
        for (int x = 0; x < image->w; ++x) {
            if (!channels_near(argb_at(image, x, y), argb[size_t(y) * size_t(image->w) + size_t(x)]))
                ++differing;
        }
    }
    return differing;
}

std::vector<uint32_t> argb_pixels(SDL_Surface *image) {
    std::vector<uint32_t> argb;
    for (int y = 0; y < image->h; ++y) {
        for (int x = 0; x < image->w; ++x)
            argb.push_back(argb_at(image, x, y));
    }
    return argb;
}

// A file of the source tree's packaging folder, named for the application.
fs::path packaging_file(const char *extension) {
    return fs::path(TOLVANE_PACKAGING_DIR) / (std::string(kAppId) + extension);
}

TEST(DesktopIdentity, WindowCarriesTheIconAndClassItsDesktopEntryNames) {
    const fs::path dir = fresh_directory("identity");
    XvfbSession session;
    ASSERT_TRUE(session.start()) << "Xvfb did not start";
    ASSERT_TRUE(
        session.launch(TOLVANE_BINARY, {}, {"XDG_DATA_HOME=" + (dir / "xdg").string(), "TOLVANE_LANG=en"}));
    const std::string window = session.wait_for_window("Tolvane");
    ASSERT_FALSE(window.empty()) << "no window named Tolvane appeared: " << session.app_output();

    EXPECT_EQ(window_class(session, window),
              desktop_entry_value(packaging_file(".desktop"), "StartupWMClass"));

    SDL_Surface *icon = IMG_Load(packaging_file(".png").c_str());
    ASSERT_NE(icon, nullptr) << SDL_GetError();
    const std::vector<uint32_t> shown = window_icon(session, window);
    ASSERT_GE(shown.size(), 2u) << "the window has no icon";
    EXPECT_EQ(shown[0], uint32_t(icon->w));
    EXPECT_EQ(shown[1], uint32_t(icon->h));
    if (shown.size() == 2 + size_t(icon->w) * size_t(icon->h)) {
        const std::vector<uint32_t> pixels(shown.begin() + 2, shown.end());
        EXPECT_EQ(pixels_unlike(icon, pixels), 0u) << "the window icon is not the application icon";
    } else {
        ADD_FAILURE() << "the window icon holds " << shown.size() - 2 << " pixels";
    }
    SDL_DestroySurface(icon);

    ASSERT_TRUE(session.send_key(window, "Escape"));
    EXPECT_EQ(session.wait_exit(), 0) << session.app_output();
}

// The PNG is committed beside the SVG it is drawn from; after a change to the
// SVG it is rendered again with the command in the message below.
TEST(DesktopIdentity, IconPngIsTheSvgRenderedAt256Pixels) {
    const fs::path rendered = fresh_directory("icon") / "rendered.png";
    const std::string svg = packaging_file(".svg").string(), png = packaging_file(".png").string();
    const CommandResult result = run_command({"rsvg-convert", "-w", "256", "-h", "256", svg, "-o", rendered});
    ASSERT_EQ(result.status, 0) << result.output;

    SDL_Surface *committed = IMG_Load(png.c_str());
    SDL_Surface *fresh = IMG_Load(rendered.c_str());
    ASSERT_NE(committed, nullptr) << SDL_GetError();
    ASSERT_NE(fresh, nullptr) << SDL_GetError();
    ASSERT_EQ(committed->w, fresh->w);
    ASSERT_EQ(committed->h, fresh->h);
    EXPECT_EQ(pixels_unlike(fresh, argb_pixels(committed)), 0u)
        << "the PNG is out of date; run: rsvg-convert -w 256 -h 256 " << svg << " -o " << png;
    SDL_DestroySurface(committed);
    SDL_DestroySurface(fresh);
}

}  // namespace
