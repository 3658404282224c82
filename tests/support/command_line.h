// Running a shell command from a test and reading files whole.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct CommandResult {
    int exit_status;  // -1 when the command did not exit normally
    std::string output;
};

// Runs `command` through the shell with standard error merged into the output.
CommandResult run(const std::string &command);
// Runs `command` and keeps standard output and standard error apart; the
// error text goes to `error_output`.
CommandResult run_split(const std::string &command, std::string *error_output);
std::string read_file(const std::string &path);
// A NUL-terminated argument (or environment) vector over `args`, which must outlive it.
std::vector<char *> argv_of(const std::vector<std::string> &args);
// This process's environment with `extra` (NAME=value) set over it and the
// variables named in `dropped` left out.
std::vector<std::string> environment_with(const std::vector<std::string> &extra,
                                          const std::vector<std::string> &dropped = {});
// Ends the child `*pid` (SIGTERM, then SIGKILL after two seconds) and reaps it; *pid becomes -1.
void stop_process(pid_t *pid);
// True once the child `*pid` has ended (or there is none): *pid becomes -1 and
// *exit_status its exit status, 128 + the signal for one a signal ended.
bool child_has_exited(pid_t *pid, int *exit_status);
// Wraps a string in single quotes for the shell.
std::string quoted(const std::string &text);

// Writes an executable shell script at `path` running `body`, as a stand-in
// for a program the code under test looks up on its search path; false when
// it cannot be written.
bool write_script(const std::string &path, const std::string &body);
