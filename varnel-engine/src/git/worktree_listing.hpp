#pragma once
// Reading `git worktree list --porcelain`.

#include <string_view>
#include <vector>

#include "varnel/engine/worktrees.hpp"

namespace varnel {

// The entries of a porcelain listing, in order, without their upstreams. Each
// "worktree <path>" line opens an entry; "branch <ref>" and "detached" lines set the
// branch of the entry being built, a "locked" line marks it locked; every other line, and
// lines before the first entry, are ignored. Lines end at "\n" alone. Paths keep git's
// bytes, spaces and "\r" included; branch names become text.
std::vector<WorktreeEntry> parse_worktree_listing(std::string_view porcelain);

}  // namespace varnel
