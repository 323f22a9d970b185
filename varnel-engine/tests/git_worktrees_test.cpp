/*
 * Tests the worktree helpers against a sandbox repository and against scripted fake git programs.
 * worktree_path_for_branch maps a repository and branch to a sibling directory, while
 * worktree_branch_suffix and git_main_repo_root find a directory's place among the repository's
 * worktrees. git_list_worktrees parses the porcelain listing and then asks git for each entry's
 * upstream. After log_git_calls, the tests also compare the exact git command lines, so which
 * calls are made and their order are checked too.
 */
#include <gtest/gtest.h>

#include "varnel/engine/worktrees.hpp"
#include "varnel/test_support/git_sandbox.hpp"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using test_support::GitSandbox;
using Args = std::vector<std::string>;

class GitWorktreesTest : public GitSandbox {};

TEST(WorktreePathTest, NamesTheSiblingDirectoryAfterRepositoryAndBranch) {
  // Both '/' and '\\' in a branch become '-', and a trailing slash on the repository is dropped
  // before ".<branch>" is appended. The bytes-only directory name and the root "/" both fall back
  // to the name "repo".
  const std::vector<std::tuple<fs::path, std::string, fs::path>> cases = {
      {"/home/u/app", "feat/login", "/home/u/app.feat-login"}, {"/home/u/app/", "a\\b/c", "/home/u/app.a-b-c"},
      {"/home/u/app", "plain", "/home/u/app.plain"},           {"app", "x", "app.x"},
      {"/home/u/\xff\xfe", "feat/x", "/home/u/repo.feat-x"},   {"/", "x", "/repo.x"},
  };
  for (const auto& [repo, branch, expected] : cases) {
    EXPECT_EQ(worktree_path_for_branch(repo, branch), expected) << repo << " " << branch;
  }
}

TEST_F(GitWorktreesTest, MainRootAndSuffixFromEveryWorktree) {
  // Named by the same rule, so this worktree's directory is "repo.feat-login" next to the main
  // checkout.
  const fs::path feature = worktree_path_for_branch(repo, "feat/login");
  // Its name does not follow the "<repo>.<branch>" pattern, so it yields no suffix, though it is a
  // real worktree.
  const fs::path other = root() / "other";
  git(repo, {"worktree", "add", "-q", "-b", "feat/login", feature.string(), "main"});
  git(repo, {"worktree", "add", "-q", "-b", "other", other.string(), "main"});
  fs::create_directories(feature / "sub");

  // A suffix comes only from the root of a worktree named after the main checkout, with or without
  // a trailing slash. The main checkout itself, a subdirectory of a worktree, an oddly named
  // worktree and a plain directory all give none.
  const std::vector<std::pair<fs::path, std::optional<std::string>>> cases = {
      {repo, std::nullopt},
      {repo.string() + "/", std::nullopt},
      {feature, "feat-login"},
      {feature.string() + "/", "feat-login"},
      {other, std::nullopt},
      {feature / "sub", std::nullopt},
      {root() / "not-a-repo", std::nullopt},
  };
  for (const auto& [dir, suffix] : cases) {
    EXPECT_EQ(worktree_branch_suffix(dir), suffix) << dir;
  }
  // Recording starts here, so the check below sees only the main-root lookups.
  log_git_calls();
  for (const fs::path& dir : {repo, feature, feature / "sub", other}) {
    // From any worktree or any subdirectory of one, the main root is the parent of the shared git
    // directory.
    EXPECT_EQ(git_main_repo_root(dir).value(), repo) << dir;
  }
  // The first lookup runs from the main checkout and asks for the common directory as an absolute
  // path.
  EXPECT_EQ(git_calls(true).at(0),
            (Args{"-C", repo.string(), "rev-parse", "--path-format=absolute", "--git-common-dir"}));
}

TEST_F(GitWorktreesTest, ListingReadsBranchesDetachedHeadsAndUpstreams) {
  const fs::path feat = root() / "repo.feat";
  const fs::path tracked = root() / "repo.tracked";
  const fs::path detached = root() / "repo.detached";
  git(repo, {"worktree", "add", "-q", "-b", "feat", feat.string(), "main"});
  // Pushing with -u sets the upstream to origin/feature/feat, which is reported as its last
  // component, "feat".
  git(feat, {"push", "-q", "-u", "origin", "feat:feature/feat"});
  git(repo, {"worktree", "add", "-q", "-b", "tracked", tracked.string(), "main"});
  // This upstream, origin/main, is the remote's default branch, so it is reported as no upstream.
  git(tracked, {"branch", "-q", "--set-upstream-to", "origin/main"});
  git(repo, {"worktree", "add", "-q", "--detach", detached.string(), "main"});
  log_git_calls();

  auto entries = git_list_worktrees(repo);
  ASSERT_TRUE(entries) << entries.error().display();
  ASSERT_EQ(entries->size(), 4u);
  // git lists the main checkout first, then the others by path.
  const std::vector<std::tuple<fs::path, std::optional<std::string>, std::optional<std::string>>> expected = {
      {repo, "main", std::nullopt},  // upstream origin/main is the default branch
      {detached, std::nullopt, std::nullopt},
      {feat, "feat", "feat"},  // origin/feature/feat: the last component
      {tracked, "tracked", std::nullopt},
  };
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ((*entries)[i].path, std::get<0>(expected[i]));
    EXPECT_EQ((*entries)[i].branch, std::get<1>(expected[i]));
    EXPECT_EQ((*entries)[i].upstream, std::get<2>(expected[i]));
  }

  // git first reads the remote's default branch and then the listing. It then sends one upstream
  // query per entry in listing order, including the detached one.
  const Args upstream = {"rev-parse", "--abbrev-ref", "--symbolic-full-name", "@{upstream}"};
  std::vector<Args> calls = {
      {"-C", repo.string(), "symbolic-ref", "--quiet", "--short", "refs/remotes/origin/HEAD"},
      {"-C", repo.string(), "worktree", "list", "--porcelain"},
  };
  for (const fs::path& dir : {repo, detached, feat, tracked}) {
    calls.push_back({"-C", dir.string()});
    calls.back().insert(calls.back().end(), upstream.begin(), upstream.end());
  }
  EXPECT_EQ(git_calls(true), calls);
}

// The script dispatches on $3, the subcommand after "-C <dir>", and answers rev-parse by the
// directory in $2. The "stray" branch before any worktree line is dropped, and "branch topic"
// without refs/heads/ is kept as is. The detached line after /c/d's branch clears it. A failing
// upstream query gives no upstream but does not fail the listing.
TEST_F(GitWorktreesTest, ListingParsesPorcelainLines) {
  // What a future git might print: unknown lines, a line before any entry, a directory
  // whose name ends in a space (kept), an upstream query that fails, and a default branch
  // that is not main.
  write_script("git",
               "case \"$3\" in\n"
               "  symbolic-ref) echo origin/trunk ;;\n"
               "  worktree) printf 'branch refs/heads/stray\\nworktree /a/main\\nHEAD 123\\n"
               "branch refs/heads/trunk\\n\\nworktree /b/x \\nbranch topic\\nlocked\\nprunable gone\\n"
               "worktree /c/d\\nbranch refs/heads/d\\ndetached\\n' ;;\n"
               "  rev-parse) case \"$2\" in /a/main) echo origin/trunk ;; '/b/x ') echo upstream/team/x ;;"
               " *) exit 128 ;; esac ;;\n"
               "esac\n");
  auto entries = git_list_worktrees(repo);
  ASSERT_TRUE(entries) << entries.error().display();
  ASSERT_EQ(entries->size(), 3u);
  EXPECT_EQ((*entries)[0].path, "/a/main");
  EXPECT_EQ((*entries)[0].branch, "trunk");
  EXPECT_EQ((*entries)[0].upstream, std::nullopt);
  EXPECT_EQ((*entries)[1].path, "/b/x ");
  EXPECT_TRUE((*entries)[1].locked);
  EXPECT_EQ((*entries)[1].branch, "topic");
  // "upstream/team/x" is reduced to its last component. /a/main's upstream equals the default
  // "origin/trunk" and so is reported as none.
  EXPECT_EQ((*entries)[1].upstream, "x");
  EXPECT_EQ((*entries)[2].path, "/c/d");
  EXPECT_EQ((*entries)[2].branch, std::nullopt);
  EXPECT_EQ((*entries)[2].upstream, std::nullopt);

  // Only a failure of the listing command itself fails the whole call, and the error carries git's
  // standard error.
  write_script("git", "case \"$3\" in worktree) echo broken >&2; exit 1 ;; esac\n");
  auto failed = git_list_worktrees(repo);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().display(), "git command failed: git worktree list --porcelain");
  EXPECT_EQ(failed.error().standard_error, "broken\n");
}

TEST_F(GitWorktreesTest, MainRootNeedsAParentOfTheCommonDirectory) {
  // A common directory of "/" has no parent to serve as the main root.
  write_script("git", "echo /\n");
  auto root_dir = git_main_repo_root(repo);
  ASSERT_FALSE(root_dir);
  EXPECT_EQ(root_dir.error().display(), "git command failed: git rev-parse --git-common-dir");
  EXPECT_EQ(root_dir.error().standard_error, "unable to resolve common dir parent");
}

}  // namespace
}  // namespace varnel
