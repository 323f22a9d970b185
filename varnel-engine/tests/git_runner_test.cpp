/*
 * Tests the process runners for git and gh, and the helpers built on them, inside a GitSandbox.
 * The sandbox's fake programs and call log show exactly what was run, with which arguments, and in
 * which directory. error_of turns any GitResult into an optional error, so helpers with different
 * result types fit one table. The tests cover raw output, error kinds and display text,
 * default-branch resolution, gh argument passing, and option-like names that are turned down
 * before any process starts.
 */
#include <functional>

#include <gtest/gtest.h>

#include "varnel/engine/git.hpp"
#include "varnel/engine/land.hpp"
#include "varnel/engine/rebase.hpp"
#include "varnel/engine/remote.hpp"
#include "varnel/engine/worktrees.hpp"
#include "varnel/test_support/git_sandbox.hpp"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using test_support::GitSandbox;
using test_support::write_file;
using Args = std::vector<std::string>;

// The error of `result`, if it failed.
template <typename T>
std::optional<GitError> error_of(const GitResult<T>& result) {
  if (result) return std::nullopt;
  return result.error();
}

class GitRunnerTest : public GitSandbox {};

TEST_F(GitRunnerTest, RunGitReturnsUntrimmedOutputAndJudgesFailures) {
  auto ok = run_git(repo, {"rev-parse", "--abbrev-ref", "HEAD"});
  ASSERT_TRUE(ok) << ok.error().display();
  // run_git returns stdout untrimmed, with its trailing newline.
  EXPECT_EQ(*ok, "main\n");

  auto failed = run_git(repo, {"rev-parse", "no such", "ref"});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, GitError::Kind::CommandFailed);
  // The display text names the whole command line, while git's stderr is kept separately.
  EXPECT_EQ(failed.error().display(), "git command failed: git rev-parse no such ref");
  EXPECT_NE(failed.error().standard_error.find("no such"), std::string::npos) << failed.error().standard_error;

  // The raw runner answers whatever the status.
  auto raw = run_git_output(repo, {"rev-parse", "no-such-ref"});
  ASSERT_TRUE(raw);
  // run_git_output hands back exit code 128 and the stderr text instead of turning them into an
  // error.
  EXPECT_EQ(raw->status.code, 128);
  EXPECT_FALSE(raw->err.empty());
}

TEST_F(GitRunnerTest, TheWorkingDirectoryRunnerStartsGitInTheDirectoryWithoutDashC) {
  log_git_calls();
  const fs::path sub = repo / "sub dir";
  fs::create_directories(sub);
  // The subdirectory name contains a space. The prefix shows that git ran with sub itself as its
  // working directory.
  auto prefix = run_git_in(sub, {"rev-parse", "--show-prefix"});
  ASSERT_TRUE(prefix) << prefix.error().display();
  EXPECT_EQ(*prefix, "sub dir/\n");  // git ran inside the directory, not at the root
  // With keep_dir true, a -C pair would appear in the log, as it does for run_git below; none
  // appears here.
  EXPECT_EQ(git_calls(/*keep_dir=*/true), (std::vector<Args>{{"rev-parse", "--show-prefix"}}));

  auto failed = run_git_in(sub, {"rev-parse", "nope"});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().display(), "git command failed: git rev-parse nope");

  // A directory that is not there cannot be entered: an io error, as for a missing git.
  auto missing = run_git_output_in(root() / "gone", {"status"});
  ASSERT_FALSE(missing);
  // The kind is Io, not CommandFailed.
  EXPECT_EQ(missing.error().kind, GitError::Kind::Io);
}

TEST_F(GitRunnerTest, OutsideARepositoryTheCommandFails) {
  const auto outside = root() / "plain";
  fs::create_directories(outside);
  // Outside a repository, git status --porcelain fails, so the result is an error rather than a
  // clean or dirty answer.
  auto clean = git_is_clean(outside);
  ASSERT_FALSE(clean);
  EXPECT_EQ(clean.error().display(), "git command failed: git status --porcelain");
  EXPECT_NE(clean.error().standard_error.find("not a git repository"), std::string::npos);

  auto root_dir = git_main_repo_root(outside);
  ASSERT_FALSE(root_dir);
  EXPECT_EQ(root_dir.error().display(), "git command failed: git rev-parse --git-common-dir");
}

TEST_F(GitRunnerTest, MissingProgramsAreIoErrors) {
  // Only fakes remain on PATH, so neither git nor gh can start. Every helper in the table must
  // report Io with the errno text.
  only_fakes_on_path();
  const std::vector<std::pair<const char*, std::function<std::optional<GitError>()>>> cases = {
      {"run_git", [&] { return error_of(run_git(repo, {"status"})); }},
      {"run_git_output", [&] { return error_of(run_git_output(repo, {"status"})); }},
      {"run_gh", [&] { return error_of(run_gh(repo, {"pr", "view"})); }},
      {"current_branch", [&] { return error_of(git_current_branch(repo)); }},
      {"default_branch", [&] { return error_of(git_get_default_branch(repo)); }},
      {"pr_exists", [&] { return error_of(git_pr_exists(repo)); }},
      {"list_worktrees", [&] { return error_of(git_list_worktrees(repo)); }},
      {"rebase", [&] { return error_of(git_rebase(repo, "main")); }},
      {"sync_main", [&] { return error_of(git_sync_main(repo, "main")); }},
  };
  for (const auto& [name, call] : cases) {
    const auto error = call();
    ASSERT_TRUE(error) << name;
    EXPECT_EQ(error->kind, GitError::Kind::Io) << name;
    EXPECT_EQ(error->display(), "io error: No such file or directory") << name;
  }
  // worktree_branch_suffix yields a false value here instead of an error.
  EXPECT_FALSE(worktree_branch_suffix(repo));
  xdg_open("https://example.invalid/");  // returns although xdg-open is missing
}

TEST_F(GitRunnerTest, CurrentAndDefaultBranch) {
  log_git_calls();
  EXPECT_EQ(git_current_branch(repo).value(), "main");
  // The current branch comes from a single symbolic-ref --short HEAD call.
  EXPECT_EQ(git_calls(), (std::vector<Args>{{"symbolic-ref", "--short", "HEAD"}}));
  remove_program("git");
  EXPECT_EQ(git_get_default_branch(repo).value(), "main");

  git(repo, {"checkout", "-q", "--detach"});
  // A detached HEAD gives a successful result that holds no branch.
  EXPECT_EQ(git_current_branch(repo).value(), std::nullopt);

  git(repo, {"push", "-q", "origin", "HEAD:refs/heads/release/2", "HEAD:refs/heads/develop"});
  git(repo, {"fetch", "-q", "origin"});
  // Setting origin/HEAD to develop makes develop the default, and a slashed name like release/2 is
  // kept whole.
  git(repo, {"remote", "set-head", "origin", "develop"});
  EXPECT_EQ(git_get_default_branch(repo).value(), "develop");
  git(repo, {"remote", "set-head", "origin", "release/2"});
  EXPECT_EQ(git_get_default_branch(repo).value(), "release/2");
  git(repo, {"remote", "remove", "origin"});
  // With no origin remote at all, main is the fallback.
  EXPECT_EQ(git_get_default_branch(repo).value(), "main");
}

TEST_F(GitRunnerTest, WithoutARecordedDefaultTheBranchOriginHasIsTheDefault) {
  git(repo, {"push", "-q", "origin", "HEAD:refs/heads/master"});
  git(repo, {"fetch", "-q", "origin"});
  // With origin/HEAD deleted, the default is inferred from whether origin has main or master.
  git(repo, {"remote", "set-head", "origin", "--delete"});
  EXPECT_EQ(git_get_default_branch(repo).value(), "main");  // main before master
  git(repo, {"update-ref", "-d", "refs/remotes/origin/main"});
  EXPECT_EQ(git_get_default_branch(repo).value(), "master");
  git(repo, {"update-ref", "-d", "refs/remotes/origin/master"});
  EXPECT_EQ(git_get_default_branch(repo).value(), "main");  // neither: as before
  // A recorded default is the answer, as before, even when origin lacks that branch.
  git(repo, {"symbolic-ref", "refs/remotes/origin/HEAD", "refs/remotes/origin/trunk"});
  // refs/remotes/origin/trunk does not exist, yet the recorded name is returned.
  EXPECT_EQ(git_get_default_branch(repo).value(), "trunk");
}

TEST_F(GitRunnerTest, DefaultBranchReadsWhatGitPrints) {
  // Output is trimmed, and a leading origin/ is stripped only when something follows it. origin/
  // and origin/ with a trailing space both stay origin/, an empty line falls back to main, and
  // origin/a/b/c gives a/b/c.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"trunk\n", "trunk"}, {"  origin/dev  \n", "dev"}, {"origin/\n", "origin/"}, {"origin/ \n", "origin/"},
      {"\n", "main"},       {"origin/a/b/c", "a/b/c"},
  };
  for (const auto& [printed, expected] : cases) {
    fake_program("git", printed, 0);
    EXPECT_EQ(git_get_default_branch(repo).value(), expected) << printed;
  }
  // A nonzero exit falls back to main, even though the output names a branch.
  fake_program("git", "origin/develop\n", 1);
  EXPECT_EQ(git_get_default_branch(repo).value(), "main");
}

TEST_F(GitRunnerTest, GhRunsInTheDirectoryWithExactArguments) {
  // The fake gh records its arguments one per line in gh.argv and its working directory in gh.cwd.
  // The printed URL comes back trimmed.
  fake_program("gh", "  https://github.invalid/pr/7\n", 0);
  EXPECT_EQ(git_pr_create_draft(repo).value(), "https://github.invalid/pr/7");
  EXPECT_EQ(test_support::read_file(root() / "gh.argv"), "pr\ncreate\n--draft\n--fill\n");
  EXPECT_EQ(test_support::read_file(root() / "gh.cwd"), repo.string() + "\n");

  fake_program("gh", "OPEN\n", 0);
  // OPEN means a pull request exists, and blank output means none.
  EXPECT_EQ(git_pr_exists(repo).value(), true);
  EXPECT_EQ(test_support::read_file(root() / "gh.argv"), "pr\nview\n--json\nstate\n-q\n.state\n");
  fake_program("gh", " \n", 0);
  EXPECT_EQ(git_pr_exists(repo).value(), false);
  fake_program("gh", "OPEN\n", 1);  // no pull request, not signed in: an answer
  EXPECT_EQ(git_pr_exists(repo).value(), false);

  fake_program("gh", "", 1);
  // Unlike git_pr_exists, the merge helper turns a nonzero exit into a failure, keeping the fake's
  // stderr.
  auto merged = git_pr_merge_squash_auto(repo);
  ASSERT_FALSE(merged);
  EXPECT_EQ(merged.error().display(), "git command failed: gh pr merge --squash --auto");
  EXPECT_EQ(merged.error().standard_error, "fake stderr");

  // A missing working directory for gh is an Io error, just as a missing program is.
  auto missing_dir = run_gh(root() / "nowhere", {"pr", "view"});
  ASSERT_FALSE(missing_dir);
  EXPECT_EQ(missing_dir.error().display(), "io error: No such file or directory");
}

TEST_F(GitRunnerTest, XdgOpenPassesTheTargetAlone) {
  fake_program("xdg-open", "", 3);
  // Spaces, a semicolon and a command substitution reach xdg-open as one argument, unchanged.
  xdg_open("https://x.invalid/a b;$(rm -rf ~)");
  EXPECT_EQ(test_support::read_file(root() / "xdg-open.argv"), "https://x.invalid/a b;$(rm -rf ~)\n");
}

TEST_F(GitRunnerTest, ArgumentsReachGitWhole) {
  log_git_calls();
  // Quotes, a command substitution, backticks, non-ASCII text and an embedded line that looks like
  // options must all reach git as one argument.
  const std::string message = "it's \"quoted\"; $(touch pwned) `x` über\n-- -m second";
  write_file(repo / "a.txt", "a");
  ASSERT_TRUE(run_git(repo, {"add", "-A"}));
  ASSERT_TRUE(run_git(repo, {"commit", "-q", "-m", message}));
  EXPECT_EQ(git(repo, {"log", "-1", "--format=%B"}), message);
  // No pwned file exists, so nothing interpreted the message as shell input.
  EXPECT_FALSE(fs::exists(repo / "pwned"));

  const fs::path odd = root() / "dir with 'quotes' and ü";
  fs::create_directories(odd);
  EXPECT_TRUE(run_git(odd, {"init", "-q"}));
  const auto calls = git_calls(true);
  // The three calls are add, commit and init, each logged with its -C directory because keep_dir
  // is true.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1], (Args{"-C", repo.string(), "commit", "-q", "-m", message}));
  EXPECT_EQ(calls[2], (Args{"-C", odd.string(), "init", "-q"}));
}

// Names of refs and remotes never begin with "-"; such an argument would reach git as an
// option, and --upload-pack, --receive-pack and --exec run commands.
TEST_F(GitRunnerTest, OptionLikeNamesAreRefusedBeforeGitRuns) {
  log_git_calls();
  const std::string evil = "--upload-pack=touch pwned;false";
  const std::vector<std::pair<std::string, std::function<std::optional<GitError>()>>> cases = {
      {"git fetch origin " + evil, [&] { return error_of(git_fetch(repo, "origin", evil)); }},
      {"git fetch " + evil + " main", [&] { return error_of(git_fetch(repo, evil, "main")); }},
      {"git fetch origin " + evil, [&] { return error_of(git_sync_main(repo, evil)); }},
      {"git push -u " + evil + " main", [&] { return error_of(git_push_with_upstream(repo, evil, "main")); }},
      {"git push " + evil + " --delete x", [&] { return error_of(git_delete_remote_branch(repo, evil, "x")); }},
      {"git branch -D -f", [&] { return error_of(git_delete_local_branch(repo, "-f")); }},
      {"git rebase --exec=touch pwned", [&] { return error_of(git_rebase(repo, "--exec=touch pwned")); }},
      {"git rebase --onto main --exec=x", [&] { return error_of(git_rebase(repo, "main", "--exec=x")); }},
      {"git worktree add -b b " + (root() / "w").string() + " --orphan",
       [&] { return error_of(git_worktree_add(repo, root() / "w", "b", "--orphan")); }},
      {"git checkout --orphan=x", [&] { return error_of(git_land(repo, true, "--orphan=x")); }},
  };
  // Each case must fail with a display naming the command it would have run, and with stderr
  // containing refusing.
  for (const auto& [command, call] : cases) {
    const auto error = call();
    ASSERT_TRUE(error) << command;
    EXPECT_EQ(error->display(), "git command failed: " + command);
    EXPECT_NE(error->standard_error.find("refusing"), std::string::npos);
  }
  // No git call is logged at all, so every check happens before a process starts.
  EXPECT_TRUE(git_calls().empty());
  EXPECT_FALSE(fs::exists(repo / "pwned"));
}

}  // namespace
}  // namespace varnel
