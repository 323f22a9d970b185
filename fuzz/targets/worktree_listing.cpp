// `git worktree list --porcelain`: one entry per "worktree " line, in order, whatever
// else the listing holds.

#include "git/worktree_listing.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "check.hpp"
#include "varnel/engine/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto entries = varnel::parse_worktree_listing(text);

  // Counts lines that begin with "worktree " without using the parser. The bound start <= size
  // lets the empty segment after a trailing newline be examined, where it counts nothing. Example:
  // "worktree /a\nbare\nworktree /b" gives 2.
  size_t opened = 0;
  for (size_t start = 0; start <= text.size();) {
    const size_t end = text.find('\n', start);
    if (text.substr(start).starts_with("worktree ")) ++opened;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  FUZZ_CHECK(entries.size() == opened, "{} entries for {} worktree lines", entries.size(), opened);
  for (const auto& entry : entries) {
    // Upstream must stay unset after reading the listing alone, and a branch name must be valid
    // UTF-8 whatever bytes the input held.
    FUZZ_CHECK(!entry.upstream, "the listing alone never names an upstream");
    if (entry.branch) FUZZ_CHECK(varnel::is_valid_utf8(*entry.branch), "branch names are text");
  }
  return 0;
}
