// A private Xvfb server, the real tolvane binary running in it, and the X
// tools that look at and drive its window. Everything stops with the object.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

// Asks `done` every `poll_ms` until it holds; false once `timeout_ms` have passed without.
template <typename Predicate>
bool wait_until(Predicate done, int timeout_ms, int poll_ms = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(poll_ms));
    }
    return true;
}

// The environment of an application kept apart from the user's desktop: its
// home and settings under `home` (settings in `home`/xdg), English, no
// session bus to reach a desktop portal, and `path` to search for programs.
std::vector<std::string> private_app_environment(const std::string &home, const std::string &path);

class XvfbSession {
  public:
    XvfbSession() = default;
    XvfbSession(const XvfbSession &) = delete;
    XvfbSession &operator=(const XvfbSession &) = delete;
    ~XvfbSession();

    bool start(int width = 1600, int height = 1000);
    const std::string &display() const { return display_; }

    // Starts the application; `env` entries (NAME=value) are added to this process's environment.
    bool launch(const std::string &binary, const std::vector<std::string> &args,
                const std::vector<std::string> &env);
    // What the application wrote to standard output and standard error so far.
    std::string app_output() const;
    // The id of the application's visible window, or "" after the timeout or once the application has exited.
    std::string wait_for_window(const std::string &name, int timeout_ms = 60000);
    bool screenshot(const std::string &window, const std::string &png_path);
    bool send_key(const std::string &window, const std::string &key);
    // Window geometry as xdotool reports it: x, y, width, height.
    bool window_geometry(const std::string &window, int *x, int *y, int *width, int *height);
    // The application's exit status, or -1 if it has not exited by the timeout.
    int wait_exit(int timeout_ms = 20000);
    // The running application's process id; -1 when none runs.
    pid_t app_pid() const { return app_; }

    // Runs a command in this session's display and returns its standard output; false on failure.
    bool run(const std::vector<std::string> &args, std::string *output = nullptr);

  private:
    bool app_has_exited();
    bool start_server(const std::string &display, const std::string &screen);
    bool server_has_exited();

    pid_t server_ = -1;
    pid_t app_ = -1;
    int app_status_ = -1;
    std::string output_path_;
    std::string binary_;
    std::vector<std::string> args_;
    std::vector<std::string> env_;
    std::string display_;
};
