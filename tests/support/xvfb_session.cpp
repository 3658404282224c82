#include "xvfb_session.h"

#include "command_line.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

extern char **environ;

std::vector<std::string> private_app_environment(const std::string &home, const std::string &path) {
    return {"XDG_DATA_HOME=" + home + "/xdg", "HOME=" + home, "TOLVANE_LANG=en",
            "DBUS_SESSION_BUS_ADDRESS=disabled:", "PATH=" + path};
}

XvfbSession::~XvfbSession() {
    stop_process(&app_);
    stop_process(&server_);
    if (!output_path_.empty()) unlink(output_path_.c_str());
}

bool XvfbSession::start(int width, int height) {
    // Xvfb's own choice of a free display (-displayfd) races when tests start servers in parallel: two
    // servers can pick the same number and one of them dies. Each test process starts from a number of
    // its own instead, and moves on when that one is taken.
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const int first = 100 + static_cast<int>(getpid() % 800);
    for (int number = first; number < first + 50; ++number) {
        if (start_server(":" + std::to_string(number), screen)) return true;
    }
    return false;
}

bool XvfbSession::server_has_exited() {
    if (server_ <= 0) return true;
    if (waitpid(server_, nullptr, WNOHANG) != server_) return false;
    server_ = -1;
    return true;
}

bool XvfbSession::start_server(const std::string &display, const std::string &screen) {
    // Without -noreset the server forgets its resources (Xft.dpi among them) whenever its last client leaves.
    const std::vector<std::string> args = {"Xvfb", display,     "-screen", "0",
                                           screen, "-nolisten", "tcp",     "-noreset"};
    auto argv = argv_of(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int error = posix_spawnp(&server_, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        server_ = -1;
        return false;
    }
    display_ = display;
    for (int attempt = 0; attempt < 200; ++attempt) {
        // A server that lost the display to another one exits; never talk to someone else's server.
        if (server_has_exited()) break;
        if (run({"xdpyinfo"})) {
            // A server that found the display taken exits at once; make sure the one answering is ours.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!server_has_exited()) return true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    stop_process(&server_);
    display_.clear();
    return false;
}

bool XvfbSession::launch(const std::string &binary, const std::vector<std::string> &args,
                         const std::vector<std::string> &env) {
    binary_ = binary;
    args_ = args;
    env_ = env;
    std::vector<std::string> full = {binary};
    full.insert(full.end(), args.begin(), args.end());
    // The whole program under a sanitizer build ends with blocks that libdbus
    // and the X libraries SDL loads keep until exit, and unload unnamed; the
    // code of ours they run stays leak-checked in-process.
    std::vector<std::string> extra = env;
    const bool options_given = std::any_of(
        env.begin(), env.end(), [](const std::string &entry) { return entry.starts_with("ASAN_OPTIONS="); });
    if (!options_given)
        extra.push_back("ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:intercept_tls_get_addr=0");
    extra.push_back("DISPLAY=" + display_);
    extra.push_back("SDL_VIDEODRIVER=x11");
    const std::vector<std::string> environment = environment_with(extra);
    auto argv = argv_of(full);
    auto envp = argv_of(environment);
    char output_template[] = "/tmp/tolvane-app-output-XXXXXX";
    const int output = mkstemp(output_template);
    if (output < 0) return false;
    if (!output_path_.empty()) unlink(output_path_.c_str());
    output_path_ = output_template;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output, STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, output);
    app_status_ = -1;
    const int error = posix_spawn(&app_, binary.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(output);
    if (error != 0) app_ = -1;
    return error == 0;
}

std::string XvfbSession::app_output() const {
    return output_path_.empty() ? std::string() : read_file(output_path_);
}

bool XvfbSession::app_has_exited() {
    return child_has_exited(&app_, &app_status_);
}

bool XvfbSession::run(const std::vector<std::string> &args, std::string *output) {
    int fds[2];
    // Close-on-exec, so that only the child's standard output holds the pipe:
    // a command that leaves a process in the background ends the read all the same.
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const std::vector<std::string> environment = environment_with({"DISPLAY=" + display_});
    auto argv = argv_of(args);
    auto envp = argv_of(environment);
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while (error == 0 && (n = read(fds[0], buffer, sizeof(buffer))) > 0)
        text.append(buffer, size_t(n));
    close(fds[0]);
    if (error != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    if (output != nullptr) *output = text;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string XvfbSession::wait_for_window(const std::string &name, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    int relaunches = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (app_has_exited()) {
            // Under heavy parallel load SDL now and then fails to open a display that answers every other
            // client; such a start never reached the application's own code, so it is simply tried again.
            if (relaunches++ < 2 && app_output().find("x11 not available") != std::string::npos &&
                launch(binary_, args_, env_))
                continue;
            return "";
        }
        std::string out;
        if (run({"xdotool", "search", "--onlyvisible", "--name", "^" + name + "$"}, &out) && !out.empty())
            return out.substr(0, out.find('\n'));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "";
}

bool XvfbSession::screenshot(const std::string &window, const std::string &png_path) {
    return run({"import", "-window", window, png_path});
}

bool XvfbSession::send_key(const std::string &window, const std::string &key) {
    // Xvfb runs no window manager, so the window is focused directly rather than activated.
    return run({"xdotool", "windowfocus", "--sync", window}) && run({"xdotool", "key", key});
}

bool XvfbSession::window_geometry(const std::string &window, int *x, int *y, int *width, int *height) {
    std::string out;
    if (!run({"xdotool", "getwindowgeometry", "--shell", window}, &out)) return false;
    std::istringstream lines(out);
    std::string line;
    int found = 0;
    while (std::getline(lines, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        const int value = std::atoi(line.c_str() + eq + 1);
        if (key == "X") *x = value, ++found;
        if (key == "Y") *y = value, ++found;
        if (key == "WIDTH") *width = value, ++found;
        if (key == "HEIGHT") *height = value, ++found;
    }
    return found == 4;
}

int XvfbSession::wait_exit(int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        if (app_has_exited()) return app_status_;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}
