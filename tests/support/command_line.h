// Running a shell command from a test and reading files whole.
#pragma once

#include <string>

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
// Wraps a string in single quotes for the shell.
std::string quoted(const std::string &text);
