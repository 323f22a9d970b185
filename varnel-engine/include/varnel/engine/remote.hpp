#pragma once
// Exchanging commits with a remote: pushing, fetching, and bringing the main branch up to
// date. Nothing done before a failure is undone.

#include <filesystem>
#include <string_view>

#include "varnel/engine/git.hpp"

namespace varnel {

// `git push`, with --force-with-lease when asked.
GitResult<void> git_push(const std::filesystem::path& worktree, bool force_with_lease);

// `git push -u <remote> <branch>`.
GitResult<void> git_push_with_upstream(const std::filesystem::path& worktree, std::string_view remote,
                                       std::string_view branch);

// `git fetch <remote> <refspec>`.
GitResult<void> git_fetch(const std::filesystem::path& repo, std::string_view remote, std::string_view refspec);

// Fetches origin's `main_branch`; when `main_branch` is checked out, the tree is clean and
// every commit of it is on origin's copy, resets it hard to the fetched commit. Returns false
// iff it refused a dirty main branch or one holding commits that origin lacks (a local land
// not yet pushed), or the reset failed; on any other branch, or a detached HEAD, only the
// fetch happens.
GitResult<bool> git_sync_main(const std::filesystem::path& repo, std::string_view main_branch);

}  // namespace varnel
