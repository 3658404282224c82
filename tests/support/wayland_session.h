// A private headless Weston compositor at a chosen output scale, the real
// tolvane binary running in it as a native Wayland client, and screenshots of
// the compositor's output. Everything stops with the object.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class WaylandSession {
  public:
    WaylandSession() = default;
    WaylandSession(const WaylandSession &) = delete;
    WaylandSession &operator=(const WaylandSession &) = delete;
    ~WaylandSession();

    // Whether a Weston compositor is installed and this build's application can run under it.
    static bool available();

    // Starts Weston headless with an output of `width` x `height` logical units at `scale`, its
    // runtime folder under `folder`; false when it does not come up.
    bool start(const std::string &folder, int width, int height, int scale);
    // Starts the application with the Wayland driver and the protocol log on; `env` entries are added.
    bool launch(const std::string &binary, const std::vector<std::string> &args,
                const std::vector<std::string> &env);
    // Everything the application wrote, the protocol log included.
    std::string app_output() const;
    // Waits until the application's output contains `text`; false after the timeout or once it has exited.
    bool wait_for_output(const std::string &text, int timeout_ms = 60000);
    // Saves the compositor's whole output, in device pixels, as a PNG.
    bool screenshot(const std::string &png_path);
    // Sends SIGTERM to the application and returns its exit status; -1 if it has not exited by the timeout.
    int terminate(int timeout_ms = 20000);

  private:
    bool app_has_exited();
    std::vector<std::string> environment(const std::vector<std::string> &extra) const;

    pid_t compositor_ = -1;
    pid_t app_ = -1;
    int app_status_ = -1;
    std::string runtime_dir_;
    std::string socket_;
    std::string output_path_;
};
