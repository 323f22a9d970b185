#pragma once
// The error of every ops operation. Errors of the engine are kept whole and shown inside
// the ops error's own text.

#include <expected>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "varnel/engine/engine_error.hpp"
#include "varnel/engine/git_error.hpp"
#include "varnel/engine/load_error.hpp"

namespace varnel::ops {

struct OpsError {
  // No workflow produces Load: the engine's loading errors reach the workflows as Core
  // errors of gathering. It stays for callers that wrap a LoadError themselves.
  enum class Kind { Git, Core, Load, Io, CommandFailed, AgentFailed, Parse, LintFailed, Interrupted, Other };

  Kind kind = Kind::Other;
  // Git, Core, Load: the engine's error.
  std::variant<std::monostate, GitError, EngineError, LoadError> cause;
  // Io: the operating system's text. CommandFailed: the command line. AgentFailed, Parse,
  // Interrupted, Other: the message.
  std::string message;
  // CommandFailed: the program's trimmed standard error, shown; empty when it could not
  // start. Other kinds: the standard error of the program whose failure this reports,
  // when there is one; kept for callers, not shown.
  std::string standard_error;

  static OpsError git(GitError error) { return {Kind::Git, std::move(error), {}, {}}; }
  static OpsError core(EngineError error) { return {Kind::Core, std::move(error), {}, {}}; }
  static OpsError load(LoadError error) { return {Kind::Load, std::move(error), {}, {}}; }
  static OpsError io(std::string message) { return {Kind::Io, {}, std::move(message), {}}; }
  static OpsError command_failed(std::string command, std::string standard_error) {
    return {Kind::CommandFailed, {}, std::move(command), std::move(standard_error)};
  }
  static OpsError agent_failed(std::string message) { return {Kind::AgentFailed, {}, std::move(message), {}}; }
  static OpsError parse(std::string message) { return {Kind::Parse, {}, std::move(message), {}}; }
  static OpsError lint_failed() { return {Kind::LintFailed, {}, {}, {}}; }
  // A program ended by a signal, or one not started because Ctrl-C came first: the
  // workflow stops. "interrupted: git push origin … ended by SIGINT".
  static OpsError interrupted(std::string message) { return {Kind::Interrupted, {}, std::move(message), {}}; }
  static OpsError other(std::string message, std::string standard_error = {}) {
    return {Kind::Other, {}, std::move(message), std::move(standard_error)};
  }

  // "git error: git command failed: git push", "command failed: gh pr edit\n<stderr>",
  // "lint failed", or an Interrupted or Other message alone.
  std::string display() const;

  // True for Interrupted, and for a Git error that is an interruption: the workflow stops
  // even where a failure would be ignored.
  bool interruption() const {
    const auto* git = std::get_if<GitError>(&cause);
    return kind == Kind::Interrupted || (git && git->kind == GitError::Kind::Interrupted);
  }

  // The standard error of the program whose failure this reports, trimmed: this error's
  // own or that of the engine error it holds. Empty when there is none.
  std::string detail() const;
};

template <typename T>
using OpsResult = std::expected<T, OpsError>;

// The error of a failed step, for the operation to return: an OpsError as it is, the git
// layer's error as Git, the engine's as Core. `failed` must hold an error; it is moved from.
template <typename T, typename E>
std::unexpected<OpsError> failure_of(std::expected<T, E>& failed) {
  if constexpr (std::is_same_v<E, OpsError>) {
    return std::unexpected(std::move(failed.error()));
  } else if constexpr (std::is_same_v<E, GitError>) {
    return std::unexpected(OpsError::git(std::move(failed.error())));
  } else {
    static_assert(std::is_same_v<E, EngineError>, "no ops error for this error type");
    return std::unexpected(OpsError::core(std::move(failed.error())));
  }
}

// A git layer result as an ops result, its error as Git.
template <typename T>
OpsResult<T> from_git(GitResult<T> result) {
  if (!result) return failure_of(result);
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*result);
  }
}

}  // namespace varnel::ops
