/*
 * Gives each error kind a fixed textual prefix and joins it with a message for display, and gives
 * an engine error's standard error without surrounding white space.
 */
#include "varnel/engine/error_kind.hpp"

#include "varnel/engine/engine_error.hpp"
#include "varnel/engine/text.hpp"

namespace varnel {

namespace {

std::string_view prefix_of(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::FlowNotFound:
      return "flow not found: ";
    case ErrorKind::StepNotFound:
      return "step not found: ";
    case ErrorKind::DirectionNotFound:
      return "direction not found: ";
    case ErrorKind::InvalidFlow:
      return "invalid flow: ";
    case ErrorKind::InvalidStep:
      return "invalid step: ";
    case ErrorKind::InvalidDirection:
      return "invalid direction: ";
    case ErrorKind::ExecutionFailed:
      return "execution failed: ";
    case ErrorKind::Worktree:
      return "worktree error: ";
    case ErrorKind::Store:
      return "store error: ";
    case ErrorKind::Io:
      return "io error: ";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer; it displays
  // as an io error.
  return "io error: ";
}

}  // namespace

std::string display_error(ErrorKind kind, std::string_view message) {
  const std::string_view prefix = prefix_of(kind);
  std::string text;
  text.reserve(prefix.size() + message.size());
  text.append(prefix).append(message);
  return text;
}

// Trimming drops the trailing newline a command's standard error usually ends with.
std::string EngineError::detail() const { return std::string(trim(standard_error)); }

}  // namespace varnel
