#include "varnel/engine/git.hpp"
#include "varnel/engine/text.hpp"
#include "varnel/engine/worktrees.hpp"
#include "varnel/ops/git_helpers.hpp"
#include "varnel/ops/programs.hpp"
#include "varnel/ops/pull_request_client.hpp"

namespace varnel::ops {
namespace {

// Whether gh reports the pull request of `branch` as merged; false for every other answer.
OpsResult<bool> pr_of_branch_merged(const std::filesystem::path& repo, const std::string& branch) {
  auto output = run_captured(repo, "gh", {"pr", "view", branch, "--json", "state", "-q", ".state"});
  if (!output) return failure_of(output);
  if (!output->success()) return false;
  return upper_state(trim(output->out)) == "MERGED";
}

// The listing keeps only the last "/" component of an upstream, so "feat/x" tracking its
// own origin/feat/x shows as "x": the branch itself, not a branch it is stacked on.
bool tracks_itself(std::string_view branch, std::string_view upstream) {
  if (branch == upstream) return true;
  return branch.size() > upstream.size() && branch.ends_with(upstream) &&
         branch[branch.size() - upstream.size() - 1] == '/';
}

}  // namespace

OpsResult<std::string> pr_base_branch(const std::filesystem::path& repo) {
  const auto root = main_checkout(repo);
  auto branch = checked_out_branch(repo);
  if (!branch) return failure_of(branch);

  if (auto worktrees = git_list_worktrees(root)) {
    for (const auto& entry : *worktrees) {
      if (entry.branch != *branch) continue;
      if (entry.upstream && !tracks_itself(*branch, *entry.upstream)) {
        // A stacked branch targets its parent until the parent's pull request has merged,
        // and then the default branch, which need not be called main.
        if (*entry.upstream == "main") return std::string("main");
        auto merged = pr_of_branch_merged(repo, *entry.upstream);
        if (!merged) return failure_of(merged);
        if (!*merged) return *entry.upstream;
      }
      break;
    }
  }

  return default_branch_of(root);
}

}  // namespace varnel::ops
