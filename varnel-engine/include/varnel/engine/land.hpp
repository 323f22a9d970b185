#pragma once
// Landing a branch on the main branch, by merge or squash. Nothing done before a failure
// is undone.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "varnel/engine/git.hpp"

namespace varnel {

struct LandOutcome {
  std::string merged_commit;    // HEAD of the main branch after landing
  bool branch_deleted = false;  // the landed branch could be deleted with `git branch -d`
};

// Lands the branch checked out in `worktree` on `main_branch`: checks out the main branch,
// merges (a merge commit "Merge <branch>" with `merge_commit`, else one squash commit
// "Squash merge <branch>"), then tries a safe delete of the branch. On a failed merge the
// worktree stays on the main branch as git left it. A detached HEAD has no branch to land
// and is refused before anything changes.
// "vn land <branch>": git_land checks out the main branch and merges under this reflog
// action, so HEAD's reflog tells a land that was cut short after its checkout.
std::string land_reflog_action(std::string_view branch);

// A merge stopped in a worktree and not concluded (git's MERGE_HEAD state): the commit
// being merged and the first line of the message git prepared.
struct StoppedMerge {
  std::string merge_head;
  std::string message;
};

// The merge stopped in `worktree`, if any; read from its git directory without git.
std::optional<StoppedMerge> git_stopped_merge(const std::filesystem::path& worktree);

GitResult<LandOutcome> git_land(const std::filesystem::path& worktree, bool merge_commit, std::string_view main_branch);

// The rest of git_land for a worktree that already has the main branch checked out (a
// land cut short after its checkout): the merge of `branch` (git finds nothing to do when
// the main branch holds it already) and the safe delete.
GitResult<LandOutcome> git_land_checked_out(const std::filesystem::path& worktree, bool merge_commit,
                                            std::string_view branch);

}  // namespace varnel
