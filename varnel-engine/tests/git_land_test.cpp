/*
 * Tests git_fetch and git_rebase in a GitSandbox holding an origin remote and a clone at repo.
 * Fetch is checked against a second clone that pushes a commit to origin. Rebase is checked with
 * scripted git programs, which log each call and control output and exit status, and with a real
 * conflicting rebase left in progress in a linked worktree.
 */
#include <gtest/gtest.h>

#include "varnel/engine/land.hpp"
#include "varnel/engine/rebase.hpp"
#include "varnel/engine/remote.hpp"
#include "varnel/test_support/git_sandbox.hpp"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using test_support::GitSandbox;
using Args = std::vector<std::string>;

class GitLandTest : public GitSandbox {};

TEST_F(GitLandTest, FetchUpdatesOneRemoteBranch) {
  const fs::path other = root() / "other";
  // The second clone pushes a new commit to origin, so repo has something to fetch.
  git(root(), {"clone", "-q", origin.string(), other.string()});
  const std::string pushed = commit(other, {{"b.txt", "b"}});
  git(other, {"push", "-q", "origin", "main"});
  log_git_calls();

  ASSERT_TRUE(git_fetch(repo, "origin", "main"));
  EXPECT_EQ(git(repo, {"rev-parse", "origin/main"}), pushed);
  // Only the named branch is fetched, with exactly these three arguments.
  EXPECT_EQ(git_calls(), (std::vector<Args>{{"fetch", "origin", "main"}}));

  auto failed = git_fetch(repo, "origin", "no-such-branch");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().display(), "git command failed: git fetch origin no-such-branch");
  // Git's own stderr is kept on the error, apart from the display text.
  EXPECT_NE(failed.error().standard_error.find("no-such-branch"), std::string::npos);
}

TEST_F(GitLandTest, RebaseReportsConflictLinesAsGitPrintsThem) {
  // A scripted git: records "<subcommand> <first argument>" per call, then runs `answers`.
  const std::string seen = (root() / "seen").string();
  auto script = [&](const std::string& answers) {
    fs::remove(seen);
    // $3 and $4 are the subcommand and its first argument, coming after the -C directory pair that
    // the library puts first. The script's exit status is that of its last line.
    write_script("git", "echo \"$3 $4\" >> " + test_support::sh_quote(seen) + "\n" + answers);
  };

  // Every call except diff exits nonzero, so the rebase fails. The diff call prints names
  // separated by CRLF and LF, with blank lines between, and exits zero.
  script("[ \"$3\" = diff ] && printf 'a b.txt\\r\\n  \\n\\n sp.txt \\nlast'\n[ \"$3\" = diff ]\n");
  auto outcome = git_rebase(repo, "origin/main");
  ASSERT_TRUE(outcome) << outcome.error().display();
  EXPECT_FALSE(outcome->success);
  // Output is split on LF and a trailing CR is dropped. Whitespace-only lines are skipped, other
  // lines keep their spaces, and the unterminated last line still counts.
  EXPECT_EQ(outcome->conflicts, (std::vector<std::string>{"a b.txt", " sp.txt ", "last"}));
  EXPECT_EQ(outcome->new_head, std::nullopt);
  // The abort comes after the conflict query, although the scripted abort itself exits nonzero.
  EXPECT_EQ(test_support::read_file(seen), "rebase origin/main\ndiff --name-only\nrebase --abort\n");

  // No conflicted file: no list at all, not an empty one.
  script("[ \"$3\" = diff ]\n");
  outcome = git_rebase(repo, "origin/main");
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->conflicts, std::nullopt);

  // A failing conflict query is returned at once, before any abort.
  script("[ \"$3\" = diff ] && echo broken >&2\nexit 1\n");
  // With an onto base, the call is logged as rebase --onto.
  outcome = git_rebase(repo, "main", "abc123");
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().display(), "git command failed: git diff --name-only --diff-filter=U");
  EXPECT_EQ(outcome.error().standard_error, "broken\n");
  // No rebase --abort follows the failing query.
  EXPECT_EQ(test_support::read_file(seen), "rebase --onto\ndiff --name-only\n");
}

TEST_F(GitLandTest, RebaseAlreadyInProgressIsLeftAlone) {
  // A worktree, so that its git directory is found through the ".git" file.
  const fs::path feature = root() / "repo.feature";
  git(repo, {"worktree", "add", "-q", "-b", "feature", feature.string(), "main"});
  commit(feature, {{"README.md", "feature\n"}});
  commit(repo, {{"README.md", "main\n"}});
  // A rebase run directly, outside the library, conflicts on README.md and stops.
  auto started =
      process::run_captured(process::Command{real_git(), {"-C", feature.string(), "rebase", "main"}, {}, {}, false});
  ASSERT_TRUE(started && !started->status.success());
  const std::string resolving = "resolved by hand\n";
  test_support::write_file(feature / "README.md", resolving);
  log_git_calls();

  // The worktree path is passed with a trailing separator.
  auto outcome = git_rebase(feature / "", "main");
  ASSERT_TRUE(outcome) << outcome.error().display();
  EXPECT_FALSE(outcome->success);
  // No abort is issued, so the hand-resolved file and the rebase-merge state both survive.
  for (const Args& call : git_calls()) EXPECT_NE(call, (Args{"rebase", "--abort"}));
  EXPECT_EQ(test_support::read_file(feature / "README.md"), resolving);
  EXPECT_TRUE(fs::exists(git(feature, {"rev-parse", "--git-path", "rebase-merge"})));
}

}  // namespace
}  // namespace varnel
