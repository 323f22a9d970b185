/*
 * Tests the git helpers against real repositories made by the GitSandbox fixture: an origin, the
 * working clone repo and, where needed, a second clone that moves origin behind repo's back. Some
 * tests log every git call to check exact arguments and their order. Others replace git with
 * scripts to feed it odd output, or take real programs off the path to see how start failures are
 * reported. The push tests trace when a rejected push is retried with a lease and when the refusal
 * is returned as it is.
 */
#include "varnel/ops/git_helpers.hpp"

#include <tuple>

#include <gtest/gtest.h>

#include "varnel/ops/programs.hpp"
#include "varnel/test_support/git_sandbox.hpp"

namespace varnel::ops {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::write_file;
using CallList = std::vector<std::vector<std::string>>;

// other_clone always clones into root()/other, so each test calls it at most once.
class GitHelpersTest : public test_support::GitSandbox {
 protected:
  // A second clone of origin that can move origin's branches behind the repository's back.
  fs::path other_clone() {
    const fs::path other = root() / "other";
    git(root(), {"clone", "-q", origin.string(), other.string()});
    return other;
  }
};

TEST_F(GitHelpersTest, ProgramsRunInTheDirectoryNeverThroughDashC) {
  log_git_calls();
  write_file(repo / "a.txt", "a");
  git(repo, {"add", "a.txt"});
  // before marks where the helper's own calls begin, so the git add above stays out of the
  // comparison.
  const size_t before = git_calls().size();

  auto staged = has_staged_changes(repo);
  ASSERT_TRUE(staged);
  EXPECT_TRUE(*staged);
  // As the test's name asks, the helper runs git in repo itself; the one logged call is diff
  // --cached --quiet.
  const CallList calls = git_calls(/*keep_dir=*/true);
  EXPECT_EQ(CallList(calls.begin() + before, calls.end()), (CallList{{"diff", "--cached", "--quiet"}}));

  git(repo, {"commit", "-q", "-m", "a"});
  EXPECT_EQ(has_staged_changes(repo), false);
  // Only an unstaged change: nothing is staged.
  write_file(repo / "a.txt", "changed");
  // A change only in the working tree does not count as staged.
  EXPECT_EQ(has_staged_changes(repo), false);
}

// only_fakes_on_path leaves no real git to start, so has_staged_changes reports Io. run_checked
// reports the same kind of failure as "command failed" with the whole command line. A missing
// working directory is Io too, and branch_exists turns a start failure into false.
TEST_F(GitHelpersTest, ProgramsThatCannotStartAreIoOrAnEmptyCommandFailure) {
  only_fakes_on_path();
  auto status = has_staged_changes(repo);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().kind, OpsError::Kind::Io);
  EXPECT_TRUE(status.error().display().starts_with("io error: ")) << status.error().display();

  auto checked = run_checked(repo, "git", {"push", "origin", "--delete", "x"});
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().display(), "command failed: git push origin --delete x\n");

  auto missing_dir = run_captured(root() / "no-such-dir", "sh", {"-c", "true"});
  ASSERT_FALSE(missing_dir);
  EXPECT_EQ(missing_dir.error().kind, OpsError::Kind::Io);
  EXPECT_FALSE(branch_exists(repo, "main"));
}

// A tool counts only when its version call exits zero: printing a version is not enough, and a
// program that does not exist is simply false.
TEST_F(GitHelpersTest, ToolAvailableOnlyWhenVersionExitsZero) {
  write_script("tool-ok", "echo 'tool 1.0'\n");
  write_script("tool-bad", "echo 'tool 1.0'\nexit 1\n");
  EXPECT_TRUE(tool_available("tool-ok"));
  EXPECT_FALSE(tool_available("tool-bad"));
  EXPECT_FALSE(tool_available("no-such-tool-anywhere"));
}

// A name holding quotes reaches git as one unchanged argument; a remote-tracking name such as
// origin/main is not a local branch.
TEST_F(GitHelpersTest, BranchExistsOnlyForLocalBranches) {
  git(repo, {"branch", "it's-\"quoted\""});
  EXPECT_TRUE(branch_exists(repo, "main"));
  EXPECT_TRUE(branch_exists(repo, "it's-\"quoted\""));
  EXPECT_FALSE(branch_exists(repo, "origin/main"));
  EXPECT_FALSE(branch_exists(repo, "absent"));
}

// The amend rewrote the pushed commit, so the plain push is rejected. push_branch then retries
// once with a lease on refs/heads/main and --force-if-includes, which succeeds because origin's
// main was built on here. The branch name and its upstream are read before any push.
TEST_F(GitHelpersTest, PushRetriesOnceWithAnIncludedLeaseWhenTheBranchWasRewrittenHere) {
  commit(repo, {{"a.txt", "a"}});
  git(repo, {"push", "-q"});
  git(repo, {"commit", "-q", "--amend", "-m", "amended"});
  log_git_calls();

  auto pushed = push_branch(repo);
  ASSERT_TRUE(pushed) << pushed.error().display();
  EXPECT_EQ(git(origin, {"rev-parse", "main"}), git(repo, {"rev-parse", "HEAD"}));
  EXPECT_EQ(git_calls(), (CallList{{"symbolic-ref", "--short", "HEAD"},
                                   {"rev-parse", "--abbrev-ref", "--symbolic-full-name", "@{upstream}"},
                                   {"push", "origin", "refs/heads/main:refs/heads/main"},
                                   {"push", "--force-with-lease=refs/heads/main", "--force-if-includes", "origin",
                                    "refs/heads/main:refs/heads/main"}}));
}

// The other clone pushes theirs and repo only fetches it; the amend never builds on it. The push
// fails with the plain push named in the error and git's non-fast-forward refusal in its detail,
// and origin keeps theirs.
TEST_F(GitHelpersTest, PushNeverForcesOverCommitsItHasNotIntegrated) {
  commit(repo, {{"a.txt", "a"}});
  git(repo, {"push", "-q"});
  const fs::path other = other_clone();
  const std::string theirs = commit(other, {{"b.txt", "theirs"}});
  git(other, {"push", "-q", "origin", "main"});
  git(repo, {"fetch", "-q", "origin"});  // seen, never built on
  git(repo, {"commit", "-q", "--amend", "-m", "mine, amended"});

  auto pushed = push_branch(repo);
  ASSERT_FALSE(pushed);
  EXPECT_EQ(pushed.error().display(), "git error: git command failed: git push origin refs/heads/main:refs/heads/main");
  EXPECT_NE(pushed.error().detail().find("(non-fast-forward)"), std::string::npos) << pushed.error().detail();
  EXPECT_EQ(git(origin, {"rev-parse", "main"}), theirs);
}

// A push to a remote that does not exist fails for a reason other than history, so the last git
// call is the plain push and no forced retry follows.
TEST_F(GitHelpersTest, PushReportsARefusalThatIsNotAboutHistoryWithoutForcing) {
  commit(repo, {{"a.txt", "a"}});
  git(repo, {"remote", "set-url", "origin", (root() / "gone.git").string()});
  log_git_calls();
  auto pushed = push_branch(repo);
  ASSERT_FALSE(pushed);
  EXPECT_EQ(pushed.error().display(), "git error: git command failed: git push origin refs/heads/main:refs/heads/main");
  EXPECT_NE(pushed.error().detail().find("gone.git"), std::string::npos) << pushed.error().detail();
  EXPECT_EQ(git_calls().back(), (std::vector<std::string>{"push", "origin", "refs/heads/main:refs/heads/main"}));
}

// A branch with no upstream is pushed to the same name on origin and gets origin/<branch> as its
// upstream, quotes included; a detached HEAD fails with "not on a branch".
TEST_F(GitHelpersTest, PushSetsTheUpstreamOfANewBranch) {
  const std::string branch = "it's-\"quoted\"";
  git(repo, {"checkout", "-q", "-b", branch});
  commit(repo, {{"a.txt", "a"}});
  ASSERT_TRUE(push_branch(repo));
  EXPECT_EQ(git(origin, {"rev-parse", "refs/heads/" + branch}), git(repo, {"rev-parse", "HEAD"}));
  EXPECT_EQ(git(repo, {"rev-parse", "--abbrev-ref", "@{upstream}"}), "origin/" + branch);

  git(repo, {"checkout", "-q", "--detach"});
  auto detached = push_branch(repo);
  ASSERT_FALSE(detached);
  EXPECT_EQ(detached.error().display(), "not on a branch");
}

// After three local commits main is ahead of its upstream, and a new branch with no upstream still
// reports unpushed commits.
TEST_F(GitHelpersTest, UnpushedCommitsCountAgainstTheUpstream) {
  EXPECT_EQ(has_unpushed_commits(repo), false);
  for (int i = 0; i < 3; ++i) commit(repo, {{"n.txt", std::to_string(i)}});
  EXPECT_EQ(has_unpushed_commits(repo), true);
  git(repo, {"checkout", "-q", "-b", "local-only"});
  EXPECT_EQ(has_unpushed_commits(repo), true);

  // A scripted git printing 0 gives false, and so does one printing a word that is no count.
  write_script("git", "echo 0\n");
  EXPECT_EQ(has_unpushed_commits(repo), false);
  write_script("git", "echo many\n");
  EXPECT_EQ(has_unpushed_commits(repo), false);
}

// Origin moves two commits ahead, and the count is the same from a linked worktree as from repo.
// Once refs/remotes/origin/main is deleted, the count is 0 rather than an error.
TEST_F(GitHelpersTest, CommitsBehindDefaultFromAWorktree) {
  const fs::path other = other_clone();
  commit(other, {{"b.txt", "b"}});
  commit(other, {{"c.txt", "c"}});
  git(other, {"push", "-q", "origin", "main"});
  git(repo, {"fetch", "-q", "origin"});
  const fs::path worktree = root() / "repo.feature";
  git(repo, {"worktree", "add", "-q", "-b", "feature", worktree.string()});

  EXPECT_EQ(commits_behind_default(worktree), 2);
  EXPECT_EQ(commits_behind_default(repo), 2);
  git(repo, {"update-ref", "-d", "refs/remotes/origin/main"});
  EXPECT_EQ(commits_behind_default(worktree), 0);
}

// checkout_and_sync switches to the branch and resets it to the tip that origin pushed; an unknown
// branch fails already at the checkout.
TEST_F(GitHelpersTest, CheckoutAndSyncResetsToOriginOrRefusesADirtyTree) {
  const fs::path other = other_clone();
  const std::string pushed = commit(other, {{"b.txt", "b"}});
  git(other, {"push", "-q", "origin", "main"});
  git(repo, {"checkout", "-q", "-b", "feature"});

  ASSERT_TRUE(checkout_and_sync(repo, "main"));
  EXPECT_EQ(git(repo, {"rev-parse", "HEAD"}), pushed);
  EXPECT_EQ(git(repo, {"branch", "--show-current"}), "main");

  auto missing = checkout_and_sync(repo, "no-such-branch");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().display(), "failed to checkout no-such-branch");

  // Local changes travel with the checkout and then block the reset; they stay.
  git(repo, {"checkout", "-q", "feature"});
  write_file(repo / "README.md", "mine\n");
  auto dirty = checkout_and_sync(repo, "main");
  ASSERT_FALSE(dirty);
  EXPECT_EQ(dirty.error().display(), "working tree dirty; sync aborted");
  // The refused sync leaves the local edit in place.
  EXPECT_EQ(read_file(repo / "README.md"), "mine\n");
}

// "-f" is taken as a branch name that fails to check out, and the edit survives. A --receive-pack
// text given as a branch name fails as CommandFailed, and the marker is never created, so it never
// ran as a command.
TEST_F(GitHelpersTest, OptionLikeBranchNamesNeverReachGit) {
  write_file(repo / "README.md", "mine\n");
  auto forced = checkout_and_sync(repo, "-f");
  ASSERT_FALSE(forced);
  EXPECT_EQ(forced.error().display(), "failed to checkout -f");
  EXPECT_EQ(read_file(repo / "README.md"), "mine\n");

  const fs::path marker = root() / "marker";
  auto evil = delete_remote_branch(repo, "--receive-pack=touch " + marker.string());
  ASSERT_FALSE(evil);
  EXPECT_EQ(evil.error().kind, OpsError::Kind::CommandFailed);
  EXPECT_FALSE(fs::exists(marker));
}

// The second delete finds no such branch. Its error starts with the command line followed by git's
// own "error:" text, and the trailing newline is stripped.
TEST_F(GitHelpersTest, DeleteRemoteBranch) {
  git(repo, {"push", "-q", "origin", "main:feature"});
  ASSERT_TRUE(delete_remote_branch(repo, "feature"));
  EXPECT_EQ(git(origin, {"branch", "--list", "feature"}), "");

  auto failed = delete_remote_branch(repo, "feature");
  ASSERT_FALSE(failed);
  const std::string text = failed.error().display();
  EXPECT_TRUE(text.starts_with("command failed: git push origin --delete feature\nerror: ")) << text;
  EXPECT_NE(text.back(), '\n');
}

// Branch names holding dots or capitals, or ending in a word that looks like a key, are split so
// that the key is the one asked for and the branch is the text before it. Values keep spaces and
// newlines or are empty. A key that only starts with an asked-for name is left out, and entries
// come in the order they were set.
TEST_F(GitHelpersTest, BranchConfigEntriesTellBranchAndKeyWhateverDotsTheNameHolds) {
  EXPECT_TRUE(branch_config_entries(repo, {"vnmark"})->empty());
  ASSERT_TRUE(set_branch_config(repo, "v1.2.fix", "vnmark", "/some path/with\nnewline"));
  ASSERT_TRUE(set_branch_config(repo, "x.vnother", "vnmark", "b"));
  ASSERT_TRUE(set_branch_config(repo, "Feat", "vnother", ""));
  git(repo, {"config", "branch.feat.vnmarkless", "not asked for"});

  auto entries = branch_config_entries(repo, {"vnmark", "vnother"});
  ASSERT_TRUE(entries);
  std::vector<std::tuple<std::string, std::string, std::string>> seen;
  for (const auto& e : *entries) seen.emplace_back(e.branch, e.key, e.value);
  const std::vector<std::tuple<std::string, std::string, std::string>> want{
      {"v1.2.fix", "vnmark", "/some path/with\nnewline"}, {"x.vnother", "vnmark", "b"}, {"Feat", "vnother", ""}};
  EXPECT_EQ(seen, want);
  EXPECT_EQ(branch_config_entries(repo, {"vnother"})->size(), 1U);
}

// Surrounding whitespace and one sign are allowed, and the digits must be decimal and fit int32.
// The lowest value is written as -2147483647 - 1 because the literal 2147483648 does not fit int.
TEST(ParseCountTest, AcceptsOnlyASignedDecimalThatFitsInt32) {
  const std::pair<std::string, std::optional<int32_t>> cases[] = {
      {"3\n", 3},
      {"  0 ", 0},
      {"+7", 7},
      {"-2", -2},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", std::nullopt},
      {"", std::nullopt},
      {"\n", std::nullopt},
      {"+", std::nullopt},
      {"+-1", std::nullopt},
      {"3 4", std::nullopt},
      {"0x10", std::nullopt},
      {"12abc", std::nullopt},
      {"fatal: bad revision", std::nullopt},
  };
  for (const auto& [text, count] : cases) EXPECT_EQ(parse_count(text), count) << '"' << text << '"';
}

}  // namespace
}  // namespace varnel::ops
