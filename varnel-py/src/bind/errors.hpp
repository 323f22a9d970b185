#pragma once
// Turning failures into Python exceptions. This is the only place where C++
// exceptions are caught wholesale: none may unwind into the interpreter.

#include "bind/python.hpp"

#include <concepts>
#include <exception>
#include <new>
#include <string>
#include <string_view>

namespace varnel::bind {

// Any error value with a display text; it reaches Python as RuntimeError(display()).
template <class E>
concept Displayable = requires(const E& e) {
  { e.display() } -> std::convertible_to<std::string>;
};

// A failure found by a wrapper itself, e.g. an argument value it does not accept.
struct Failure {
  std::string text;
  std::string display() const { return text; }
};

// Raises RuntimeError whose only argument is `text` (invalid UTF-8 becomes U+FFFD), with
// the attribute `stderr`: `detail` (the failing program's trimmed standard error), or None
// when it is empty. Where exceptions take notes (CPython 3.11), `detail` is also added as
// a note, so that a traceback shows it.
void raise_runtime_error(std::string_view text, std::string_view detail = {});

// With an error set: runs the Python signal handlers of signals that arrived meanwhile.
// When one raises (KeyboardInterrupt after a Ctrl-C that stopped a call), its exception
// replaces the error and takes it as its context.
void raise_pending_interrupt();

template <Displayable E>
void raise_error(const E& error) {
  if constexpr (requires {
                  { error.detail() } -> std::convertible_to<std::string>;
                }) {
    raise_runtime_error(error.display(), error.detail());
  } else {
    raise_runtime_error(error.display());
  }
}

// Raises the Python exception for a C++ exception caught at the boundary.
void raise_internal_fault(const char* where, const std::exception* fault);

// Runs `body` (returning a new reference or null with an exception set) so that any
// C++ exception becomes a Python exception raised from this call.
template <class Body>
PyObject* guarded(const char* where, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::exception& fault) {
    raise_internal_fault(where, &fault);
  } catch (...) {
    raise_internal_fault(where, nullptr);
  }
  return nullptr;
}

}  // namespace varnel::bind
