#pragma once
// Throwing a branch away: its pull request closed, its remote and local branch deleted,
// its worktree removed.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "varnel/engine/worktrees.hpp"
#include "varnel/ops/ops_error.hpp"
#include "varnel/ops/reporter.hpp"

namespace varnel::ops {

struct AbandonOptions {
  std::optional<std::string> branch;  // the current branch of `repo` when absent
  bool force = false;                 // discard uncommitted changes, and do not ask
};

// The first worktree of `root`, in git's order, with `branch` checked out.
OpsResult<std::optional<WorktreeEntry>> find_worktree_entry(const std::filesystem::path& root, std::string_view branch);

// Refuses before any effect: a branch or worktree that cannot be found, the default
// branch (Other "cannot abandon {}"), a locked worktree, uncommitted changes without
// `force`, and a declined confirmation (Other "abandon cancelled"). Then closes the
// branch's open pull request (found by its head branch; none when gh is missing), deletes
// origin's branch when origin has it, removes the worktree and deletes the local branch,
// in that order. A step that fails stops the rest: Other "abandon of '{branch}' stopped:
// could not {step}; left: {what is still there}", with the step's standard error.
//
// Once decided, the abandon is recorded in the branch's configuration with the worktree's
// path, so that the same call again, after an interruption, finishes it also when the
// worktree is gone already (given that path or the branch). A path where nothing is, and
// no abandon was begun, is Other "worktree not found: {}".
OpsResult<void> abandon_branch(const std::filesystem::path& repo, const AbandonOptions& options, Reporter& reporter);

}  // namespace varnel::ops
