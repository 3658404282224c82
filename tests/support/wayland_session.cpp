/*
 * Runs a headless Weston compositor with the application as its Wayland client, starting every
 * child with posix_spawn. `start` must come first: it fixes the runtime folder and socket name
 * that `environment()` gives every later child, both the application and the screenshooter. The
 * application's output and protocol log go to one file that the wait methods poll. The destructor
 * stops the application before the compositor.
 */
#include "wayland_session.h"

#include "command_line.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

constexpr const char *kWeston = "/usr/bin/weston";
constexpr const char *kScreenshooter = "/usr/bin/weston-screenshooter";

// Starts `args` with its output going to `output_path` (or nowhere) in folder `cwd`.
bool spawn(pid_t *pid, const std::vector<std::string> &args, const std::vector<std::string> &env,
           const std::string &output_path, const std::string &cwd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // An empty path throws the output away.
    const char *out = output_path.empty() ? "/dev/null" : output_path.c_str();
    // Opened for appending, and standard error is duplicated onto it, so both streams share one
    // file in the order they were written.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out, O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    auto argv = argv_of(args);
    auto envp = argv_of(env);
    // `posix_spawn` does not search PATH, so `args[0]` must be a full path. The child gets only
    // `envp`.
    const int error = posix_spawn(pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // Leaves the pid marking that no child runs.
    if (error != 0) *pid = -1;
    return error == 0;
}

}  // namespace

WaylandSession::~WaylandSession() {
    stop_process(&app_);
    stop_process(&compositor_);
}

bool WaylandSession::available() {
#if defined(__SANITIZE_ADDRESS__)
    // A sanitizer build's application finds no EGL it can render with under headless Weston ("software not
    // available"), so only the optimised build runs as a Wayland client here.
    return false;
#else
    // Both the compositor and the screenshooter must exist and be executable.
    return access(kWeston, X_OK) == 0 && access(kScreenshooter, X_OK) == 0;
#endif
}

std::vector<std::string> WaylandSession::environment(const std::vector<std::string> &extra) const {
    // A client must find this compositor and no X server to fall back to.
    std::vector<std::string> set = {"XDG_RUNTIME_DIR=" + runtime_dir_, "WAYLAND_DISPLAY=" + socket_};
    set.insert(set.end(), extra.begin(), extra.end());
    return environment_with(set, {"DISPLAY"});
}

bool WaylandSession::start(const std::string &folder, int width, int height, int scale) {
    runtime_dir_ = folder + "/runtime";
    // Clears what an earlier run left, so a stale socket file cannot pass for a ready compositor
    // in the loop below.
    std::filesystem::remove_all(runtime_dir_);
    std::filesystem::create_directories(runtime_dir_);
    // Wayland refuses a runtime folder others can enter.
    chmod(runtime_dir_.c_str(), 0700);
    // The process id keeps socket names apart when test processes run in parallel.
    socket_ = "tolvane-" + std::to_string(getpid());
    // The pixman renderer gives the output real pixels to take a screenshot of; --debug lets the
    // screenshooter client in.
    const std::vector<std::string> args = {kWeston,
                                           "--backend=headless-backend.so",
                                           "--use-pixman",
                                           "--debug",
                                           "--idle-time=0",
                                           "--socket=" + socket_,
                                           "--width=" + std::to_string(width),
                                           "--height=" + std::to_string(height),
                                           "--scale=" + std::to_string(scale)};
    if (!spawn(&compositor_, args, environment({}), folder + "/weston.log", "")) return false;
    const std::string socket_path = runtime_dir_ + "/" + socket_;
    // 300 tries at 50 ms each wait about 15 s.
    for (int attempt = 0; attempt < 300; ++attempt) {
        // A compositor that has exited was reaped by this call, so its pid is dropped rather than
        // stopped later.
        if (waitpid(compositor_, nullptr, WNOHANG) == compositor_) {
            compositor_ = -1;
            return false;
        }
        if (access(socket_path.c_str(), F_OK) == 0) {
            // The socket exists before the shell is ready to place windows.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    stop_process(&compositor_);
    return false;
}

bool WaylandSession::launch(const std::string &binary, const std::vector<std::string> &args,
                            const std::vector<std::string> &env) {
    std::vector<std::string> full = {binary};
    full.insert(full.end(), args.begin(), args.end());
    std::vector<std::string> extra = env;
    extra.push_back("SDL_VIDEODRIVER=wayland");
    // libwayland prints the client's protocol messages to standard error, which lands in the
    // output file.
    extra.push_back("WAYLAND_DEBUG=client");
    // The file is placed in `folder`, beside the runtime folder. It is removed first because
    // `spawn` appends, so `app_output` holds only this launch.
    output_path_ = runtime_dir_ + "/../app-output.txt";
    std::filesystem::remove(output_path_);
    // Clears the status of a previous run.
    app_status_ = -1;
    return spawn(&app_, full, environment(extra), output_path_, "");
}

std::string WaylandSession::app_output() const {
    return output_path_.empty() ? std::string() : read_file(output_path_);
}

bool WaylandSession::app_has_exited() {
    return child_has_exited(&app_, &app_status_);
}

bool WaylandSession::wait_for_output(const std::string &text, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        // Output is checked before exit, so text written just before exiting is still found.
        if (app_output().find(text) != std::string::npos) return true;
        if (app_has_exited()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

bool WaylandSession::screenshot(const std::string &png_path) {
    // The screenshooter names its file itself, in its working folder.
    const std::string shots = runtime_dir_ + "/../shots";
    std::filesystem::remove_all(shots);
    // Starting from an empty folder makes the PNG found below the new shot.
    std::filesystem::create_directories(shots);
    pid_t pid = -1;
    if (!spawn(&pid, {kScreenshooter}, environment({}), "", shots)) return false;
    int status = 0;
    // Waits for the screenshooter with no timeout.
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    for (const auto &entry : std::filesystem::directory_iterator(shots)) {
        if (entry.path().extension() != ".png") continue;
        std::filesystem::rename(entry.path(), png_path);
        return true;
    }
    return false;
}

int WaylandSession::terminate(int timeout_ms) {
    // Without a running application, this only polls until the timeout.
    if (app_ > 0) kill(app_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        if (app_has_exited()) return app_status_;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}
