/*
 * Commits pending work and can publish it: commit_workflow stages everything when asked, lints
 * with one agent fix, commits with a given or generated message, then pushes and can open a draft
 * pull request. It returns true only when a commit was made. A clean tree still runs publish and
 * returns false; a dirty tree with nothing staged returns false and publishes nothing.
 */
#include "varnel/engine/git.hpp"
#include "varnel/engine/interrupts.hpp"
#include "varnel/ops/commit.hpp"
#include "varnel/ops/git_helpers.hpp"
#include "varnel/ops/lint.hpp"
#include "varnel/ops/messages.hpp"
#include "varnel/ops/pull_request_client.hpp"

namespace varnel::ops {
namespace {

// Publishing is the push and then the draft pull request, so the draft is never attempted without
// a push; with push off, nothing happens.
OpsResult<void> publish(const std::filesystem::path& repo, const CommitOptions& options, Reporter& reporter) {
  if (!options.push) return {};
  if (auto pushed = push_branch(repo); !pushed) return pushed;
  if (!options.create_draft_pr) return {};
  return ensure_draft_pr(repo, reporter);
}

// A message the caller gives is used verbatim, with no "vn" prefix; only a generated title and
// body go through format_commit_message.
OpsResult<std::string> commit_message(const std::filesystem::path& repo, const CommitOptions& options) {
  if (options.message) return *options.message;
  auto payload = generate_commit_message(repo);
  if (!payload) return failure_of(payload);
  return format_commit_message(options.task, options.flow_parents, payload->title, payload->body);
}

}  // namespace

OpsResult<bool> commit_workflow(const std::filesystem::path& repo, const CommitOptions& options, Reporter& reporter) {
  const process::InterruptScope interrupts;  // Ctrl-C stops the chain at once
  // A push needs a branch: refused now, not after a commit that would be left on none.
  if (options.push) {
    if (auto branch = checked_out_branch(repo); !branch) return failure_of(branch);
  }
  auto clean = git_is_clean(repo);
  if (!clean) return failure_of(clean);
  // Nothing to commit, but publish still runs, so an existing local commit can still be pushed.
  if (*clean) {
    if (auto published = publish(repo, options, reporter); !published) return std::unexpected(published.error());
    return false;
  }

  if (options.add) {
    if (auto staged = git_stage_all(repo); !staged) return failure_of(staged);
  }
  if (options.lint) {
    auto fixed = lint_with_fix(repo, reporter);
    if (!fixed) return failure_of(fixed);
    // The agent's fix belongs in this commit, like everything staged above.
    if (*fixed && options.add) {
      if (auto staged = git_stage_all(repo); !staged) return failure_of(staged);
    }
  }

  // Checked after staging and linting: with add off and only unstaged edits, this returns false
  // before any push.
  auto staged = has_staged_changes(repo);
  if (!staged) return failure_of(staged);
  if (!*staged) return false;

  auto message = commit_message(repo, options);
  if (!message) return failure_of(message);
  if (auto committed = git_commit(repo, *message); !committed) {
    return failure_of(committed);
  }
  if (auto published = publish(repo, options, reporter); !published) return std::unexpected(published.error());
  return true;
}

}  // namespace varnel::ops
