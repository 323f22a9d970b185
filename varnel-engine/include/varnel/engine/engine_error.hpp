#pragma once
// The error of engine operations outside the git layer (context gathering, agent runs).

#include <string>

#include "varnel/engine/error_kind.hpp"

namespace varnel {

// The operations produce StepNotFound, ExecutionFailed and Io.
struct EngineError {
  using Kind = ErrorKind;

  Kind kind = Kind::Io;
  std::string message;
  // The standard error of the program whose failure this reports, or what the engine
  // knows of a program that could not start; kept for callers, not shown.
  std::string standard_error = {};

  static EngineError step_not_found(std::string name) { return {Kind::StepNotFound, std::move(name)}; }
  static EngineError execution_failed(std::string message) { return {Kind::ExecutionFailed, std::move(message)}; }
  static EngineError io(std::string message) { return {Kind::Io, std::move(message)}; }

  // The display text, e.g. "execution failed: Empty command".
  std::string display() const { return display_error(kind, message); }
  // The trimmed standard error, or nothing.
  std::string detail() const;
};

}  // namespace varnel
