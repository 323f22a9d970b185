#pragma once
// Moving on from a finished branch: its pull request goes to squash auto-merge, and a fresh
// branch with a generated name starts from where the work stands.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "varnel/ops/ops_error.hpp"
#include "varnel/ops/reporter.hpp"

namespace varnel::ops {

struct NextOptions {
  std::optional<std::string> wave_name;  // base of the new name; else the worktree suffix, else the branch
  bool block = false;                    // wait until the pull request is merged
  bool create_pr = false;                // create the pull request when there is none
  bool rebase = true;                    // rebase onto the default branch first
};

// Commits and pushes pending work, optionally rebases, hands the pull request to squash
// auto-merge (creating it or waiting for it as asked), then creates and pushes the new
// branch. Returns its name. Refuses to run on the default branch.
//
// The new branch's configuration records the branch it was started from (before it is
// created) and its commit once it is pushed. Run again on a branch whose start was cut
// short, next finishes it (commits what is pending, pushes it with its upstream); run again
// on a branch it started that is still at that commit with nothing uncommitted, it returns
// that branch and does nothing. A rebase of its own left stopped is started over.
OpsResult<std::string> next_branch(const std::filesystem::path& repo, const NextOptions& options, Reporter& reporter);

// Rewrites the pull request's title and body with an agent (a refused edit is ignored) and
// enables squash auto-merge; a refused merge request is Other "failed to enable auto-merge".
OpsResult<void> enable_auto_merge(const std::filesystem::path& repo, uint64_t number);

// `name` when no branch of that name exists; otherwise `name` + "." + `words()`, again and
// again, until the name is free.
std::string free_branch_name(std::string name, const std::function<bool(std::string_view)>& taken,
                             const std::function<std::string()>& words);

// The monotonic clock and the pause of the merge wait; tests pass their own.
struct WaitClock {
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
  std::function<void(std::chrono::seconds)> sleep;  // empty: the calling thread sleeps
};

inline constexpr std::chrono::seconds kMergePollInterval{5};
inline constexpr std::chrono::seconds kMergeWaitLimit{600};

// Asks for the pull request's state every five seconds until it is merged (success),
// closed (Other "PR closed without merge") or ten minutes have passed (Other "timeout
// waiting for merge"). The time is checked before each query. Ctrl-C (seen by an
// InterruptScope) ends the pause within a fraction of a second: Interrupted.
OpsResult<void> wait_for_merge(const std::filesystem::path& repo, uint64_t number, const WaitClock& clock = {});

// The same loop over any state query: what `wait_for_merge` runs with `pr_state`.
OpsResult<void> wait_for_state(const std::function<OpsResult<std::optional<std::string>>()>& state,
                               const WaitClock& clock);

}  // namespace varnel::ops
