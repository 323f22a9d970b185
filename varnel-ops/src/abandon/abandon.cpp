#include "varnel/ops/abandon.hpp"

#include <fmt/format.h>

#include "varnel/engine/git.hpp"
#include "varnel/engine/remote.hpp"
#include "varnel/ops/programs.hpp"

namespace varnel::ops {
namespace fs = std::filesystem;

OpsResult<std::optional<WorktreeEntry>> find_worktree_entry(const fs::path& root, std::string_view branch) {
  auto entries = git_list_worktrees(root);
  if (!entries) return std::unexpected(OpsError::git(std::move(entries.error())));
  for (WorktreeEntry& entry : *entries) {
    if (entry.branch == branch) return std::move(entry);
  }
  return std::nullopt;
}

OpsResult<void> abandon_branch(const fs::path& repo, const AbandonOptions& options, Reporter& reporter) {
  const fs::path root = git_main_repo_root(repo).value_or(repo);

  std::string branch;
  if (options.branch) {
    branch = *options.branch;
  } else {
    auto current = git_current_branch(repo);
    if (!current) return std::unexpected(OpsError::git(std::move(current.error())));
    if (!*current) return std::unexpected(OpsError::other("not on a branch"));
    branch = std::move(**current);
  }

  // Abandoning would delete the default branch on origin and close nothing of use.
  auto default_branch = git_get_default_branch(root);
  if (!default_branch) return std::unexpected(OpsError::git(std::move(default_branch.error())));
  if (branch == *default_branch) return std::unexpected(OpsError::other(fmt::format("cannot abandon {}", branch)));

  auto entry = find_worktree_entry(root, branch);
  if (!entry) return std::unexpected(std::move(entry.error()));
  if (!*entry) return std::unexpected(OpsError::other(fmt::format("no worktree found for '{}'", branch)));
  const fs::path worktree = (*entry)->path;

  auto clean = git_is_clean(worktree);
  if (!clean) return std::unexpected(OpsError::git(std::move(clean.error())));
  if (!options.force) {
    if (!*clean) return std::unexpected(OpsError::other("uncommitted changes; use --force"));
    if (!reporter.confirm(fmt::format("Abandon branch '{}' (close PR, delete remote, remove worktree)?", branch))) {
      return std::unexpected(OpsError::other("abandon cancelled"));
    }
  }

  // Best effort, always all four, in this order.
  (void)run_status(root, "gh", {"pr", "close", branch});
  (void)git_delete_remote_branch(root, "origin", branch);
  (void)git_worktree_remove(root, worktree);
  (void)git_delete_local_branch(root, branch);
  return {};
}

}  // namespace varnel::ops
