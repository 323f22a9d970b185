/*
 * Tests contains_python_files on temporary trees. It answers whether a regular file with a
 * lowercase .py suffix lies at any depth below a directory, following links to files and
 * directories and stopping when links form a cycle.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include "varnel/ops/lint.hpp"
#include "varnel/test_support/temp_tree.hpp"

namespace varnel::ops {
namespace {

namespace fs = std::filesystem;
using test_support::TempTree;

TEST(PythonFilesTest, FindsPyFilesAtAnyDepthOnly) {
  TempTree tree;
  // None of these count: a file named only .py, a .pyc, an upper-case .PY, and a directory named
  // like a module. A path that is a file, or is missing, gives false rather than an error.
  tree.write("md/readme.md", "#");
  tree.write("md/.py", "");
  tree.write("md/x.pyc", "");
  tree.write("md/X.PY", "");
  tree.mkdir("md/pkg.py");  // a directory, not a file
  tree.write("deep/a/b/c/x.py", "");
  tree.write("file.py", "");

  EXPECT_FALSE(contains_python_files(tree / "md"));
  EXPECT_TRUE(contains_python_files(tree / "deep"));
  EXPECT_FALSE(contains_python_files(tree / "file.py"));
  EXPECT_FALSE(contains_python_files(tree / "missing"));
}

TEST(PythonFilesTest, FollowsLinksAndEndsOnCycles) {
  TempTree tree;
  tree.write("real/mod.py", "");
  tree.mkdir("loop/inner");
  // back and self lead into loop itself, and the dangling .py link has no target. The walk must
  // end and still find nothing.
  fs::create_directory_symlink(tree / "loop", tree / "loop/inner/back");
  fs::create_directory_symlink(tree / "loop", tree / "loop/self");
  fs::create_symlink(tree / "nowhere", tree / "loop/dangling.py");
  EXPECT_FALSE(contains_python_files(tree / "loop"));

  fs::create_directory_symlink(tree / "real", tree / "loop/inner/linked");
  EXPECT_TRUE(contains_python_files(tree / "loop"));

  tree.mkdir("file-link");
  fs::create_symlink(tree / "real/mod.py", tree / "file-link/alias.py");
  EXPECT_TRUE(contains_python_files(tree / "file-link"));
  fs::create_directory_symlink(tree / "real", tree / "dir-link");
  EXPECT_TRUE(contains_python_files(tree / "dir-link"));
}

}  // namespace
}  // namespace varnel::ops
