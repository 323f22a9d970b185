/*
 * Holds one process-wide sink and the lowest level passed to it. emit drops events below that
 * level before it touches the sink, and the threshold stays at Level::Off until a non-empty sink
 * is installed.
 */
#include "varnel/engine/log.hpp"

#include <atomic>

namespace varnel::log {
namespace {

std::atomic<int> min_enabled{static_cast<int>(Level::Off)};
Sink& installed() {
  static Sink sink;
  return sink;
}

}  // namespace

bool enabled(Level level) { return static_cast<int>(level) >= min_enabled.load(std::memory_order_relaxed); }

void emit(const Event& event) {
  if (!enabled(event.level)) return;
  if (const Sink& sink = installed()) sink(event);
}

void set_sink(Sink sink, Level min_level) {
  // The threshold drops to Off before the swap and rises only for a non-empty sink, so installing
  // an empty sink leaves logging off.
  min_enabled.store(static_cast<int>(Level::Off), std::memory_order_relaxed);
  installed() = std::move(sink);
  if (installed()) min_enabled.store(static_cast<int>(min_level), std::memory_order_release);
}

}  // namespace varnel::log
