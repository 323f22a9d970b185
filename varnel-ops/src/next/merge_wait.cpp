#include <thread>

#include "varnel/ops/next.hpp"
#include "varnel/ops/pull_request_client.hpp"

namespace varnel::ops {

OpsResult<void> wait_for_state(const std::function<OpsResult<std::optional<std::string>>()>& state,
                               const WaitClock& clock) {
  using std::chrono::duration_cast;
  using std::chrono::seconds;
  const auto start = clock.now();
  for (;;) {
    if (duration_cast<seconds>(clock.now() - start) >= kMergeWaitLimit) {
      return std::unexpected(OpsError::other("timeout waiting for merge"));
    }
    auto current = state();
    if (!current) return std::unexpected(std::move(current.error()));
    if (*current) {
      std::string upper = upper_state(**current);
      if (upper == "MERGED") return {};
      if (upper == "CLOSED") return std::unexpected(OpsError::other("PR closed without merge"));
    }
    if (clock.sleep) {
      clock.sleep(kMergePollInterval);
    } else {
      std::this_thread::sleep_for(kMergePollInterval);
    }
  }
}

OpsResult<void> wait_for_merge(const std::filesystem::path& repo, uint64_t number, const WaitClock& clock) {
  return wait_for_state([&] { return pr_state(repo, number); }, clock);
}

}  // namespace varnel::ops
