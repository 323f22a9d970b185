#pragma once
// Finishing a branch: its work committed and rebased, its scratch notes cleared in a commit
// of their own, then merged locally or handed to GitHub's squash auto-merge.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "varnel/ops/ops_error.hpp"
#include "varnel/ops/reporter.hpp"

namespace varnel::ops {

struct LandOptions {
  std::optional<std::string> worktree;  // a path, or a branch whose worktree sits beside the main checkout
  bool strict = false;                  // refuse a dirty tree instead of committing it
  bool local = false;                   // merge locally instead of through GitHub
  bool create_pr = false;               // create the pull request when none is open
  bool lint = true;                     // lint (with one agent fix) first
};

inline constexpr std::string_view kClearScratchMessage = "vn land: clear scratch/";

// Lands the branch checked out in the resolved worktree. Returns only once it has merged
// locally or auto-merge is enabled; it does not wait for GitHub.
//
// Run again after an interruption, it goes on from where that run stopped: a rebase of its
// own left stopped is started over, a clearing of scratch/ cut short before its commit is
// finished in that commit, and a local land that had checked the default branch out in the
// worktree (its reflog tells which branch) is finished there.
OpsResult<void> land(const std::filesystem::path& repo, const LandOptions& options, Reporter& reporter);

struct LandTarget {
  std::filesystem::path path;  // the worktree to land
  std::filesystem::path root;  // the main checkout
};

// No `worktree`: `repo` itself. Otherwise the path it names when something exists there,
// else the engine's worktree path for it as a branch name, else Other "worktree not
// found: {}".
OpsResult<LandTarget> resolve_land_worktree(const std::filesystem::path& repo,
                                            const std::optional<std::string>& worktree);

// Removes from <path>/scratch what the branch holds (the files git tracks there; the
// directory stays), commits "vn land: clear scratch/" and pushes. What exists only on disk
// stays: ignored files, and nested repositories (a gitlink is dropped from the branch, the
// repository itself is kept). A tracked symbolic link is removed as a link; nothing outside
// the worktree is deleted, so a scratch/ that is itself a link is left alone.
OpsResult<void> clear_scratch(const std::filesystem::path& path, Reporter& reporter);

// Where a local land of `branch` merges: the checkout that has `default_branch` checked
// out (the main checkout, in the usual layout), or nothing when none has. A merge of
// `branch` that an interrupted land left unconcluded there is aborted first; Other when
// the checkout has uncommitted changes, which a merge there could tangle with.
OpsResult<std::optional<std::filesystem::path>> local_merge_checkout(const std::filesystem::path& root,
                                                                     std::string_view default_branch,
                                                                     std::string_view branch);

// Merges `branch` into `default_branch` ("Merge <branch>", never a fast-forward), then
// deletes `branch` on origin. Without `checkout`, the engine's local-merge land in `path`
// (which checks the default branch out there); with it, the merge happens in that checkout
// and a merge that fails is aborted, leaving it as it was.
OpsResult<void> land_local(const std::filesystem::path& path, std::string_view default_branch, std::string_view branch,
                           const std::optional<std::filesystem::path>& checkout);

// Success when a pull request is open; otherwise creates one when `create_pr`, else Other
// "no open PR found; run vn ops pr or use --create-pr".
OpsResult<void> ensure_pr_for_land(const std::filesystem::path& path, bool create_pr, Reporter& reporter);

// Rewrites the pull request's title and body with an agent, marks it ready and enables
// squash auto-merge with that title and body.
OpsResult<void> merge_via_github(const std::filesystem::path& path, Reporter& reporter);

}  // namespace varnel::ops
