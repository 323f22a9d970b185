#include "varnel/ops/abandon.hpp"

#include <functional>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "varnel/engine/git.hpp"
#include "varnel/engine/interrupts.hpp"
#include "varnel/engine/remote.hpp"
#include "varnel/engine/text.hpp"
#include "varnel/ops/git_helpers.hpp"
#include "varnel/ops/programs.hpp"
#include "varnel/ops/pull_request_client.hpp"

namespace varnel::ops {
namespace fs = std::filesystem;

OpsResult<std::optional<WorktreeEntry>> find_worktree_entry(const fs::path& root, std::string_view branch) {
  auto entries = git_list_worktrees(root);
  if (!entries) return failure_of(entries);
  for (WorktreeEntry& entry : *entries) {
    if (entry.branch == branch) return std::move(entry);
  }
  return std::nullopt;
}

namespace {

// Whether origin has `branch`. When origin cannot be asked, the deletion is tried and
// tells.
bool origin_may_have(const fs::path& root, std::string_view branch) {
  auto configured = run_captured(root, "git", {"config", "--get", "remote.origin.url"});
  if (!configured || !configured->success()) return false;
  auto listed = run_captured(root, "git", {"ls-remote", "--heads", "origin", fmt::format("refs/heads/{}", branch)});
  if (!listed || !listed->success()) return true;
  return !trim(listed->out).empty();
}

// One cleanup step: what it does, what it removes.
struct Step {
  std::string action;  // "close pull request #3"
  std::string leaves;  // "pull request #3", named while it is still there
  std::function<OpsResult<void>()> run;
};

}  // namespace

OpsResult<void> abandon_branch(const fs::path& repo, const AbandonOptions& options, Reporter& reporter) {
  const process::InterruptScope interrupts;  // Ctrl-C stops the chain at once
  const fs::path root = main_checkout(repo);

  std::string branch;
  if (options.branch) {
    branch = *options.branch;
  } else {
    auto current = checked_out_branch(repo);
    if (!current) return failure_of(current);
    branch = std::move(*current);
  }

  // Abandoning would delete the default branch on origin and close nothing of use.
  auto default_branch = default_branch_of(root);
  if (!default_branch) return failure_of(default_branch);
  if (branch == *default_branch) return std::unexpected(OpsError::other(fmt::format("cannot abandon {}", branch)));

  auto entry = find_worktree_entry(root, branch);
  if (!entry) return failure_of(entry);
  if (!*entry) return std::unexpected(OpsError::other(fmt::format("no worktree found for '{}'", branch)));
  const fs::path worktree = (*entry)->path;
  // git would refuse to remove it after the pull request and origin's branch were gone.
  if ((*entry)->locked) {
    return std::unexpected(
        OpsError::other(fmt::format("the worktree {} of '{}' is locked; unlock it first", worktree.native(), branch)));
  }

  auto clean = git_is_clean(worktree);
  if (!clean) return failure_of(clean);
  if (!options.force) {
    if (!*clean) return std::unexpected(OpsError::other("uncommitted changes; use --force"));
    if (!reporter.confirm(fmt::format("Abandon branch '{}' (close PR, delete remote, remove worktree)?", branch))) {
      return std::unexpected(OpsError::other("abandon cancelled"));
    }
  }

  std::vector<Step> steps;
  if (gh_available()) {
    auto pr = find_open_pr_of(root, branch);
    if (!pr) return failure_of(pr);
    if (*pr) {
      const uint64_t number = (*pr)->number;
      steps.push_back({fmt::format("close pull request #{}", number), fmt::format("pull request #{}", number),
                       [&root, number] { return pr_close(root, number); }});
    }
  }
  if (origin_may_have(root, branch)) {
    steps.push_back({"delete origin's branch", "origin's branch",
                     [&] { return from_git(git_delete_remote_branch(root, "origin", branch)); }});
  }
  steps.push_back({fmt::format("remove worktree {}", worktree.native()), fmt::format("worktree {}", worktree.native()),
                   [&] { return from_git(git_worktree_remove(root, worktree)); }});
  steps.push_back(
      {"delete the local branch", "local branch", [&] { return from_git(git_delete_local_branch(root, branch)); }});

  for (size_t i = 0; i < steps.size(); ++i) {
    auto done = steps[i].run();
    if (done) continue;
    std::vector<std::string> left;
    for (size_t j = i; j < steps.size(); ++j) left.push_back(steps[j].leaves);
    return std::unexpected(OpsError::other(
        fmt::format("abandon of '{}' stopped: could not {}; left: {}", branch, steps[i].action, fmt::join(left, ", ")),
        done.error().detail()));
  }
  return {};
}

}  // namespace varnel::ops
