#pragma once
// Running a program whose failure is an error: a non-zero exit or a program that cannot
// start. The ops layer runs its own programs (git, gh, lint tools) this way.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "varnel/engine/process.hpp"

namespace varnel {

// The failure of run_checked.
struct CommandError {
  std::string program;
  std::vector<std::string> args;
  // The program's standard error, lossily decoded and untrimmed, as GitError keeps it;
  // empty when the program could not start. Shown trimmed.
  std::string standard_error;
  std::string message;               // "command failed", or the operating system's text
  std::optional<int32_t> exit_code;  // absent when it could not start or was killed

  // "<message>: <command line>", then the trimmed standard error on a line of its own
  // unless that is empty.
  std::string display() const;
  // The trimmed standard error; empty when the program could not start.
  std::string detail() const;
};

// Runs `command` to completion with both streams captured (stdin /dev/null). Succeeds
// iff the program started and exited with status 0.
std::expected<process::Output, CommandError> run_checked(const process::Command& command);

// The program and its arguments joined by single spaces.
std::string command_line_text(const CommandError& error);

// A command as error texts show it: the program and its arguments (lossy UTF-8) joined by
// single spaces, each argument longer than 200 characters cut to its first 200 and "…",
// so that a command carrying a whole message stays readable.
std::string command_line(std::string_view program, const std::vector<std::string>& args);

}  // namespace varnel
