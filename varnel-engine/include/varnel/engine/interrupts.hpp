#pragma once
// Noticing Ctrl-C during a chain of programs. The SIGINT of a Ctrl-C reaches the whole
// foreground process group: the child running at that moment dies of it, and the caller
// (an interpreter with a handler of its own) is only told once control returns to it. A
// chain of programs must stop at once instead of reading the dead child's silence as an
// answer and starting the next one.

#include <string>

namespace varnel::process {

// While at least one scope is alive, SIGINT is noted here and then handed on to the
// handler that was in place before the first scope (so the interpreter still raises its
// KeyboardInterrupt once the call returns). Nothing is installed when SIGINT is ignored.
// Scopes nest and may live on several threads; the last one to end puts the previous
// handler back and forgets the SIGINT.
class InterruptScope {
 public:
  InterruptScope();
  ~InterruptScope();
  InterruptScope(const InterruptScope&) = delete;
  InterruptScope& operator=(const InterruptScope&) = delete;
};

// True iff SIGINT arrived while a scope was alive. Every program start fails once it is
// (see process.hpp), so nothing runs after the interruption.
bool interrupted();

// "SIGINT", "SIGTERM", ... for the signals a user or the system sends; "signal N" for
// the others.
std::string signal_name(int signal);

}  // namespace varnel::process
