#pragma once
// The error of loading steps and directions (varnel/engine/catalogue.hpp).

#include <string>
#include <utility>

#include "varnel/engine/error_kind.hpp"

namespace varnel {

// The error of loading steps and directions. Loading produces StepNotFound,
// DirectionNotFound, InvalidStep and Io.
struct LoadError {
  using Kind = ErrorKind;

  Kind kind = Kind::Io;
  std::string message;

  static LoadError step_not_found(std::string name) { return {Kind::StepNotFound, std::move(name)}; }
  static LoadError direction_not_found(std::string name) { return {Kind::DirectionNotFound, std::move(name)}; }
  static LoadError invalid_step(std::string message) { return {Kind::InvalidStep, std::move(message)}; }
  static LoadError io(std::string message) { return {Kind::Io, std::move(message)}; }

  // The display text, e.g. "step not found: deploy".
  std::string display() const { return display_error(kind, message); }
};

}  // namespace varnel
