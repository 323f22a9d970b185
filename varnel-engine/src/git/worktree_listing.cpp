#include "git/worktree_listing.hpp"

#include <string>

#include "varnel/engine/text.hpp"

namespace varnel {

std::vector<WorktreeEntry> parse_worktree_listing(std::string_view porcelain) {
  std::vector<WorktreeEntry> entries;
  while (!porcelain.empty()) {
    // Only "\n" ends a line: a directory name may end in a space or a "\r", and a copy
    // without it would name the neighbouring directory.
    const size_t end = porcelain.find('\n');
    const std::string_view line = porcelain.substr(0, end);
    porcelain.remove_prefix(end == std::string_view::npos ? porcelain.size() : end + 1);

    if (line.starts_with("worktree ")) {
      // A directory name need not be UTF-8, and a lossy copy would name another directory.
      entries.push_back(WorktreeEntry{std::filesystem::path(std::string(line.substr(9))), std::nullopt, std::nullopt});
    } else if (entries.empty()) {
      continue;
    } else if (line.starts_with("branch ")) {
      std::string_view branch = trim(line.substr(7));
      if (branch.starts_with("refs/heads/")) branch.remove_prefix(11);
      entries.back().branch = lossy_utf8(branch);
    } else if (trim(line) == "detached") {
      entries.back().branch.reset();
    } else if (line == "locked" || line.starts_with("locked ")) {
      entries.back().locked = true;
    }
  }
  return entries;
}

}  // namespace varnel
