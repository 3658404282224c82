#include "command_line.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

CommandResult capture(const std::string &command) {
    CommandResult result{-1, {}};
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[512];
    size_t read = 0;
    while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, read);
    const int status = pclose(pipe);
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
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}
