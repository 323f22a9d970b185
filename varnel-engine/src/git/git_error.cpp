#include "varnel/engine/git_error.hpp"

#include <fmt/format.h>

#include "varnel/engine/text.hpp"

namespace varnel {

GitError GitError::command_failed(std::string command, std::string standard_error) {
  return GitError{Kind::CommandFailed, std::move(command), std::move(standard_error), {}};
}

GitError GitError::io(std::string message) { return GitError{Kind::Io, {}, {}, std::move(message)}; }

std::string GitError::display() const {
  return kind == Kind::Io ? fmt::format("io error: {}", message) : fmt::format("git command failed: {}", command);
}

std::string GitError::detail() const { return std::string(trim(standard_error)); }

}  // namespace varnel
