/*
 * Thin bundles over other workflows for the hand-off steps. commit_and_push fixes the commit
 * options, rebase_onto_default aims at origin's default branch with a push, and
 * root_default_branch pairs the main checkout with its default branch.
 */
#include "helpers/handoff.hpp"

#include "varnel/engine/git.hpp"
#include "varnel/engine/worktrees.hpp"
#include "varnel/ops/commit.hpp"
#include "varnel/ops/git_helpers.hpp"
#include "varnel/ops/rebase_recovery.hpp"

namespace varnel::ops {
namespace fs = std::filesystem;

OpsResult<bool> commit_and_push(const fs::path& repo, bool create_draft_pr, Reporter& reporter) {
  CommitOptions options;
  options.add = true;
  // Lint is off because land runs lint_with_fix itself beforehand when asked.
  options.lint = false;
  options.push = true;
  options.create_draft_pr = create_draft_pr;
  return commit_workflow(repo, options, reporter);
}

OpsResult<void> rebase_onto_default(const fs::path& repo, std::string_view default_branch, Reporter& reporter) {
  return rebase_with_recovery(repo, {.onto = "origin/" + std::string(default_branch), .push = true}, reporter);
}

OpsResult<RootBranch> root_default_branch(const fs::path& repo) {
  fs::path root = main_checkout(repo);
  // Asked of the root, so a linked worktree gets the same default branch.
  auto branch = default_branch_of(root);
  if (!branch) return failure_of(branch);
  return RootBranch{std::move(root), std::move(*branch)};
}

}  // namespace varnel::ops
