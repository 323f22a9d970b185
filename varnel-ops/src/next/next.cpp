#include "varnel/ops/next.hpp"

#include <fmt/format.h>

#include "helpers/handoff.hpp"
#include "varnel/engine/branch_names.hpp"
#include "varnel/engine/config.hpp"
#include "varnel/engine/git.hpp"
#include "varnel/engine/remote.hpp"
#include "varnel/engine/text.hpp"
#include "varnel/engine/worktrees.hpp"
#include "varnel/ops/git_helpers.hpp"
#include "varnel/ops/messages.hpp"
#include "varnel/ops/programs.hpp"
#include "varnel/ops/pull_request.hpp"
#include "varnel/ops/pull_request_client.hpp"

namespace varnel::ops {
namespace fs = std::filesystem;

std::string free_branch_name(std::string name, const std::function<bool(std::string_view)>& taken,
                             const std::function<std::string()>& words) {
  while (taken(name)) name = fmt::format("{}.{}", name, words());
  return name;
}

OpsResult<void> enable_auto_merge(const fs::path& repo, uint64_t number) {
  auto message = generate_pr_message(repo);
  if (!message) return std::unexpected(std::move(message.error()));
  const std::string n = std::to_string(number);
  // Only the merge request decides; a stale title is no reason to stop.
  (void)run_status(repo, "gh", {"pr", "edit", n, "--title", message->title, "--body", message->body});
  Args merge{"pr", "merge", n, "--squash", "--auto", "--subject", message->title};
  if (!trim(message->body).empty()) {
    merge.push_back("--body");
    merge.push_back(message->body);
  }
  auto status = run_status(repo, "gh", merge);
  if (!status) return std::unexpected(std::move(status.error()));
  if (!status->success()) return std::unexpected(OpsError::other("failed to enable auto-merge"));
  return {};
}

OpsResult<std::string> next_branch(const fs::path& repo, const NextOptions& options, Reporter& reporter) {
  auto root_branch = root_default_branch(repo);
  if (!root_branch) return std::unexpected(std::move(root_branch.error()));
  const std::string& default_branch = root_branch->default_branch;

  auto current = git_current_branch(repo);
  if (!current) return std::unexpected(OpsError::git(std::move(current.error())));
  if (!*current) return std::unexpected(OpsError::other("not on a branch"));
  const std::string branch = std::move(**current);
  if (branch == default_branch) {
    return std::unexpected(OpsError::other(fmt::format("cannot run next from {}", default_branch)));
  }

  auto number = pr_number(repo);
  if (!number) return std::unexpected(std::move(number.error()));
  if (*number) {
    auto state = pr_state(repo, **number);
    if (!state) return std::unexpected(std::move(state.error()));
    if (*state && upper_state(**state) == "MERGED") {
      if (auto synced = checkout_and_sync(repo, default_branch); !synced) {
        return std::unexpected(std::move(synced.error()));
      }
    }
  }

  if (auto committed = commit_and_push(repo, /*create_draft_pr=*/true, reporter); !committed) {
    return std::unexpected(std::move(committed.error()));
  }
  if (options.rebase) {
    if (auto rebased = rebase_onto_default(repo, default_branch, reporter); !rebased) {
      return std::unexpected(std::move(rebased.error()));
    }
  }

  number = pr_number(repo);
  if (!number) return std::unexpected(std::move(number.error()));
  if (*number) {
    if (auto merging = enable_auto_merge(repo, **number); !merging) return std::unexpected(std::move(merging.error()));
    if (options.block) {
      if (auto merged = wait_for_merge(repo, **number); !merged) return std::unexpected(std::move(merged.error()));
    }
  } else if (options.create_pr) {
    auto created = create_or_update_pr(repo, PrOptions{.refresh = true, .lint = false}, reporter);
    if (!created) return std::unexpected(std::move(created.error()));
    number = pr_number(repo);
    if (!number) return std::unexpected(std::move(number.error()));
    if (*number) {
      if (auto merging = enable_auto_merge(repo, **number); !merging) {
        return std::unexpected(std::move(merging.error()));
      }
    }
  }

  std::string base = options.wave_name ? *options.wave_name : worktree_branch_suffix(repo).value_or(branch);
  const Config config = load_config_or_default(repo);
  std::optional<std::string_view> pattern;
  if (config.branch_names) pattern = config.branch_names->schema;
  auto generated = generate_branch_name(base, pattern, repo);
  if (!generated) {
    return std::unexpected(
        OpsError::other(fmt::format("failed to generate branch name: {}", generated.error().display())));
  }
  std::string name = free_branch_name(
      std::move(*generated), [&](std::string_view n) { return branch_exists(repo, n); }, random_branch_words);

  reporter.info(fmt::format("Creating branch: {}", name));
  if (auto created = git_create_branch(repo, name); !created) {
    return std::unexpected(OpsError::git(std::move(created.error())));
  }
  if (auto pushed = git_push_with_upstream(repo, "origin", name); !pushed) {
    return std::unexpected(OpsError::git(std::move(pushed.error())));
  }
  return name;
}

}  // namespace varnel::ops
