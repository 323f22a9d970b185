#pragma once
// The git command layer: running git and gh, the error they share, and the simple
// repository queries and actions. No git library is linked; every operation of the layer
// runs the `git` program as "git" "-C" <dir> <args...>, and every pull-request operation
// runs `gh` with <dir> as its working directory. Arguments are handed to the program one
// by one; nothing goes through a shell.
//
// GitError and GitResult: varnel/engine/git_error.hpp. Worktrees and branches:
// worktrees.hpp. Landing: land.hpp. Rebasing: rebase.hpp. Push, fetch and sync:
// remote.hpp. Branch names: branch_names.hpp.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "varnel/engine/git_error.hpp"
#include "varnel/engine/process.hpp"

namespace varnel {

using GitArgs = std::vector<std::string>;

// Runners. Each `dir` is a repository or worktree path; relative paths are taken from the
// process's working directory, as git itself takes them.

// Runs git -C `dir` `args...` and returns its raw outcome whatever the exit status; fails
// only when git cannot be started or waited for.
GitResult<process::Output> run_git_output(const std::filesystem::path& dir, const GitArgs& args);

// As run_git_output, then judged: exit 0 gives the standard output as text (untrimmed);
// anything else a command failure "git <args joined by spaces>" with the standard error.
GitResult<std::string> run_git(const std::filesystem::path& dir, const GitArgs& args);

// As run_git_output and run_git, but git runs in the working directory `dir` instead of
// being given "-C" `dir`: for callers whose programs run where they are pointed (the
// changes section, the ops layer). A missing `dir` is an io error, like a missing git.
GitResult<process::Output> run_git_output_in(const std::filesystem::path& dir, const GitArgs& args);
GitResult<std::string> run_git_in(const std::filesystem::path& dir, const GitArgs& args);

// Runs gh `args...` in the working directory `dir`; raw outcome. A missing `dir` is an
// io error, like a missing gh.
GitResult<process::Output> run_gh_output(const std::filesystem::path& dir, const GitArgs& args);

// As run_gh_output, judged like run_git with the command text "gh <args>".
GitResult<std::string> run_gh(const std::filesystem::path& dir, const GitArgs& args);

// Queries and actions.

// True iff `git status --porcelain --untracked-files=normal` prints nothing but white
// space: untracked files count as changes, whatever status.showUntrackedFiles says.
GitResult<bool> git_is_clean(const std::filesystem::path& repo);

// `git rev-parse <refspec>`, trimmed.
GitResult<std::string> git_rev_parse(const std::filesystem::path& repo, std::string_view refspec);

// The checked-out branch, or nothing on a detached HEAD (or any other non-zero exit).
GitResult<std::optional<std::string>> git_current_branch(const std::filesystem::path& dir);

// The remote's default branch as recorded in refs/remotes/origin/HEAD without the remote
// name (origin/release/2 gives release/2). When none is recorded, the first of "main" and
// "master" that origin has (refs/remotes/origin/<name>), else "main". Only a failure to
// start git is an error.
GitResult<std::string> git_get_default_branch(const std::filesystem::path& repo);

// `git add -A`.
GitResult<void> git_stage_all(const std::filesystem::path& repo);

// `git commit -F -` with `message` unchanged on git's standard input, so that no size of
// message is too large; a failure reads as "git commit -m <message>".
GitResult<void> git_commit(const std::filesystem::path& repo, std::string_view message);

// True iff gh reports a pull request (in any state) for the checked-out branch. A
// non-zero exit of gh is an answer (false); only a failure to start gh is an error.
GitResult<bool> git_pr_exists(const std::filesystem::path& repo);

// `gh pr create --draft --fill`; returns the new pull request's address.
GitResult<std::string> git_pr_create_draft(const std::filesystem::path& repo);

// `gh pr merge --squash --auto`.
GitResult<void> git_pr_merge_squash_auto(const std::filesystem::path& repo);

// Opens `target` with xdg-open on the user's terminal and waits for it. Never fails: a
// missing xdg-open and its exit status are ignored.
void xdg_open(std::string_view target);

}  // namespace varnel
