#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "varnel/ops/land.hpp"
#include "varnel/test_support/temp_tree.hpp"

namespace varnel::ops {
namespace {

namespace fs = std::filesystem;
using test_support::TempTree;

TEST(EmptyDirectory, RemovesEverythingInsideAndKeepsTheDirectory) {
  TempTree tree;
  tree.write("scratch/notes.md", "n");
  tree.write("scratch/deep/er/plan.md", "p");
  tree.write("scratch/.hidden", "h");
  auto emptied = empty_directory(tree / "scratch");
  ASSERT_TRUE(emptied) << emptied.error().display();
  EXPECT_TRUE(*emptied);
  EXPECT_TRUE(fs::is_directory(tree / "scratch"));
  EXPECT_TRUE(fs::is_empty(tree / "scratch"));

  auto again = empty_directory(tree / "scratch");
  ASSERT_TRUE(again);
  EXPECT_FALSE(*again);
}

TEST(EmptyDirectory, RemovesLinksAsLinksAndNothingTheyPointAt) {
  TempTree tree;
  tree.write("elsewhere/notes/keep.md", "mine");
  tree.write("elsewhere/file.md", "mine too");
  tree.mkdir("scratch/nested");
  fs::create_directory_symlink(tree / "elsewhere/notes", tree / "scratch/linked-dir");
  fs::create_symlink(tree / "elsewhere/file.md", tree / "scratch/linked-file");
  fs::create_directory_symlink(tree / "elsewhere", tree / "scratch/nested/up");
  fs::create_symlink(tree / "missing", tree / "scratch/dangling");

  auto emptied = empty_directory(tree / "scratch");
  ASSERT_TRUE(emptied) << emptied.error().display();
  EXPECT_TRUE(fs::is_empty(tree / "scratch"));
  EXPECT_EQ(test_support::read_file(tree / "elsewhere/notes/keep.md"), "mine");
  EXPECT_EQ(test_support::read_file(tree / "elsewhere/file.md"), "mine too");
}

TEST(EmptyDirectory, ReportsWhatCannotBeReadOrRemoved) {
  TempTree tree;
  tree.write("plain", "x");
  auto not_a_directory = empty_directory(tree / "plain");
  ASSERT_FALSE(not_a_directory);
  EXPECT_EQ(not_a_directory.error().display(), "io error: Not a directory");

  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  tree.write("locked/inner/file", "x");
  ::chmod((tree / "locked/inner").c_str(), 0500);
  auto stuck = empty_directory(tree / "locked");
  ASSERT_FALSE(stuck);
  EXPECT_EQ(stuck.error().display(), "io error: Permission denied");
}

}  // namespace
}  // namespace varnel::ops
