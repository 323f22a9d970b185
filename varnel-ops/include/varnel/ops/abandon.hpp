#pragma once
// Throwing a branch away: its pull request closed, its remote and local branch deleted,
// its worktree removed.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "varnel/engine/worktrees.hpp"
#include "varnel/ops/errors.hpp"
#include "varnel/ops/reporter.hpp"

namespace varnel::ops {

struct AbandonOptions {
  std::optional<std::string> branch;  // the current branch of `repo` when absent
  bool force = false;                 // discard uncommitted changes, and do not ask
};

// The first worktree of `root`, in git's order, with `branch` checked out.
OpsResult<std::optional<WorktreeEntry>> find_worktree_entry(const std::filesystem::path& root, std::string_view branch);

// Only the preparation can fail: finding the branch and its worktree, the refusal of the
// default branch (Other "cannot abandon {}"), the clean check, the refusal of uncommitted
// changes without `force`, and a declined confirmation (Other "abandon cancelled", with
// nothing changed). The cleanup steps that follow are best
// effort and report nothing.
OpsResult<void> abandon_branch(const std::filesystem::path& repo, const AbandonOptions& options, Reporter& reporter);

}  // namespace varnel::ops
