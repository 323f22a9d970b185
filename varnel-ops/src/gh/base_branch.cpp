#include "varnel/engine/git.hpp"
#include "varnel/engine/text.hpp"
#include "varnel/engine/worktrees.hpp"
#include "varnel/ops/programs.hpp"
#include "varnel/ops/pull_requests.hpp"

namespace varnel::ops {
namespace {

// Whether gh reports the pull request of `branch` as merged; false for every other answer.
OpsResult<bool> pr_of_branch_merged(const std::filesystem::path& repo, const std::string& branch) {
  auto output = run_captured(repo, "gh", {"pr", "view", branch, "--json", "state", "-q", ".state"});
  if (!output) return std::unexpected(std::move(output.error()));
  if (!output->success()) return false;
  return upper_state(trim(output->out)) == "MERGED";
}

}  // namespace

OpsResult<std::string> pr_base_branch(const std::filesystem::path& repo) {
  const auto root = git_main_repo_root(repo).value_or(repo);
  auto branch = git_current_branch(repo);
  if (!branch) return std::unexpected(OpsError::git(std::move(branch.error())));
  if (!*branch) return std::unexpected(OpsError::other("not on a branch"));

  if (auto worktrees = git_list_worktrees(root)) {
    for (const auto& entry : *worktrees) {
      if (entry.branch != **branch) continue;
      if (entry.upstream && *entry.upstream != **branch) {
        // A stacked branch targets its parent until the parent's pull request has merged.
        if (*entry.upstream == "main") return std::string("main");
        auto merged = pr_of_branch_merged(repo, *entry.upstream);
        if (!merged) return std::unexpected(std::move(merged.error()));
        return *merged ? std::string("main") : *entry.upstream;
      }
      break;
    }
  }

  auto fallback = git_get_default_branch(root);
  if (!fallback) return std::unexpected(OpsError::git(std::move(fallback.error())));
  return std::move(*fallback);
}

}  // namespace varnel::ops
