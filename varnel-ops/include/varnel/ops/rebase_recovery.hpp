#pragma once
// Rebasing with one agent-assisted retry: when the rebase stops on conflicts, an agent is
// handed the conflicted paths once, and the rebase runs once more.

#include <filesystem>
#include <string>
#include <string_view>

#include "varnel/ops/ops_error.hpp"
#include "varnel/ops/reporter.hpp"

namespace varnel::ops {

struct RebaseOptions {
  std::string onto;  // a branch, remote-tracking branch ("origin/main" is fetched first) or commit
  bool push = true;  // push the rebased branch
};

// The agent's task; {} is the conflicted paths, one per line.
inline constexpr std::string_view kConflictTask =
    "Resolve git rebase conflicts.\n\nConflicts:\n{}\n\nFix conflicts and ensure the rebase can be retried.";

// Success once a rebase (the first, or the one retry after the agent ran) completed and,
// with `push`, the branch was pushed. A rebase that failed twice, or failed without
// conflicts, is Other "rebase failed". At most one agent run and two rebases; no loop.
// A rebase of this layer's that an interruption left stopped is aborted first (see
// abort_interrupted_rebase); anyone else's stopped rebase is refused before any effect.
OpsResult<void> rebase_with_recovery(const std::filesystem::path& repo, const RebaseOptions& options,
                                     Reporter& reporter);

}  // namespace varnel::ops
