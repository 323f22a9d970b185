#pragma once
// How the ops layer runs programs: by name from PATH, with the caller's environment, in the
// working directory it is given (never through `git -C`), waiting for the exit. Standard
// input is /dev/null, and git and gh run with their prompts switched off
// (GIT_TERMINAL_PROMPT=0, GH_PROMPT_DISABLED=1): no child waits for an answer on the
// terminal. A child ended by a signal, and any start after Ctrl-C was seen (see
// varnel/engine/interrupts.hpp), is Interrupted.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "varnel/engine/process.hpp"
#include "varnel/ops/ops_error.hpp"

namespace varnel::ops {

using Args = std::vector<std::string>;

// A captured run, both streams decoded as lossy UTF-8 and untrimmed.
struct Captured {
  process::ExitStatus status;
  std::string out;
  std::string err;

  bool success() const { return status.success(); }
};

// Status only: stdout and stderr are inherited. Io when the program cannot be started.
OpsResult<process::ExitStatus> run_status(const std::filesystem::path& dir, std::string_view program, const Args& args);

// Captured, stdin /dev/null. Io when the program cannot be started.
OpsResult<Captured> run_captured(const std::filesystem::path& dir, std::string_view program, const Args& args);

// Checked: the decoded standard output on exit 0, otherwise CommandFailed with the
// command as error texts show it (command_line) and the trimmed standard error (empty
// when the program could not be started).
OpsResult<std::string> run_checked(const std::filesystem::path& dir, std::string_view program, const Args& args);

// The captured standard error without surrounding white space.
std::string stderr_text(const Captured& output);

// True only if `name --version` started and exited 0; its output is discarded. Never fails.
bool tool_available(std::string_view name);

}  // namespace varnel::ops
