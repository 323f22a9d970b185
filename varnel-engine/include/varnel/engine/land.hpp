#pragma once
// Landing a branch on the main branch, by merge or squash. Nothing done before a failure
// is undone.

#include <filesystem>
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
GitResult<LandOutcome> git_land(const std::filesystem::path& worktree, bool merge_commit, std::string_view main_branch);

}  // namespace varnel
