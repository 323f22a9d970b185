/*
 * Builds git errors of three kinds, each factory filling only the fields of its kind, and gives
 * their display text and trimmed standard error.
 */
#include "varnel/engine/git_error.hpp"

#include <fmt/format.h>

#include "varnel/engine/text.hpp"

namespace varnel {

GitError GitError::command_failed(std::string command, std::string standard_error) {
  return GitError{Kind::CommandFailed, std::move(command), std::move(standard_error), {}};
}

GitError GitError::io(std::string message) { return GitError{Kind::Io, {}, {}, std::move(message)}; }

GitError GitError::interrupted(std::string message) { return GitError{Kind::Interrupted, {}, {}, std::move(message)}; }

std::string GitError::display() const {
  switch (kind) {
    case Kind::CommandFailed:
      return fmt::format("git command failed: {}", command);
    case Kind::Io:
      return fmt::format("io error: {}", message);
    case Kind::Interrupted:
      // An interrupted error shows its message with no prefix.
      return message;
  }
  return message;
}

std::string GitError::detail() const { return std::string(trim(standard_error)); }

}  // namespace varnel
