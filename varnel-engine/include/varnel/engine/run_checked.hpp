#pragma once
// Running a program whose failure is an error: a non-zero exit or a program that cannot
// start. The ops layer runs its own programs (git, gh, lint tools) this way.

#include <expected>

#include "varnel/engine/command_error.hpp"
#include "varnel/engine/process.hpp"

namespace varnel {

// Runs `command` to completion with both streams captured (stdin /dev/null). Succeeds
// iff the program started and exited with status 0.
std::expected<process::Output, CommandError> run_checked(const process::Command& command);

}  // namespace varnel
