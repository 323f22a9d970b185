#pragma once
// The error of a program whose failure is an error (run_checked.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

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

// The program and its arguments joined by single spaces, as command_line shows them.
std::string command_line_text(const CommandError& error);

// A command as error texts show it: the program and its arguments (lossy UTF-8) joined by
// single spaces, each argument longer than 200 characters cut to its first 200 and "…",
// so that a command carrying a whole message stays readable.
std::string command_line(std::string_view program, const std::vector<std::string>& args);

}  // namespace varnel
