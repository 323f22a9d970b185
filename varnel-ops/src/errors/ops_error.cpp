/*
 * Renders an OpsError as text and finds the standard error behind a failure.
 */
#include "varnel/ops/ops_error.hpp"

#include <fmt/format.h>

#include "varnel/engine/text.hpp"

namespace varnel::ops {

// Git, Core and Load put a prefix before the held engine error's own display; a cause holding
// nothing leaves only the prefix.
std::string OpsError::display() const {
  const auto wrapped = [this] {
    return std::visit(
        [](const auto& error) -> std::string {
          if constexpr (std::is_same_v<std::decay_t<decltype(error)>, std::monostate>) {
            return {};
          } else {
            return error.display();
          }
        },
        cause);
  };
  switch (kind) {
    case Kind::Git:
      return fmt::format("git error: {}", wrapped());
    case Kind::Core:
      return fmt::format("core error: {}", wrapped());
    case Kind::Load:
      return fmt::format("load error: {}", wrapped());
    case Kind::Io:
      return fmt::format("io error: {}", message);
    case Kind::CommandFailed:
      // The standard error goes on its own line even when empty, which leaves a trailing newline.
      return fmt::format("command failed: {}\n{}", message, standard_error);
    case Kind::AgentFailed:
      return fmt::format("agent failed: {}", message);
    case Kind::Parse:
      return fmt::format("parse error: {}", message);
    case Kind::LintFailed:
      return "lint failed";
    case Kind::Interrupted:
    case Kind::Other:
      return message;
  }
  // Reached only if kind holds a value outside the enumeration.
  return message;
}

// The error's own standard error, when not empty, wins over that of the git or engine error it
// holds; either way it is trimmed.
std::string OpsError::detail() const {
  if (const auto* git = std::get_if<GitError>(&cause); git && standard_error.empty()) {
    return std::string(trim(git->standard_error));
  }
  if (const auto* engine = std::get_if<EngineError>(&cause); engine && standard_error.empty()) {
    return std::string(trim(engine->standard_error));
  }
  return std::string(trim(standard_error));
}

}  // namespace varnel::ops
