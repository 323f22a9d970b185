#pragma once
// The kinds of the engine's loading and operation errors (LoadError, EngineError) and
// their display texts, kept in one place so that both types word a kind alike.

#include <string>
#include <string_view>

namespace varnel {

enum class ErrorKind {
  FlowNotFound,       // "flow not found: "; no operation produces it
  StepNotFound,       // "step not found: "
  DirectionNotFound,  // "direction not found: "; loading only
  InvalidFlow,        // "invalid flow: "; no operation produces it
  InvalidStep,        // "invalid step: "; loading only
  InvalidDirection,   // "invalid direction: "; no operation produces it
  ExecutionFailed,    // "execution failed: "; engine operations only
  Worktree,           // "worktree error: "; no operation produces it
  Store,              // "store error: "; no operation produces it
  Io,                 // "io error: "
};

// The kind's prefix followed by `message`, e.g. "step not found: deploy".
std::string display_error(ErrorKind kind, std::string_view message);

}  // namespace varnel
