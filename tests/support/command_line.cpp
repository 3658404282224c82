/*
 * Thin POSIX wrappers for tests that run shell commands, start and reap child processes, and fake
 * programs with shell scripts.
 */
#include "command_line.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

// The process environment that `environment_with` walks.
extern char **environ;

namespace {

CommandResult capture(const std::string &command) {
    // An exit status of -1 with empty output is what callers get if the pipe cannot be opened.
    CommandResult result{-1, {}};
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[512];
    size_t read = 0;
    // Reads until end of output, so a command that never closes its output blocks here.
    while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, read);
    const int status = pclose(pipe);
    // A command ended by a signal reports -1 rather than a status.
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace

CommandResult run(const std::string &command) {
    return capture(command + " 2>&1");
}

CommandResult run_split(const std::string &command, std::string *error_output) {
    char name[] = "/tmp/tolvane-stderr-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return {-1, {}};
    // Only the name is needed; the shell opens the file itself for the redirect.
    close(fd);
    CommandResult result = capture(command + " 2>" + quoted(name));
    *error_output = read_file(name);
    unlink(name);
    return result;
}

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The pointers point into `args`, and the trailing null ends the vector for exec-style calls.
std::vector<char *> argv_of(const std::vector<std::string> &args) {
    std::vector<char *> argv;
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    return argv;
}

std::vector<std::string> environment_with(const std::vector<std::string> &extra,
                                          const std::vector<std::string> &dropped) {
    // A variable's name is everything before the first '='.
    const auto name_of = [](const std::string &entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> env;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        const std::string variable(*entry);
        const std::string name = name_of(variable);
        // Any inherited variable named in `extra` is left out here and appended from `extra`
        // below, so the new value wins and appears only once.
        const bool replaced =
            std::any_of(extra.begin(), extra.end(), [&](const std::string &e) { return name_of(e) == name; });
        if (!replaced && std::find(dropped.begin(), dropped.end(), name) == dropped.end())
            env.push_back(variable);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

void stop_process(pid_t *pid) {
    if (*pid <= 0) return;
    kill(*pid, SIGTERM);
    // 100 waits of 20 ms give the child two seconds to exit on SIGTERM before SIGKILL.
    for (int i = 0; i < 100; ++i) {
        if (waitpid(*pid, nullptr, WNOHANG) == *pid) {
            *pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(*pid, SIGKILL);
    waitpid(*pid, nullptr, 0);
    *pid = -1;
}

bool child_has_exited(pid_t *pid, int *exit_status) {
    if (*pid <= 0) return true;
    int status = 0;
    if (waitpid(*pid, &status, WNOHANG) != *pid) return false;
    *pid = -1;
    *exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

std::string quoted(const std::string &text) {
    std::string out = "'";
    for (char c : text) {
        // Each quote closes the string, adds an escaped quote and reopens it: it's becomes
        // 'it'\''s'.
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

bool write_script(const std::string &path, const std::string &body) {
    {
        // The inner block closes the file before `chmod`.
        std::ofstream script(path);
        script << "#!/bin/sh\n" << body << "\n";
        if (!script) return false;
    }
    return chmod(path.c_str(), 0755) == 0;
}
