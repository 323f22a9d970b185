#include "git/worktree_listing.hpp"

#include <string>

#include "varnel/engine/text.hpp"

namespace varnel {

std::vector<WorktreeEntry> parse_worktree_listing(std::string_view porcelain) {
  // A directory name need not be UTF-8, and a lossy copy would name another directory.
  std::vector<WorktreeEntry> entries;
  for (std::string_view line : lines(porcelain)) {
    if (line.starts_with("worktree ")) {
      entries.push_back(
          WorktreeEntry{std::filesystem::path(std::string(trim(line.substr(9)))), std::nullopt, std::nullopt});
    } else if (entries.empty()) {
      continue;
    } else if (line.starts_with("branch ")) {
      std::string_view branch = trim(line.substr(7));
      if (branch.starts_with("refs/heads/")) branch.remove_prefix(11);
      entries.back().branch = lossy_utf8(branch);
    } else if (trim(line) == "detached") {
      entries.back().branch.reset();
    }
  }
  return entries;
}

}  // namespace varnel
