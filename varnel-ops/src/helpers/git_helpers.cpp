/*
 * Git helpers for the ops workflows: branch lookup, staged and unpushed checks, syncing with
 * origin, pushing and deleting remote branches, rebase recovery and per-branch config. Most
 * commands go through run_status, run_captured and run_checked, so an interrupt or a failure to
 * start a program surfaces as an OpsError. Git's own non-zero exits are read per call: some are
 * errors, some are answers (diff --quiet, merge-base --is-ancestor, config --get-regexp), and some
 * fall back to a default. Where a branch name goes to git as a bare argument (checkout, push
 * --delete), one starting with '-' is refused first.
 */
#include "varnel/ops/git_helpers.hpp"

#include <charconv>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "varnel/engine/git.hpp"
#include "varnel/engine/rebase.hpp"
#include "varnel/engine/remote.hpp"
#include "varnel/engine/run_checked.hpp"
#include "varnel/engine/text.hpp"
#include "varnel/engine/worktrees.hpp"
#include "varnel/ops/programs.hpp"

namespace varnel::ops {

// gh counts as available when gh --version starts and exits 0.
bool gh_available() { return tool_available("gh"); }

std::filesystem::path main_checkout(const std::filesystem::path& repo) {
  // When the main repository root cannot be found, `repo` itself is used, so a path is always
  // returned.
  return git_main_repo_root(repo).value_or(repo);
}

OpsResult<std::string> default_branch_of(const std::filesystem::path& repo) {
  // Asked of the main checkout, so a linked worktree gives the same answer as the root.
  return from_git(git_get_default_branch(main_checkout(repo)));
}

OpsError git_command_failed(const Args& args, std::string standard_error) {
  return OpsError::git(GitError::command_failed(command_line("git", args), std::move(standard_error)));
}

OpsResult<std::string> checked_out_branch(const std::filesystem::path& repo) {
  auto branch = git_current_branch(repo);
  if (!branch) return failure_of(branch);
  // A detached HEAD is an error here, whereas has_unpushed_commits treats it as unpushed.
  if (!*branch) return std::unexpected(OpsError::other("not on a branch"));
  return std::move(**branch);
}

OpsResult<bool> has_staged_changes(const std::filesystem::path& repo) {
  auto status = run_status(repo, "git", {"diff", "--cached", "--quiet"});
  if (!status) return failure_of(status);
  // diff --cached --quiet exits 0 with nothing staged, so any other exit code reads as staged
  // changes.
  return !status->success();
}

bool branch_exists(const std::filesystem::path& repo, std::string_view name) {
  // Verifies the full refs/heads/ name, so a tag or a remote branch of the same name does not
  // count; a failure to run git also reads as absent.
  auto output = run_captured(repo, "git", {"show-ref", "--verify", fmt::format("refs/heads/{}", name)});
  return output && output->success();
}

OpsResult<void> sync_with_origin(const std::filesystem::path& repo, std::string_view branch) {
  auto synced = git_sync_main(repo, branch);
  if (!synced) return failure_of(synced);
  // true means the sync was done; false means it refused, and the reason is worked out below.
  if (*synced) return {};
  // The sync says only that it refused; a clean tree that origin's copy does not contain is
  // the local work it kept.
  auto clean = git_is_clean(repo);
  if (clean && *clean) {
    auto contained = run_status(repo, "git", {"merge-base", "--is-ancestor", "HEAD", fmt::format("origin/{}", branch)});
    // merge-base --is-ancestor exits 1 when HEAD is not contained in origin/<branch>. Any other
    // code falls through to the dirty-tree message.
    if (contained && contained->code == 1) {
      return std::unexpected(
          OpsError::other(fmt::format("{0} has commits that origin/{0} lacks; sync aborted", branch)));
    }
  }
  return std::unexpected(OpsError::other("working tree dirty; sync aborted"));
}

OpsResult<void> checkout_and_sync(const std::filesystem::path& repo, std::string_view branch) {
  // No branch name starts with "-"; git would take one for an option.
  if (branch.starts_with('-')) return std::unexpected(OpsError::other(fmt::format("failed to checkout {}", branch)));
  auto status = run_status(repo, "git", {"checkout", std::string(branch)});
  if (!status) return failure_of(status);
  if (!status->success()) return std::unexpected(OpsError::other(fmt::format("failed to checkout {}", branch)));
  // The sync runs only after a successful checkout, so it acts on `branch` itself.
  return sync_with_origin(repo, branch);
}

// Accepts surrounding white space and an optional '+', then what from_chars takes for int32_t, a
// '-' included. " 12\n" gives 12, "+7" gives 7 and "-3" gives -3, while "4x", "" and values past
// the int32_t range give nothing.
std::optional<int32_t> parse_count(std::string_view text) {
  text = trim(text);
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    // "+-3" is not a count.
    if (text.starts_with('-')) return std::nullopt;
  }
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

OpsResult<int32_t> commits_behind_default(const std::filesystem::path& repo) {
  auto branch = default_branch_of(repo);
  if (!branch) return failure_of(branch);
  // Counts commits on the last-fetched origin/<default> that HEAD lacks; nothing is fetched here.
  auto output = run_captured(repo, "git", {"rev-list", "--count", fmt::format("HEAD..origin/{}", *branch)});
  if (!output) return failure_of(output);
  // A failed rev-list, such as one with no origin/<default> ref, counts as 0 behind, as does
  // unreadable output.
  if (!output->success()) return 0;
  return parse_count(output->out).value_or(0);
}

OpsResult<bool> has_unpushed_commits(const std::filesystem::path& repo) {
  auto branch = git_current_branch(repo);
  if (!branch) return failure_of(branch);
  // A detached HEAD counts as unpushed.
  if (!*branch) return true;
  auto output =
      run_captured(repo, "git", {"rev-list", "--count", fmt::format("refs/remotes/origin/{}..HEAD", **branch)});
  if (!output) return failure_of(output);
  // Without a remote-tracking ref the rev-list fails and the branch counts as unpushed; otherwise
  // a count above 0 does.
  if (!output->success()) return true;
  return parse_count(output->out).value_or(0) > 0;
}

namespace {

// Whether git's report of a push says origin refused a ref only because it is not a
// fast-forward. git prints these markers untranslated, whatever the locale. "fetch first"
// (origin holds commits this repository has never seen) is not such a refusal.
bool refused_as_not_fast_forward(std::string_view standard_error) {
  for (std::string_view line : lines(standard_error)) {
    // Both markers must sit on the same line, so a "[rejected] … (fetch first)" line alone returns
    // false.
    if (line.find("[rejected]") != std::string_view::npos &&
        line.find("(non-fast-forward)") != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace

OpsResult<void> push_branch(const std::filesystem::path& repo) {
  auto branch = checked_out_branch(repo);
  if (!branch) return failure_of(branch);
  auto upstream = run_captured(repo, "git", {"rev-parse", "--abbrev-ref", "--symbolic-full-name", "@{upstream}"});
  // The upstream query's exit status only decides whether -u is added; its failure is no error.
  if (!upstream) return failure_of(upstream);

  // Named in full, so that neither a tag of the same name nor the user's push settings
  // decide what is pushed where.
  const std::string ref = "refs/heads/" + *branch;
  const std::string refspec = ref + ":" + ref;
  Args plain{"push"};
  if (!upstream->success()) plain.push_back("-u");
  Args forced = plain;
  // The lease names the same ref, so the forced push overwrites origin's copy only while it
  // matches the local remote-tracking ref. --force-if-includes further requires that tip to have
  // been integrated locally.
  forced.insert(forced.end(), {"--force-with-lease=" + ref, "--force-if-includes"});
  for (Args* args : {&plain, &forced}) args->insert(args->end(), {"origin", refspec});

  auto first = run_captured(repo, "git", plain);
  if (!first) return failure_of(first);
  if (first->success()) return {};
  const auto failure = [&](std::string standard_error) {
    return std::unexpected(git_command_failed(plain, std::move(standard_error)));
  };
  // The plain push is tried first. Only a non-fast-forward refusal, as after a rebase, leads to
  // the forced push; any other failure is reported with the plain command and git's text.
  if (!refused_as_not_fast_forward(first->err)) return failure(std::move(first->err));

  auto second = run_captured(repo, "git", forced);
  if (!second) return failure_of(second);
  if (second->success()) return {};
  // Both error texts are kept, so the report shows why the first push was refused and why the
  // forced one failed.
  return failure(fmt::format("{}\n{}", trim(first->err), trim(second->err)));
}

OpsResult<void> delete_remote_branch(const std::filesystem::path& repo, std::string_view branch) {
  const Args args{"push", "origin", "--delete", std::string(branch)};
  // A name read as an option could be --receive-pack=<command>.
  if (branch.starts_with('-')) {
    return std::unexpected(OpsError::command_failed(
        command_line("git", args), fmt::format("refusing to pass '{}' where a name is expected", branch)));
  }
  // run_checked turns a rejected delete into CommandFailed with git's trimmed standard error.
  auto done = run_checked(repo, "git", args);
  if (!done) return failure_of(done);
  return {};
}

OpsResult<void> abort_interrupted_rebase(const std::filesystem::path& worktree) {
  auto stopped = git_stopped_rebase(worktree);
  if (!stopped) return failure_of(stopped);
  if (!*stopped) return {};
  // A stopped rebase whose started_here is false is left for the user to finish or drop, not
  // aborted.
  if (!(*stopped)->started_here) {
    return std::unexpected(OpsError::other(
        fmt::format("a rebase is under way in {}; finish it (git rebase --continue) or drop it (git rebase --abort), "
                    "then run again",
                    worktree.native())));
  }
  // The branch itself never moved: the rebase only ever worked on a detached HEAD.
  const Args abort{"rebase", "--abort"};
  auto aborted = run_captured(worktree, "git", abort);
  if (!aborted) return failure_of(aborted);
  if (!aborted->success()) return std::unexpected(git_command_failed(abort, std::move(aborted->err)));
  return {};
}

OpsResult<std::vector<BranchConfigEntry>> branch_config_entries(const std::filesystem::path& repo,
                                                                std::initializer_list<std::string_view> keys) {
  auto out = run_captured(repo, "git",
                          {"config", "-z", "--get-regexp", fmt::format(R"(^branch\..*\.({})$)", fmt::join(keys, "|"))});
  if (!out) return failure_of(out);
  std::vector<BranchConfigEntry> found;
  if (!out->success()) return found;  // git says "none" by its exit status
  // Records "branch.<branch>.<key>\n<value>\0"; the branch may hold dots itself.
  constexpr std::string_view kSection = "branch.";
  std::string_view rest = out->out;
  while (!rest.empty()) {
    const size_t end = rest.find('\0');
    const std::string_view record = rest.substr(0, end);
    // A last record without a trailing NUL is still taken.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    const size_t newline = record.find('\n');
    // A record without a newline carries no value and is skipped.
    if (newline == std::string_view::npos) continue;
    const std::string_view name = record.substr(0, newline);
    for (const std::string_view key : keys) {
      // The length test keeps the branch part non-empty, and the dot test stops "base" from
      // matching "branch.x.database". For example, "branch.feat.v2.base" gives branch "feat.v2"
      // and key "base".
      if (name.size() > kSection.size() + 1 + key.size() && name.starts_with(kSection) && name.ends_with(key) &&
          name[name.size() - key.size() - 1] == '.') {
        found.push_back({std::string(name.substr(kSection.size(), name.size() - kSection.size() - key.size() - 1)),
                         std::string(key), std::string(record.substr(newline + 1))});
        // Each record is taken by the first key that matches it.
        break;
      }
    }
  }
  return found;
}

OpsResult<void> set_branch_config(const std::filesystem::path& repo, std::string_view branch, std::string_view key,
                                  std::string_view value) {
  auto done = run_checked(repo, "git", {"config", fmt::format("branch.{}.{}", branch, key), std::string(value)});
  if (!done) return failure_of(done);
  return {};
}

bool origin_may_have(const std::filesystem::path& repo, std::string_view branch) {
  auto configured = run_captured(repo, "git", {"config", "--get", "remote.origin.url"});
  // With no origin URL configured, origin cannot have the branch.
  if (!configured || !configured->success()) return false;
  auto listed = run_captured(repo, "git", {"ls-remote", "--heads", "origin", fmt::format("refs/heads/{}", branch)});
  // When ls-remote fails, as offline, the answer leans to yes; otherwise it is yes only when
  // origin lists the branch.
  if (!listed || !listed->success()) return true;
  return !trim(listed->out).empty();
}

// Deletes the local remote-tracking ref only. The result is ignored, so a missing ref or a git
// failure goes unreported.
void forget_remote_tracking_branch(const std::filesystem::path& repo, std::string_view branch) {
  (void)run_captured(repo, "git", {"update-ref", "-d", fmt::format("refs/remotes/origin/{}", branch)});
}

void open_url(std::string_view url) { xdg_open(url); }

}  // namespace varnel::ops
