#pragma once
// Rebasing the checked-out branch, with the conflicts reported when it stops on them.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "varnel/engine/git.hpp"

namespace varnel {

struct RebaseOutcome {
  bool success = false;
  std::optional<std::vector<std::string>> conflicts;  // paths as git prints them; only when
                                                      // the rebase stopped on conflicts
  std::optional<std::string> new_head;                // only after a successful rebase
  std::string standard_error;                         // git's, when the rebase failed
};

// The reflog action of the rebases git_rebase starts: every entry they write to HEAD's
// reflog begins with it, which tells them from anyone else's.
inline constexpr std::string_view kRebaseReflogAction = "vn rebase";

// A rebase that stopped in a worktree and is still under way (git's rebase-merge or
// rebase-apply state).
struct StoppedRebase {
  std::optional<std::string> branch;  // the branch being rebased, when it is one
  bool started_here = false;          // by git_rebase, and nothing written to HEAD since
};

// The rebase stopped in `worktree`, if any. The state is read from the git directory; git
// runs only when there is one, to read HEAD's latest reflog entry.
GitResult<std::optional<StoppedRebase>> git_stopped_rebase(const std::filesystem::path& worktree);

// Rebases the checked-out branch onto `onto` (with `base_commit`: replays only the commits
// after it). A rebase that fails is aborted and reported as `success` false with the
// conflicted paths, if any; it is not an error. A rebase that was already in progress
// before the call is left alone, never aborted.
GitResult<RebaseOutcome> git_rebase(const std::filesystem::path& worktree, std::string_view onto,
                                    std::optional<std::string_view> base_commit = std::nullopt);

}  // namespace varnel
