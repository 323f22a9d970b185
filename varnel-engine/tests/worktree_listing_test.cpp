/*
 * Checks that parse_worktree_listing reads the porcelain text of a worktree listing, where each
 * entry opens with a "worktree <path>" line. The branch is kept with "refs/heads/" taken off, and
 * an entry that is detached, bare or has no branch line has none. The helper `listed` reduces the
 * parsed entries to (path, branch) pairs so that whole listings compare in one expectation. The
 * locked flag is checked on its own.
 */
#include "git/worktree_listing.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace varnel {
namespace {

using Entry = std::pair<std::string, std::optional<std::string>>;  // path, branch

std::vector<Entry> listed(std::string_view porcelain) {
  std::vector<Entry> out;
  // The path is compared through native() so that the exact bytes stored, such as a trailing "\r"
  // or space, must match.
  for (const WorktreeEntry& e : parse_worktree_listing(porcelain)) out.emplace_back(e.path.native(), e.branch);
  return out;
}

TEST(WorktreeListingTest, ReadsEntriesBranchesAndDetachedHeads) {
  EXPECT_EQ(listed("worktree /h/app\nHEAD 0d03\nbranch refs/heads/main\n\n"
                   "worktree /h/app.x\nHEAD 0d03\ndetached\n\n"
                   "worktree /h/app.feat-login\nbranch refs/heads/feat/login\nlocked on a usb disk\n\n"
                   "worktree /h/bare.git\nbare\n"),
            (std::vector<Entry>{{"/h/app", "main"},
                                {"/h/app.x", std::nullopt},
                                {"/h/app.feat-login", "feat/login"},
                                {"/h/bare.git", std::nullopt}}));
}

TEST(WorktreeListingTest, LockedEntries) {
  const auto entries = parse_worktree_listing(
      "worktree /a\nbranch refs/heads/a\nlocked\n\nworktree /b\nlocked on a usb disk\n\n"
      "worktree /c\nbranch refs/heads/c\nprunable gitdir file points to non-existent location\n");
  // Asserting the size first keeps the indexing below in range when the parser returns fewer
  // entries.
  ASSERT_EQ(entries.size(), 3u);
  // A bare "locked" line and one with a reason both mark the entry.
  EXPECT_TRUE(entries[0].locked);
  EXPECT_TRUE(entries[1].locked);
  // A "prunable" line does not count as locked.
  EXPECT_FALSE(entries[2].locked);
}

TEST(WorktreeListingTest, OddLines) {
  // Lines before the first entry are dropped, as are "worktree" with no path and "worktreex". A
  // later "detached" clears a branch read earlier, and a branch outside refs/heads/ is kept whole.
  const struct {
    std::string porcelain;
    std::vector<Entry> want;
  } cases[] = {
      {"branch refs/heads/orphan\ndetached\nworktree /a\n", {{"/a", std::nullopt}}},  // nothing before an entry
      {"worktree /a\r\nbranch refs/heads/b\r\n", {{"/a\r", "b"}}},                    // "\r" may end a directory name
      {"worktree /h/app.feat \nbranch refs/heads/feat\n", {{"/h/app.feat ", "feat"}}},
      {"worktree /a\nbranch refs/remotes/o/b\n", {{"/a", "refs/remotes/o/b"}}},  // only refs/heads/ goes
      {"worktree /a\nbranch refs/heads/b\ndetached\n", {{"/a", std::nullopt}}},
      {"worktree\nworktree /a\nworktreex /b\n", {{"/a", std::nullopt}}},
      {"worktree /caf\xE9\nbranch refs/heads/caf\xE9\n", {{"/caf\xE9", "caf\xEF\xBF\xBD"}}},  // paths keep bytes
      {"", {}},
  };
  // The input is streamed into the failure message so a failing case can be found.
  for (const auto& c : cases) EXPECT_EQ(listed(c.porcelain), c.want) << c.porcelain;
}

}  // namespace
}  // namespace varnel
