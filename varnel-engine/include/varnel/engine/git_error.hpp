#pragma once
// The error of the git command layer and the result type of its operations.

#include <expected>
#include <string>

namespace varnel {

// The error of every operation of the git layer.
struct GitError {
  enum class Kind { CommandFailed, Io, Interrupted };

  Kind kind = Kind::CommandFailed;
  // CommandFailed: the command line as the user would type it ("git rev-parse HEAD").
  std::string command;
  // CommandFailed: the program's standard error, lossily decoded and untrimmed. Kept for
  // callers that want it; it is not part of the display text.
  std::string standard_error;
  // Io: the operating system's description of the failure to start or wait for a program.
  // Interrupted: "interrupted: git push … ended by SIGINT".
  std::string message;

  static GitError command_failed(std::string command, std::string standard_error);
  static GitError io(std::string message);
  // git ended by a signal: it answered nothing, and the caller stops.
  static GitError interrupted(std::string message);

  // "git command failed: {command}", "io error: {message}", or an Interrupted message.
  std::string display() const;
  // The trimmed standard error; empty for Io.
  std::string detail() const;
};

template <typename T>
using GitResult = std::expected<T, GitError>;

}  // namespace varnel
