/*
 * Records whether SIGINT arrived while at least one InterruptScope is alive, without losing what
 * SIGINT did before. The first scope saves the existing action and installs on_interrupt, which
 * sets the seen flag and then hands the signal to the saved action. The last scope to end restores
 * that action and clears the flag. Scopes may nest and be made on several threads; their count is
 * kept under a mutex.
 */
#include "varnel/engine/interrupts.hpp"

#include <signal.h>

#include <atomic>
#include <mutex>

namespace varnel::process {
namespace {

std::mutex scopes_mutex;
int scopes = 0;               // guarded by scopes_mutex
bool installed = false;       // guarded by scopes_mutex
struct sigaction previous{};  // written under scopes_mutex before the handler is installed
std::atomic<bool> seen{false};

void on_interrupt(int signal, siginfo_t* info, void* context) {
  seen.store(true, std::memory_order_relaxed);
  if (previous.sa_flags & SA_SIGINFO) {
    if (previous.sa_sigaction) previous.sa_sigaction(signal, info, context);
  } else if (previous.sa_handler == SIG_DFL) {
    // What SIGINT would have done: end the process.
    sigaction(SIGINT, &previous, nullptr);
    // The default action is restored and the signal raised again, so the process still ends as
    // SIGINT would have ended it.
    raise(SIGINT);
  } else if (previous.sa_handler != SIG_IGN) {
    previous.sa_handler(signal);
  }
}

}  // namespace

InterruptScope::InterruptScope() {
  std::lock_guard lock(scopes_mutex);
  if (scopes++ > 0) return;
  struct sigaction current{};
  // When SIGINT is ignored, nothing is installed: the interrupt stays ignored and interrupted()
  // stays false.
  if (sigaction(SIGINT, nullptr, &current) != 0 ||
      (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN)) {
    return;
  }
  previous = current;
  struct sigaction watch{};
  watch.sa_sigaction = on_interrupt;
  watch.sa_mask = current.sa_mask;
  // SA_RESTART is copied from the old action so that interrupted system calls behave as they did
  // before.
  watch.sa_flags = SA_SIGINFO | SA_ONSTACK | (current.sa_flags & SA_RESTART);
  installed = sigaction(SIGINT, &watch, nullptr) == 0;
}

InterruptScope::~InterruptScope() {
  std::lock_guard lock(scopes_mutex);
  if (--scopes > 0) return;
  if (installed) sigaction(SIGINT, &previous, nullptr);
  installed = false;
  seen.store(false, std::memory_order_relaxed);
}

bool interrupted() { return seen.load(std::memory_order_relaxed); }

std::string signal_name(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    case SIGQUIT:
      return "SIGQUIT";
    case SIGKILL:
      return "SIGKILL";
    case SIGPIPE:
      return "SIGPIPE";
    case SIGABRT:
      return "SIGABRT";
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    default:
      return "signal " + std::to_string(signal);
  }
}

}  // namespace varnel::process
