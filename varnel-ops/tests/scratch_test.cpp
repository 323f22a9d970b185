/*
 * Tests clear_scratch in a sandbox repository that has an origin. It removes every file HEAD
 * tracks under scratch/, commits with kClearScratchMessage and pushes to origin's main, leaving
 * the scratch directory in place. The cases cover that commit, a second run with nothing left to
 * remove, links and ignored files, and a file that cannot be removed.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "ops_testing.hpp"
#include "varnel/ops/land.hpp"
#include "varnel/test_support/git_sandbox.hpp"

namespace varnel::ops {
namespace {

namespace fs = std::filesystem;
using test_aids::RecordingReporter;
using test_support::read_file;
using test_support::write_file;

class ClearScratchTest : public test_support::GitSandbox {
 protected:
  OpsResult<void> clear() {
    RecordingReporter reporter;
    return clear_scratch(repo, reporter);
  }
  // Lists what HEAD tracks under scratch; an empty answer means nothing is tracked there.
  std::string tracked_in_scratch() { return git(repo, {"ls-tree", "-r", "--name-only", "HEAD", "scratch"}); }
};

TEST_F(ClearScratchTest, RemovesWhatTheBranchHoldsAndKeepsTheDirectory) {
  commit(repo, {{"scratch/notes.md", "n"}, {"scratch/deep/er/plan.md", "p"}, {"scratch/.hidden", "h"}});
  ASSERT_TRUE(clear());
  EXPECT_TRUE(fs::is_directory(repo / "scratch"));
  EXPECT_TRUE(fs::is_empty(repo / "scratch"));
  EXPECT_EQ(tracked_in_scratch(), "");
  EXPECT_EQ(git(repo, {"log", "-1", "--format=%s"}), kClearScratchMessage);
  EXPECT_EQ(git(origin, {"rev-parse", "main"}), git(repo, {"rev-parse", "HEAD"}));

  // Nothing tracked there any more: no commit.
  const std::string head = git(repo, {"rev-parse", "HEAD"});
  ASSERT_TRUE(clear());
  EXPECT_EQ(git(repo, {"rev-parse", "HEAD"}), head);
}

TEST_F(ClearScratchTest, NeverDeletesThroughALinkOrWhatIsOnlyOnDisk) {
  write_file(root() / "elsewhere/notes/keep.md", "mine");
  write_file(root() / "elsewhere/file.md", "mine too");
  commit(repo, {{"scratch/sub/plan.md", "p"}, {".gitignore", "*.log\n"}});
  // Both links are committed as links, so clearing must remove the links themselves, not the files
  // they point to.
  fs::create_directory_symlink(root() / "elsewhere/notes", repo / "scratch/linked-dir");
  fs::create_symlink(root() / "elsewhere/file.md", repo / "scratch/linked-file");
  git(repo, {"add", "-A"});
  git(repo, {"commit", "-q", "-m", "links"});
  // Since committed: the tracked directory became a link to a folder holding a file of
  // the same name, and an ignored file appeared.
  fs::remove_all(repo / "scratch/sub");
  write_file(root() / "elsewhere/sub/plan.md", "outside");
  fs::create_directory_symlink(root() / "elsewhere/sub", repo / "scratch/sub");
  write_file(repo / "scratch/run.log", "ignored");

  // Only the links go. The outside files, including the plan.md reached through the replaced sub,
  // and the ignored run.log are left as they were.
  ASSERT_TRUE(clear());
  EXPECT_FALSE(fs::exists(fs::symlink_status(repo / "scratch/linked-dir")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(repo / "scratch/linked-file")));
  EXPECT_EQ(read_file(root() / "elsewhere/notes/keep.md"), "mine");
  EXPECT_EQ(read_file(root() / "elsewhere/file.md"), "mine too");
  EXPECT_EQ(read_file(root() / "elsewhere/sub/plan.md"), "outside");
  EXPECT_EQ(read_file(repo / "scratch/run.log"), "ignored");
  EXPECT_EQ(tracked_in_scratch(), "");
}

TEST_F(ClearScratchTest, ReportsAFileThatCannotBeRemoved) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  commit(repo, {{"scratch/locked/file", "x"}});
  ::chmod((repo / "scratch/locked").c_str(), 0500);
  auto stuck = clear();
  ::chmod((repo / "scratch/locked").c_str(), 0700);
  ASSERT_FALSE(stuck);
  // The failure surfaces as an io error carrying the system's message.
  EXPECT_EQ(stuck.error().display(), "io error: Permission denied");
}

}  // namespace
}  // namespace varnel::ops
