/*
 * Polls a pull request's state until it reads merged or closed, or the wait limit passes, pausing
 * between queries. A supplied clock and sleep replace real time and sleeping.
 */
#include <thread>

#include "varnel/engine/interrupts.hpp"
#include "varnel/ops/next.hpp"
#include "varnel/ops/pull_request_client.hpp"

namespace varnel::ops {
namespace {

// The pause between two queries, in slices short enough that Ctrl-C ends it within a
// fraction of a second.
void sleep_unless_interrupted(std::chrono::seconds pause) {
  constexpr std::chrono::milliseconds kSlice{100};
  const auto until = std::chrono::steady_clock::now() + pause;
  while (!process::interrupted() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(kSlice);
}

}  // namespace

OpsResult<void> wait_for_state(const std::function<OpsResult<std::optional<std::string>>()>& state,
                               const WaitClock& clock) {
  using std::chrono::duration_cast;
  using std::chrono::seconds;
  const auto start = clock.now();
  for (;;) {
    // The limit is checked only at the start of a round, after the pause that followed the
    // previous query.
    if (duration_cast<seconds>(clock.now() - start) >= kMergeWaitLimit) {
      return std::unexpected(OpsError::other("timeout waiting for merge"));
    }
    auto current = state();
    if (!current) return failure_of(current);
    // A missing state, or any state other than MERGED or CLOSED in upper_state's form, means
    // another round.
    if (*current) {
      std::string upper = upper_state(**current);
      if (upper == "MERGED") return {};
      if (upper == "CLOSED") return std::unexpected(OpsError::other("PR closed without merge"));
    }
    if (clock.sleep) {
      clock.sleep(kMergePollInterval);
    } else {
      sleep_unless_interrupted(kMergePollInterval);
    }
    // Checked after either kind of sleep, so an interruption during a supplied sleep also ends the
    // wait.
    if (process::interrupted()) return std::unexpected(OpsError::interrupted("interrupted: waiting for the merge"));
  }
}

OpsResult<void> wait_for_merge(const std::filesystem::path& repo, uint64_t number, const WaitClock& clock) {
  return wait_for_state([&] { return pr_state(repo, number); }, clock);
}

}  // namespace varnel::ops
