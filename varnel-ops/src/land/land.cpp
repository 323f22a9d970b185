#include "varnel/ops/land.hpp"

#include <system_error>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "helpers/handoff.hpp"
#include "varnel/engine/git.hpp"
#include "varnel/engine/interrupts.hpp"
#include "varnel/engine/land.hpp"
#include "varnel/engine/run_checked.hpp"
#include "varnel/engine/text.hpp"
#include "varnel/engine/worktrees.hpp"
#include "varnel/ops/abandon.hpp"
#include "varnel/ops/git_helpers.hpp"
#include "varnel/ops/lint.hpp"
#include "varnel/ops/messages.hpp"
#include "varnel/ops/programs.hpp"
#include "varnel/ops/pull_request.hpp"
#include "varnel/ops/pull_request_client.hpp"

namespace varnel::ops {
namespace fs = std::filesystem;

namespace {

bool entry_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

struct TreeChanges {
  bool clean = true;
  // Every change is a deletion of a file under scratch/: a clearing of scratch/ that was
  // cut short before its commit.
  bool scratch_deletions_only = false;
};

OpsResult<TreeChanges> tree_changes(const fs::path& path) {
  const Args status{"status", "--porcelain=v1", "-z", "--untracked-files=all"};
  auto out = run_captured(path, "git", status);
  if (!out) return failure_of(out);
  if (!out->success()) {
    return std::unexpected(git_command_failed(status, std::move(out->err)));
  }
  TreeChanges changes;
  bool only = true;
  std::string_view rest = out->out;
  while (!rest.empty()) {
    const size_t end = rest.find('\0');
    const std::string_view entry = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (entry.size() < 4) continue;
    changes.clean = false;
    const char x = entry[0];
    const char y = entry[1];
    if (x == 'R' || x == 'C') {
      // The path it came from follows as an entry of its own.
      const size_t from_end = rest.find('\0');
      rest.remove_prefix(from_end == std::string_view::npos ? rest.size() : from_end + 1);
    }
    const bool deletion = (x == 'D' || x == ' ') && (y == 'D' || y == ' ');
    if (!deletion || !entry.substr(3).starts_with("scratch/")) only = false;
  }
  changes.scratch_deletions_only = !changes.clean && only;
  return changes;
}

// The branch whose local land in `path` was cut short after git_land had checked the
// default branch out there: HEAD's latest reflog entry is that land's.
OpsResult<std::optional<std::string>> interrupted_local_land(const fs::path& path) {
  auto latest = run_captured(path, "git", {"reflog", "show", "-1", "--format=%gs", "HEAD"});
  if (!latest) return failure_of(latest);
  if (!latest->success()) return std::nullopt;
  const std::string prefix = land_reflog_action("");
  std::string_view subject = trim(latest->out);
  if (!subject.starts_with(prefix)) return std::nullopt;
  subject.remove_prefix(prefix.size());
  // No branch name holds a colon; the merge's entry goes on after one.
  subject = subject.substr(0, subject.find(':'));
  if (subject.empty()) return std::nullopt;
  return std::string(subject);
}

// A merge of `branch` that a local land left unconcluded in `checkout` (MERGE_HEAD is the
// branch and the message is the land's) is aborted: git's merge state goes, and a merge
// commit already made stays. Anyone else's merge is left alone.
OpsResult<void> abort_interrupted_merge(const fs::path& checkout, std::string_view branch) {
  auto merge = git_stopped_merge(checkout);
  if (!merge || merge->message != fmt::format("Merge {}", branch)) return {};
  auto tip = run_captured(checkout, "git", {"rev-parse", "--verify", "-q", fmt::format("refs/heads/{}", branch)});
  if (!tip) return failure_of(tip);
  if (!tip->success() || trim(tip->out) != merge->merge_head) return {};
  const Args abort{"merge", "--abort"};
  auto aborted = run_captured(checkout, "git", abort);
  if (!aborted) return failure_of(aborted);
  if (!aborted->success()) return std::unexpected(git_command_failed(abort, std::move(aborted->err)));
  return {};
}

// What is left of a local land in `path` that stopped once the worktree had the default
// branch checked out: the merge (git finds nothing to do when it was made), the safe
// delete of the branch, origin's copy of it.
OpsResult<void> finish_local_land(const fs::path& path, std::string_view branch) {
  if (auto aborted = abort_interrupted_merge(path, branch); !aborted) return aborted;
  if (branch_exists(path, branch)) {
    if (auto landed = git_land_checked_out(path, /*merge_commit=*/true, branch); !landed) {
      return failure_of(landed);
    }
  }
  if (origin_may_have(path, branch)) return delete_remote_branch(path, branch);
  forget_remote_tracking_branch(path, branch);
  return {};
}

}  // namespace

OpsResult<LandTarget> resolve_land_worktree(const fs::path& repo, const std::optional<std::string>& worktree) {
  fs::path root = main_checkout(repo);
  if (!worktree) return LandTarget{repo, std::move(root)};
  if (entry_exists(*worktree)) return LandTarget{*worktree, std::move(root)};
  fs::path beside = worktree_path_for_branch(root, *worktree);
  if (entry_exists(beside)) return LandTarget{std::move(beside), std::move(root)};
  return std::unexpected(OpsError::other(fmt::format("worktree not found: {}", *worktree)));
}

OpsResult<std::optional<fs::path>> local_merge_checkout(const fs::path& root, std::string_view default_branch,
                                                        std::string_view branch) {
  auto holder = find_worktree_entry(root, default_branch);
  if (!holder) return failure_of(holder);
  if (!*holder) return std::nullopt;
  const fs::path& path = (*holder)->path;
  if (auto aborted = abort_interrupted_merge(path, branch); !aborted) return failure_of(aborted);
  auto clean = git_is_clean(path);
  if (!clean) return failure_of(clean);
  if (!*clean) {
    return std::unexpected(
        OpsError::other(fmt::format("{} is checked out at {} with uncommitted changes; commit or stash them first",
                                    default_branch, path.native())));
  }
  return path;
}

OpsResult<void> land_local(const fs::path& path, std::string_view default_branch, std::string_view branch,
                           const std::optional<fs::path>& checkout) {
  if (!checkout) {
    if (auto landed = git_land(path, /*merge_commit=*/true, default_branch); !landed) {
      return failure_of(landed);
    }
    return delete_remote_branch(path, branch);
  }
  // The default branch is checked out elsewhere (the main checkout), and git keeps a branch
  // in one worktree at a time: the merge happens there. The branch stays, checked out in
  // its own worktree.
  const Args merge{"merge", "--no-ff", "-m", fmt::format("Merge {}", branch), fmt::format("refs/heads/{}", branch)};
  auto merged = run_captured(*checkout, "git", merge);
  if (!merged) return failure_of(merged);
  if (!merged->success()) {
    // The checkout was clean before: aborting gives it back as it was.
    (void)run_captured(*checkout, "git", {"merge", "--abort"});
    return std::unexpected(git_command_failed(merge, std::move(merged->err)));
  }
  return delete_remote_branch(path, branch);
}

OpsResult<void> ensure_pr_for_land(const fs::path& path, bool create_pr, Reporter& reporter) {
  if (!gh_available()) return std::unexpected(OpsError::other("gh CLI not found"));
  auto open = has_open_pr(path);
  if (!open) return failure_of(open);
  if (*open) return {};
  if (!create_pr) return std::unexpected(OpsError::other("no open PR found; run vn ops pr or use --create-pr"));
  auto created = create_or_update_pr(path, PrOptions{.refresh = true, .lint = false}, reporter);
  if (!created) return failure_of(created);
  return {};
}

OpsResult<void> merge_via_github(const fs::path& path, Reporter& reporter) {
  auto message = generate_pr_message(path);
  if (!message) return failure_of(message);
  if (auto edited = pr_edit_current(path, message->title, message->body); !edited) return edited;
  if (auto ready = pr_ready_current(path); !ready) return ready;
  if (auto merged = pr_merge_squash_auto(path, message->title, message->body); !merged) return merged;
  if (auto url = pr_view_url(path)) {
    reporter.info(fmt::format("\n{}\n", *url));
    open_url(*url);
  }
  return {};
}

OpsResult<void> land(const fs::path& repo, const LandOptions& options, Reporter& reporter) {
  const process::InterruptScope interrupts;  // Ctrl-C stops the chain at once
  auto target = resolve_land_worktree(repo, options.worktree);
  if (!target) return failure_of(target);
  const fs::path& path = target->path;
  // The rebase of an interrupted land is started over.
  if (auto recovered = abort_interrupted_rebase(path); !recovered) return recovered;

  // Every refusal comes before the first commit, push or pull-request call.
  auto branch = checked_out_branch(path);
  if (!branch) return failure_of(branch);
  auto default_branch = default_branch_of(target->root);
  if (!default_branch) return failure_of(default_branch);
  if (*branch == *default_branch) {
    // A local land that stopped after checking the default branch out here is finished.
    if (options.local) {
      auto landing = interrupted_local_land(path);
      if (!landing) return failure_of(landing);
      if (*landing) return finish_local_land(path, **landing);
    }
    // It would be committed and pushed straight to origin's default branch, and a local
    // land would then delete that branch on origin.
    return std::unexpected(OpsError::other(fmt::format("cannot land {}", *branch)));
  }
  std::optional<fs::path> merge_checkout;
  if (options.local) {
    auto checkout = local_merge_checkout(target->root, *default_branch, *branch);
    if (!checkout) return failure_of(checkout);
    merge_checkout = std::move(*checkout);
  }
  // Deleted files of scratch/ and nothing else are a clearing cut short: it is finished in
  // its own commit, not committed as pending work.
  auto changes = tree_changes(path);
  if (!changes) return failure_of(changes);
  const bool clearing = changes->scratch_deletions_only;
  if (options.strict && !changes->clean && !clearing) {
    return std::unexpected(OpsError::other("uncommitted changes; commit, stash, or rerun without --strict"));
  }

  if (options.lint) {
    if (auto linted = lint_with_fix(path, reporter); !linted) return failure_of(linted);
  }
  if (clearing) {
    // That run had rebased already; the rebase below needs a clean tree.
    if (auto cleared = clear_scratch(path, reporter); !cleared) return cleared;
  } else if (!options.strict) {
    // A local land never talks to GitHub: a draft opened here would be orphaned when the
    // remote branch goes.
    if (auto committed = commit_and_push(path, /*create_draft_pr=*/!options.local, reporter); !committed) {
      return failure_of(committed);
    }
  }

  if (auto rebased = rebase_onto_default(path, *default_branch, reporter); !rebased) return rebased;
  if (auto cleared = clear_scratch(path, reporter); !cleared) return cleared;

  if (options.local) return land_local(path, *default_branch, *branch, merge_checkout);
  if (auto ensured = ensure_pr_for_land(path, options.create_pr, reporter); !ensured) return ensured;
  return merge_via_github(path, reporter);
}

}  // namespace varnel::ops
