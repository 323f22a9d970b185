#include "varnel/ops/abandon.hpp"

#include <algorithm>
#include <functional>
#include <system_error>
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

// Written to the branch's configuration once the abandon is decided, before its first
// effect, with the worktree's path: a run that was cut short is finished by the same call
// again, also once the worktree is gone. It goes with the branch's configuration when the
// branch is deleted.
constexpr std::string_view kAbandoning = "vnabandon";

// The branches whose abandon is under way in the repository of `root`, with their worktree
// paths.
std::vector<std::pair<std::string, std::string>> abandons_under_way(const fs::path& root) {
  std::vector<std::pair<std::string, std::string>> found;
  auto entries = branch_config_entries(root, {kAbandoning});
  if (!entries) return found;
  for (auto& entry : *entries) found.emplace_back(std::move(entry.branch), std::move(entry.value));
  return found;
}

std::string absolute_text(const fs::path& path) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  return (ec ? path : absolute).lexically_normal().native();
}

// The main checkouts `worktree` may belong to when git cannot say (the worktree is gone):
// the engine puts a worktree beside its main checkout, named after it and a dot.
std::vector<fs::path> checkouts_beside(const fs::path& worktree) {
  std::vector<fs::path> found;
  const fs::path absolute = fs::path(absolute_text(worktree));
  const std::string name = absolute.filename().native();
  for (size_t dot = name.find('.'); dot != std::string::npos; dot = name.find('.', dot + 1)) {
    if (dot == 0) continue;
    const fs::path candidate = absolute.parent_path() / name.substr(0, dot);
    std::error_code ec;
    if (fs::is_directory(candidate / ".git", ec)) found.push_back(candidate);
  }
  return found;
}

// The abandon of the worktree `worktree` that an earlier run began: its main checkout and
// branch.
std::optional<std::pair<fs::path, std::string>> abandon_of_worktree(const fs::path& root, const fs::path& worktree) {
  std::vector<fs::path> roots{root};
  for (fs::path& beside : checkouts_beside(worktree)) roots.push_back(std::move(beside));
  const std::string wanted = absolute_text(worktree);
  for (const fs::path& candidate : roots) {
    for (auto& [branch, path] : abandons_under_way(candidate)) {
      if (path == wanted) return std::pair{candidate, std::move(branch)};
    }
  }
  return std::nullopt;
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
  fs::path root = main_checkout(repo);

  std::string branch;
  if (options.branch) {
    branch = *options.branch;
  } else {
    auto current = checked_out_branch(repo);
    if (!current) {
      // The worktree of an abandon that was cut short may be gone already.
      auto begun = abandon_of_worktree(root, repo);
      if (!begun) {
        std::error_code ec;
        if (!fs::exists(repo, ec))
          return std::unexpected(OpsError::other(fmt::format("worktree not found: {}", repo.native())));
        return failure_of(current);
      }
      root = std::move(begun->first);
      branch = std::move(begun->second);
    } else {
      branch = std::move(*current);
    }
  }

  // Abandoning would delete the default branch on origin and close nothing of use.
  auto default_branch = default_branch_of(root);
  if (!default_branch) return failure_of(default_branch);
  if (branch == *default_branch) return std::unexpected(OpsError::other(fmt::format("cannot abandon {}", branch)));

  auto entry = find_worktree_entry(root, branch);
  if (!entry) return failure_of(entry);
  std::optional<fs::path> worktree;
  if (*entry) {
    worktree = (*entry)->path;
    // git would refuse to remove it after the pull request and origin's branch were gone.
    if ((*entry)->locked) {
      return std::unexpected(OpsError::other(
          fmt::format("the worktree {} of '{}' is locked; unlock it first", worktree->native(), branch)));
    }
    auto clean = git_is_clean(*worktree);
    if (!clean) return failure_of(clean);
    if (!options.force) {
      if (!*clean) return std::unexpected(OpsError::other("uncommitted changes; use --force"));
      if (!reporter.confirm(fmt::format("Abandon branch '{}' (close PR, delete remote, remove worktree)?", branch))) {
        return std::unexpected(OpsError::other("abandon cancelled"));
      }
    }
    if (auto marked = set_branch_config(root, branch, kAbandoning, absolute_text(*worktree)); !marked) {
      return marked;
    }
  } else {
    // Without a worktree, only an abandon that an earlier run began and was cut short after
    // removing it goes on: that run was told to.
    const auto begun = abandons_under_way(root);
    if (std::none_of(begun.begin(), begun.end(), [&](const auto& b) { return b.first == branch; })) {
      return std::unexpected(OpsError::other(fmt::format("no worktree found for '{}'", branch)));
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
  } else {
    // A deletion on origin cut short can leave the remote-tracking branch.
    forget_remote_tracking_branch(root, branch);
  }
  if (worktree) {
    steps.push_back({fmt::format("remove worktree {}", worktree->native()),
                     fmt::format("worktree {}", worktree->native()),
                     [&] { return from_git(git_worktree_remove(root, *worktree)); }});
  }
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
