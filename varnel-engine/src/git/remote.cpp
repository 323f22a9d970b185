/*
 * Pushes, fetches and brings the local main branch up to date with origin, each by running git in
 * the given directory through the layer's runners. Any remote, branch or refspec name passed in
 * goes through refuse_option_like first, so a name beginning with "-" fails as a command failure
 * before any git runs. git_sync_main chains the rest: it fetches, then checks the current branch,
 * cleanliness and ancestry, and resets hard onto origin's copy only when every check allows it.
 */
#include "varnel/engine/remote.hpp"

#include <fmt/format.h>

#include "git/runner.hpp"
#include "varnel/engine/text.hpp"

namespace varnel {

GitResult<void> git_push(const std::filesystem::path& worktree, bool force_with_lease) {
  auto out = run_git(worktree, force_with_lease ? GitArgs{"push", "--force-with-lease"} : GitArgs{"push"});
  if (!out) return std::unexpected(std::move(out.error()));
  return {};
}

GitResult<void> git_push_with_upstream(const std::filesystem::path& worktree, std::string_view remote,
                                       std::string_view branch) {
  // Built before the refusal check so that a refusal and a git failure both report the same "git
  // push -u <remote> <branch>" wording, without the "-C <dir>" pair.
  std::string command = fmt::format("git push -u {} {}", remote, branch);
  if (auto refused = refuse_option_like(command, {remote, branch})) return std::unexpected(std::move(*refused));
  auto out = run_git_as(worktree, {"push", "-u", std::string(remote), std::string(branch)}, std::move(command));
  if (!out) return std::unexpected(std::move(out.error()));
  return {};
}

GitResult<void> git_fetch(const std::filesystem::path& repo, std::string_view remote, std::string_view refspec) {
  std::string command = fmt::format("git fetch {} {}", remote, refspec);
  if (auto refused = refuse_option_like(command, {remote, refspec})) return std::unexpected(std::move(*refused));
  auto out = run_git_as(repo, {"fetch", std::string(remote), std::string(refspec)}, std::move(command));
  if (!out) return std::unexpected(std::move(out.error()));
  return {};
}

// Returns true when there is nothing to reset because another branch is checked out or HEAD is
// detached. Returns false when main is dirty or holds commits that are not on origin, and
// otherwise whether the reset succeeded. Git errors along the way propagate.
GitResult<bool> git_sync_main(const std::filesystem::path& repo, std::string_view main_branch) {
  if (auto fetched = git_fetch(repo, "origin", main_branch); !fetched) {
    return std::unexpected(std::move(fetched.error()));
  }
  auto current = git_current_branch(repo);
  if (!current) return std::unexpected(std::move(current.error()));
  if (!*current || **current != main_branch) return true;
  auto clean = git_is_clean(repo);
  if (!clean) return std::unexpected(std::move(clean.error()));
  if (!*clean) return false;
  // A clean main branch may still hold work of its own: a branch landed by a local merge
  // lives only there until it is pushed. The reset would drop it, so it happens only when
  // every local commit is already on origin.
  const std::string upstream = fmt::format("origin/{}", main_branch);
  auto contained = run_git_output(repo, {"merge-base", "--is-ancestor", "HEAD", upstream});
  if (!contained) return std::unexpected(std::move(contained.error()));
  // Exit code 1 means HEAD is not an ancestor of origin's branch, so local commits exist. Any
  // other nonzero code is a real failure, handled below.
  if (contained->status.code == 1) return false;
  if (!contained->status.success()) {
    return std::unexpected(GitError::command_failed(fmt::format("git merge-base --is-ancestor HEAD {}", upstream),
                                                    lossy_utf8(contained->err)));
  }
  auto reset = run_git_output(repo, {"reset", "--hard", upstream});
  if (!reset) return std::unexpected(std::move(reset.error()));
  return reset->status.success();
}

}  // namespace varnel
