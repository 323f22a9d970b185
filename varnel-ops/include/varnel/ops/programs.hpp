#pragma once
// How the ops layer runs programs: by name from PATH, with the caller's environment, in the
// working directory it is given (never through `git -C`), waiting for the exit.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "varnel/engine/process.hpp"
#include "varnel/ops/errors.hpp"

namespace varnel::ops {

using Args = std::vector<std::string>;

// A captured run, both streams decoded as lossy UTF-8 and untrimmed.
struct Captured {
  process::ExitStatus status;
  std::string out;
  std::string err;

  bool success() const { return status.success(); }
};

// Status only: every standard stream is inherited. Io when the program cannot be started.
OpsResult<process::ExitStatus> run_status(const std::filesystem::path& dir, std::string_view program, const Args& args);

// Captured, stdin /dev/null. Io when the program cannot be started.
OpsResult<Captured> run_captured(const std::filesystem::path& dir, std::string_view program, const Args& args);

// Checked through the engine's checked runner: the decoded standard output on exit 0,
// otherwise CommandFailed with "<program> <args...>" and the trimmed standard error
// (empty when the program could not be started).
OpsResult<std::string> run_checked(const std::filesystem::path& dir, std::string_view program, const Args& args);

// The captured standard error without surrounding white space.
std::string stderr_text(const Captured& output);

// True only if `name --version` started and exited 0; its output is discarded. Never fails.
bool tool_available(std::string_view name);

}  // namespace varnel::ops
