/*
 * Lands a worktree's current branch on the main branch. git_land checks the name and HEAD, checks
 * out the main branch under a reflog action naming the landed branch, then hands on to
 * git_land_checked_out, which merges with a merge commit or squashes and commits, records the new
 * HEAD and tries a safe delete of the branch. git_stopped_merge reads MERGE_HEAD and MERGE_MSG
 * straight from the git directory to report a merge that stopped part way.
 */
#include "varnel/engine/land.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "git/git_dir.hpp"
#include "git/runner.hpp"
#include "varnel/engine/text.hpp"

namespace varnel {

namespace {

// An error passes through untouched; output loses its surrounding white space.
GitResult<std::string> trimmed(GitResult<std::string> out) {
  if (!out) return std::unexpected(std::move(out.error()));
  return std::string(trim(*out));
}

// A non-zero exit becomes a CommandFailed error carrying the whole command line and git's standard
// error.
GitResult<std::string> judge_git(GitResult<process::Output> out, const GitArgs& args) {
  if (!out) return std::unexpected(std::move(out.error()));
  if (!out->status.success()) {
    return std::unexpected(GitError::command_failed(fmt::format("git {}", fmt::join(args, " ")), lossy_utf8(out->err)));
  }
  return lossy_utf8(out->out);
}

std::vector<std::pair<std::string, std::string>> reflog_action(std::string_view branch) {
  return {{"GIT_REFLOG_ACTION", land_reflog_action(branch)}};
}

}  // namespace

// The action text recorded in the reflog entries of a land.
std::string land_reflog_action(std::string_view branch) { return fmt::format("vn land {}", branch); }

std::optional<StoppedMerge> git_stopped_merge(const std::filesystem::path& worktree) {
  const auto git_dir = git_dir_of(worktree);
  if (!git_dir) return std::nullopt;
  auto head = git_dir_line(*git_dir, "MERGE_HEAD");
  if (!head) return std::nullopt;
  // A missing MERGE_MSG gives an empty message; only MERGE_HEAD decides whether a merge stopped.
  return StoppedMerge{std::string(trim(*head)), git_dir_line(*git_dir, "MERGE_MSG").value_or("")};
}

GitResult<LandOutcome> git_land(const std::filesystem::path& worktree, bool merge_commit,
                                std::string_view main_branch) {
  // Checked before any git command runs, so a refusal leaves the worktree untouched.
  if (auto refused = refuse_option_like(fmt::format("git checkout {}", main_branch), {main_branch})) {
    return std::unexpected(std::move(*refused));
  }
  // With --abbrev-ref, git prints the branch name, or "HEAD" when HEAD is detached.
  auto branch = trimmed(run_git(worktree, {"rev-parse", "--abbrev-ref", "HEAD"}));
  if (!branch) return std::unexpected(std::move(branch.error()));
  // Detached, the commits would be left behind on no branch while the main branch is
  // reported as landed.
  if (*branch == "HEAD") {
    return std::unexpected(
        GitError::command_failed("git rev-parse --abbrev-ref HEAD", "HEAD is detached: there is no branch to land\n"));
  }
  // Under the land's own reflog action, so that a land cut short after the checkout can
  // be told from HEAD's reflog and finished.
  const GitArgs checkout{"checkout", std::string(main_branch)};
  if (auto out = judge_git(run_git_output_with(worktree, checkout, reflog_action(*branch)), checkout); !out) {
    return std::unexpected(std::move(out.error()));
  }
  return git_land_checked_out(worktree, merge_commit, *branch);
}

GitResult<LandOutcome> git_land_checked_out(const std::filesystem::path& worktree, bool merge_commit,
                                            std::string_view branch) {
  const std::string name(branch);
  if (auto refused = refuse_option_like(fmt::format("git merge {}", name), {name})) {
    return std::unexpected(std::move(*refused));
  }
  if (merge_commit) {
    const GitArgs merge{"merge", "--no-ff", name, "-m", fmt::format("Merge {}", name)};
    if (auto out = judge_git(run_git_output_with(worktree, merge, reflog_action(name)), merge); !out) {
      return std::unexpected(std::move(out.error()));
    }
  } else {
    // The squash only stages the branch's changes; the commit below makes the single landing
    // commit.
    auto merge = run_git(worktree, {"merge", "--squash", name});
    if (!merge) return std::unexpected(std::move(merge.error()));
    auto commit = run_git(worktree, {"commit", "-m", fmt::format("Squash merge {}", name)});
    if (!commit) return std::unexpected(std::move(commit.error()));
  }
  // The commit HEAD names after the merge is reported as what was landed.
  auto merged = trimmed(run_git(worktree, {"rev-parse", "HEAD"}));
  if (!merged) return std::unexpected(std::move(merged.error()));
  // The safe delete refuses what git does not consider merged, as after a squash.
  auto deleted = run_git_output(worktree, {"branch", "-d", name});
  if (!deleted) return std::unexpected(std::move(deleted.error()));
  // A refused delete is not an error: the outcome records it and the branch stays.
  return LandOutcome{std::move(*merged), deleted->status.success()};
}

}  // namespace varnel
