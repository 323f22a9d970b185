/*
 * Creates a pull request for the checked-out branch, or updates the open one, through a fixed
 * chain of steps that stops at the first failure and passes that step's error back unchanged
 * through failure_of. create_or_update_pr first clears a rebase that an interruption left stopped.
 * It then checks the branch, lints with fixes if asked, syncs the root repository with origin's
 * default branch, commits and pushes, and rebases when the branch is behind. Whether find_open_pr
 * reports an open request decides between update_open_pr and create_pr, which both build a title
 * and body, mark a draft ready and open the request's URL.
 */
#include "varnel/ops/pull_request.hpp"

#include "helpers/handoff.hpp"
#include "varnel/engine/git.hpp"
#include "varnel/engine/interrupts.hpp"
#include "varnel/ops/git_helpers.hpp"
#include "varnel/ops/lint.hpp"
#include "varnel/ops/messages.hpp"
#include "varnel/ops/programs.hpp"
#include "varnel/ops/pull_request_client.hpp"

namespace varnel::ops {
namespace fs = std::filesystem;

namespace {

// Without refresh, an open non-draft request with nothing unpushed is only opened and reported
// with its third field false. Otherwise its title and body are rebuilt and edited, a draft is
// marked ready, and the third field is true; the second field is false on both paths.
OpsResult<PrOutcome> update_open_pr(const fs::path& repo, const GhPr& pr, bool refresh) {
  if (!refresh) {
    auto unpushed = has_unpushed_commits(repo);
    if (!unpushed) return failure_of(unpushed);
    if (!*unpushed && !pr.is_draft) {
      open_url(pr.url);
      return PrOutcome{pr.url, false, false};
    }
  }
  auto diff = pr_diff(repo);
  if (!diff) return failure_of(diff);
  // pr_diff yields an optional diff: when one is present the message is built from it, otherwise
  // generate_pr_message works from the repository alone.
  auto message = *diff ? generate_pr_message_from_diff(repo, **diff) : generate_pr_message(repo);
  if (!message) return failure_of(message);
  if (auto edited = pr_edit(repo, pr.number, message->title, message->body); !edited) {
    return failure_of(edited);
  }
  // The ready step runs only after the edit succeeded, so a failed edit leaves a draft as it was.
  if (pr.is_draft) {
    if (auto ready = pr_ready(repo, pr.number); !ready) return failure_of(ready);
  }
  open_url(pr.url);
  return PrOutcome{pr.url, false, true};
}

// The request is looked up again after creation to learn whether it came out as a draft. If that
// lookup finds none, the ready step is skipped and the URL returned by pr_create is still opened.
OpsResult<PrOutcome> create_pr(const fs::path& repo) {
  auto message = generate_pr_message(repo);
  if (!message) return failure_of(message);
  auto base = pr_base_branch(repo);
  if (!base) return failure_of(base);
  auto url = pr_create(repo, message->title, message->body, *base);
  if (!url) return failure_of(url);
  auto created = find_open_pr(repo);
  if (!created) return failure_of(created);
  if (*created && (*created)->is_draft) {
    if (auto ready = pr_ready(repo, (*created)->number); !ready) return failure_of(ready);
  }
  open_url(*url);
  // The second field true marks a newly created request; the third stays false.
  return PrOutcome{std::move(*url), true, false};
}

}  // namespace

OpsResult<PrOutcome> create_or_update_pr(const fs::path& repo, const PrOptions& options, Reporter& reporter) {
  const process::InterruptScope interrupts;  // Ctrl-C stops the chain at once
  // gh must be present before anything touches the repository.
  if (!gh_available()) return std::unexpected(OpsError::other("gh CLI not found"));
  // A rebase of an interrupted run leaves HEAD detached; it is started over further on.
  if (auto recovered = abort_interrupted_rebase(repo); !recovered) return failure_of(recovered);
  // Only whether checked_out_branch succeeds is used; its value is dropped.
  if (auto branch = checked_out_branch(repo); !branch) return failure_of(branch);
  if (options.lint) {
    if (auto linted = lint_with_fix(repo, reporter); !linted) return failure_of(linted);
  }

  auto root_branch = root_default_branch(repo);
  if (!root_branch) return failure_of(root_branch);
  // The sync runs in root_branch->root, which need not be repo itself.
  if (auto synced = sync_with_origin(root_branch->root, root_branch->default_branch); !synced) {
    return failure_of(synced);
  }

  // No draft request is made here; any request is created or updated at the end of this chain.
  if (auto committed = commit_and_push(repo, /*create_draft_pr=*/false, reporter); !committed) {
    return failure_of(committed);
  }

  auto behind = commits_behind_default(repo);
  if (!behind) return failure_of(behind);
  // A count of zero skips the rebase entirely.
  if (*behind > 0) {
    // Asked again: the sync may have moved what origin's default branch is.
    auto onto = root_default_branch(repo);
    if (!onto) return failure_of(onto);
    if (auto rebased = rebase_onto_default(repo, onto->default_branch, reporter); !rebased) {
      return failure_of(rebased);
    }
  }

  auto open = find_open_pr(repo);
  if (!open) return failure_of(open);
  // refresh is passed on so that an up-to-date non-draft request can simply be opened instead of
  // rewritten.
  if (*open) return update_open_pr(repo, **open, options.refresh);
  return create_pr(repo);
}

}  // namespace varnel::ops
