#include "varnel/ops/land.hpp"

#include <fmt/format.h>

#include <system_error>

#include "helpers/handoff.hpp"
#include "varnel/engine/git.hpp"
#include "varnel/engine/land.hpp"
#include "varnel/engine/worktrees.hpp"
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

}  // namespace

OpsResult<LandTarget> resolve_land_worktree(const fs::path& repo, const std::optional<std::string>& worktree) {
  fs::path root = git_main_repo_root(repo).value_or(repo);
  if (!worktree) return LandTarget{repo, std::move(root)};
  if (entry_exists(*worktree)) return LandTarget{*worktree, std::move(root)};
  fs::path beside = worktree_path_for_branch(root, *worktree);
  if (entry_exists(beside)) return LandTarget{std::move(beside), std::move(root)};
  return std::unexpected(OpsError::other(fmt::format("worktree not found: {}", *worktree)));
}

OpsResult<void> land_local(const fs::path& path, std::string_view default_branch, std::string_view branch) {
  if (auto landed = git_land(path, /*merge_commit=*/true, default_branch); !landed) {
    return std::unexpected(OpsError::git(std::move(landed.error())));
  }
  return delete_remote_branch(path, branch);
}

OpsResult<void> ensure_pr_for_land(const fs::path& path, bool create_pr, Reporter& reporter) {
  if (!gh_available()) return std::unexpected(OpsError::other("gh CLI not found"));
  auto open = has_open_pr(path);
  if (!open) return std::unexpected(std::move(open.error()));
  if (*open) return {};
  if (!create_pr) return std::unexpected(OpsError::other("no open PR found; run vn ops pr or use --create-pr"));
  auto created = create_or_update_pr(path, PrOptions{.refresh = true, .lint = false}, reporter);
  if (!created) return std::unexpected(std::move(created.error()));
  return {};
}

OpsResult<void> merge_via_github(const fs::path& path, Reporter& reporter) {
  auto message = generate_pr_message(path);
  if (!message) return std::unexpected(std::move(message.error()));
  if (auto edited = pr_edit_current(path, message->title, message->body); !edited) return edited;
  pr_ready_current(path);
  if (auto merged = pr_merge_squash_auto(path, message->title, message->body); !merged) return merged;
  if (auto url = pr_view_url(path)) {
    reporter.info(fmt::format("\n{}\n", *url));
    open_url(*url);
  }
  return {};
}

OpsResult<void> land(const fs::path& repo, const LandOptions& options, Reporter& reporter) {
  auto target = resolve_land_worktree(repo, options.worktree);
  if (!target) return std::unexpected(std::move(target.error()));
  const fs::path& path = target->path;

  auto branch = git_current_branch(path);
  if (!branch) return std::unexpected(OpsError::git(std::move(branch.error())));
  if (!*branch) return std::unexpected(OpsError::other("not on a branch"));

  if (options.strict) {
    auto clean = git_is_clean(path);
    if (!clean) return std::unexpected(OpsError::git(std::move(clean.error())));
    if (!*clean) {
      return std::unexpected(OpsError::other("uncommitted changes; commit, stash, or rerun without --strict"));
    }
  }
  if (options.lint) {
    if (auto linted = lint_with_fix(path, reporter); !linted) return std::unexpected(std::move(linted.error()));
  }
  if (!options.strict) {
    if (auto committed = commit_and_push(path, /*create_draft_pr=*/true, reporter); !committed) {
      return std::unexpected(std::move(committed.error()));
    }
  }

  auto default_branch = git_get_default_branch(target->root);
  if (!default_branch) return std::unexpected(OpsError::git(std::move(default_branch.error())));
  if (auto rebased = rebase_onto_default(path, *default_branch, reporter); !rebased) return rebased;
  if (auto cleared = clear_scratch(path, reporter); !cleared) return cleared;

  if (options.local) return land_local(path, *default_branch, **branch);
  if (auto ensured = ensure_pr_for_land(path, options.create_pr, reporter); !ensured) return ensured;
  return merge_via_github(path, reporter);
}

}  // namespace varnel::ops
