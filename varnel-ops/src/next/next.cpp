#include "varnel/ops/next.hpp"

#include <map>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "helpers/handoff.hpp"
#include "varnel/engine/branch_names.hpp"
#include "varnel/engine/config.hpp"
#include "varnel/engine/git.hpp"
#include "varnel/engine/interrupts.hpp"
#include "varnel/engine/remote.hpp"
#include "varnel/engine/run_checked.hpp"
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
  if (!message) return failure_of(message);
  const std::string n = std::to_string(number);
  // Only the merge request decides; a stale title is no reason to stop, an interruption is.
  auto edited = run_status(repo, "gh", {"pr", "edit", n, "--title", message->title, "--body", message->body});
  if (!edited && edited.error().interruption()) return failure_of(edited);
  auto status = run_status(repo, "gh", squash_auto_merge_args(number, message->title, message->body));
  if (!status) return failure_of(status);
  if (!status->success()) return std::unexpected(OpsError::other("failed to enable auto-merge"));
  return {};
}

namespace {

// What next records of the branches it starts, in the branch's own configuration (so that
// it goes with the branch): the branch it started from, written before the new branch is
// created, and the commit the new branch was at once pushed with its upstream. A run
// interrupted in between is finished by the next run, and a run again on a branch that
// nothing has happened to since returns it instead of starting yet another.
constexpr std::string_view kStartedFrom = "vnnextfrom";
constexpr std::string_view kStartedAt = "vnnextat";

struct NextMarks {
  std::map<std::string, std::string, std::less<>> from;  // new branch -> the branch it was started from
  std::map<std::string, std::string, std::less<>> at;    // new branch -> its commit once pushed
};

OpsResult<NextMarks> read_next_marks(const fs::path& repo) {
  auto entries = branch_config_entries(repo, {kStartedFrom, kStartedAt});
  if (!entries) return failure_of(entries);
  NextMarks marks;
  for (auto& entry : *entries) {
    (entry.key == kStartedFrom ? marks.from : marks.at).emplace(std::move(entry.branch), std::move(entry.value));
  }
  return marks;
}

OpsResult<std::string> head_commit(const fs::path& repo) {
  auto head = git_rev_parse(repo, "HEAD");
  if (!head) return failure_of(head);
  return std::move(*head);
}

// The last step of starting `name`: it is pushed, and its commit is recorded.
OpsResult<std::string> mark_started(const fs::path& repo, const std::string& name) {
  auto head = head_commit(repo);
  if (!head) return failure_of(head);
  if (auto marked = set_branch_config(repo, name, kStartedAt, *head); !marked) {
    return failure_of(marked);
  }
  return name;
}

// A branch next started and a run cut short before it was pushed: what is left is the
// commit of pending work (the merged path takes it along) and the push.
OpsResult<std::string> finish_started_branch(const fs::path& repo, const std::string& name, Reporter& reporter) {
  if (auto committed = commit_and_push(repo, /*create_draft_pr=*/false, reporter); !committed) {
    return failure_of(committed);
  }
  return mark_started(repo, name);
}

// True when `branch` is where next left it: at the recorded commit, nothing uncommitted.
OpsResult<bool> untouched_since(const fs::path& repo, std::string_view commit) {
  auto head = head_commit(repo);
  if (!head) return failure_of(head);
  if (*head != commit) return false;
  auto clean = git_is_clean(repo);
  if (!clean) return failure_of(clean);
  return *clean;
}

// The name of the next branch: one that an interrupted run chose from `branch` and did not
// get to create; else from `wave_name`, else the worktree's suffix, else the current
// branch, through the configured pattern, made free of existing branches.
OpsResult<std::string> next_name(const fs::path& repo, const NextOptions& options, const std::string& branch,
                                 const NextMarks& marks) {
  for (const auto& [name, from] : marks.from) {
    if (from == branch && !branch_exists(repo, name)) return name;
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
  return free_branch_name(
      std::move(*generated), [&](std::string_view n) { return branch_exists(repo, n); }, random_branch_words);
}

// Creates `name` in `repo` at origin's default branch as just fetched, and checks it out;
// uncommitted changes travel along, or git refuses and nothing changes. No upstream is
// set: the branch's own is set when it is pushed.
OpsResult<void> start_from_default(const fs::path& repo, const std::string& name, std::string_view default_branch) {
  if (auto fetched = git_fetch(repo, "origin", default_branch); !fetched) {
    return failure_of(fetched);
  }
  // The local default branch follows when that is a fast-forward and no worktree has it
  // checked out (git refuses both otherwise); the checkout that has it syncs it itself.
  const std::string local = fmt::format("refs/heads/{}", default_branch);
  (void)run_captured(repo, "git", {"fetch", "-q", "origin", fmt::format("{0}:{0}", local)});
  const Args checkout{"checkout", "-q", "--no-track",
                      "-b",       name, fmt::format("refs/remotes/origin/{}", default_branch)};
  auto done = run_captured(repo, "git", checkout);
  if (!done) return failure_of(done);
  if (!done->success()) {
    return std::unexpected(git_command_failed(checkout, std::move(done->err)));
  }
  return {};
}

OpsResult<std::string> create_and_push(const fs::path& repo, const std::string& name, const std::string& branch,
                                       std::optional<std::string_view> from_default, Reporter& reporter) {
  reporter.info(fmt::format("Creating branch: {}", name));
  if (auto marked = set_branch_config(repo, name, kStartedFrom, branch); !marked) {
    return failure_of(marked);
  }
  if (from_default) {
    if (auto started = start_from_default(repo, name, *from_default); !started) {
      return failure_of(started);
    }
  } else if (auto created = git_create_branch(repo, name); !created) {
    return failure_of(created);
  }
  if (auto pushed = git_push_with_upstream(repo, "origin", name); !pushed) {
    return failure_of(pushed);
  }
  return mark_started(repo, name);
}

}  // namespace

OpsResult<std::string> next_branch(const fs::path& repo, const NextOptions& options, Reporter& reporter) {
  const process::InterruptScope interrupts;  // Ctrl-C stops the chain at once
  // The rebase of an interrupted run is started over.
  if (auto recovered = abort_interrupted_rebase(repo); !recovered) return failure_of(recovered);
  auto root_branch = root_default_branch(repo);
  if (!root_branch) return failure_of(root_branch);
  const std::string& default_branch = root_branch->default_branch;

  auto current = checked_out_branch(repo);
  if (!current) return failure_of(current);
  const std::string branch = std::move(*current);
  if (branch == default_branch) {
    return std::unexpected(OpsError::other(fmt::format("cannot run next from {}", default_branch)));
  }

  // A branch an earlier run started: finished when that run was cut short, returned as it
  // is when nothing has happened to it since.
  auto marks = read_next_marks(repo);
  if (!marks) return failure_of(marks);
  if (marks->from.contains(branch)) {
    const auto at = marks->at.find(branch);
    if (at == marks->at.end()) return finish_started_branch(repo, branch, reporter);
    auto untouched = untouched_since(repo, at->second);
    if (!untouched) return failure_of(untouched);
    if (*untouched) return branch;
  }

  auto number = pr_number(repo);
  if (!number) return failure_of(number);
  if (*number) {
    auto state = pr_state(repo, **number);
    if (!state) return failure_of(state);
    if (*state && upper_state(**state) == "MERGED") {
      // The work went in with the pull request. The next branch starts from the default
      // branch as origin has it now, right here: the default branch itself is never checked
      // out (in the usual layout the main checkout holds it), and pending work is committed
      // on the new branch, never on the default one.
      auto name = next_name(repo, options, branch, *marks);
      if (!name) return failure_of(name);
      reporter.info(fmt::format("Creating branch: {}", *name));
      if (auto marked = set_branch_config(repo, *name, kStartedFrom, branch); !marked) {
        return failure_of(marked);
      }
      if (auto started = start_from_default(repo, *name, default_branch); !started) {
        return failure_of(started);
      }
      if (auto committed = commit_and_push(repo, /*create_draft_pr=*/false, reporter); !committed) {
        return failure_of(committed);
      }
      if (auto pushed = git_push_with_upstream(repo, "origin", *name); !pushed) {
        return failure_of(pushed);
      }
      return mark_started(repo, *name);
    }
  }

  if (auto committed = commit_and_push(repo, /*create_draft_pr=*/true, reporter); !committed) {
    return failure_of(committed);
  }
  if (options.rebase) {
    if (auto rebased = rebase_onto_default(repo, default_branch, reporter); !rebased) {
      return failure_of(rebased);
    }
  }

  // Once the pull request is seen merged, the next branch starts from the default branch
  // that now holds its squashed work, not from the commits that were squashed.
  std::optional<std::string_view> from_default;
  number = pr_number(repo);
  if (!number) return failure_of(number);
  if (*number) {
    if (auto merging = enable_auto_merge(repo, **number); !merging) return failure_of(merging);
    if (options.block) {
      if (auto merged = wait_for_merge(repo, **number); !merged) return failure_of(merged);
      from_default = default_branch;
    }
  } else if (options.create_pr) {
    auto created = create_or_update_pr(repo, PrOptions{.refresh = true, .lint = false}, reporter);
    if (!created) return failure_of(created);
    number = pr_number(repo);
    if (!number) return failure_of(number);
    if (*number) {
      if (auto merging = enable_auto_merge(repo, **number); !merging) {
        return failure_of(merging);
      }
    }
  }

  auto name = next_name(repo, options, branch, *marks);
  if (!name) return failure_of(name);
  return create_and_push(repo, *name, branch, from_default, reporter);
}

}  // namespace varnel::ops
