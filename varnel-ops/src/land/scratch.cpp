// Clearing scratch/ on landing. Only what the branch holds is removed: the files git tracks
// there. What exists only on disk (ignored files, a nested repository, anything reached
// through a link) stays where it is.
#include <unistd.h>

#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "varnel/engine/git.hpp"
#include "varnel/ops/git_helpers.hpp"
#include "varnel/ops/land.hpp"
#include "varnel/ops/programs.hpp"

namespace varnel::ops {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kGitlinkMode = "160000";

struct TrackedEntry {
  std::string mode;
  fs::path path;  // relative, as git lists it
};

// `git ls-tree -r -z` output: "<mode> <type> <object>\t<path>\0" per entry.
std::vector<TrackedEntry> read_tree_listing(std::string_view listing) {
  std::vector<TrackedEntry> entries;
  while (!listing.empty()) {
    const size_t end = listing.find('\0');
    const std::string_view record = listing.substr(0, end);
    listing.remove_prefix(end == std::string_view::npos ? listing.size() : end + 1);
    const size_t space = record.find(' ');
    const size_t tab = record.find('\t');
    if (space == std::string_view::npos || tab == std::string_view::npos || tab < space) continue;
    entries.push_back({std::string(record.substr(0, space)), fs::path(std::string(record.substr(tab + 1)))});
  }
  return entries;
}

// True when some directory between `base` and `relative`'s last component is a symbolic
// link: removing through it would delete a file outside the worktree.
bool reached_through_link(const fs::path& base, const fs::path& relative) {
  fs::path here = base;
  const fs::path parent = relative.parent_path();
  for (const fs::path& part : parent) {
    here /= part;
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(here, ec))) return true;
  }
  return false;
}

// Removes the file or link at `base`/`relative` (never a directory), then each directory
// left empty on the way back up to `stop`. A file already gone is fine.
OpsResult<void> remove_tracked(const fs::path& base, const fs::path& relative, const fs::path& stop) {
  if (reached_through_link(base, relative)) return {};
  const fs::path target = base / relative;
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(target, ec);
  if (!fs::exists(status)) return {};
  // A directory where git tracks a file is something the user put there since.
  if (fs::is_directory(status)) return {};
  if (!fs::remove(target, ec) && ec) return std::unexpected(OpsError::io(ec.message()));
  for (fs::path dir = target.parent_path(); dir != stop && dir.native().size() > stop.native().size();
       dir = dir.parent_path()) {
    if (::rmdir(dir.c_str()) != 0) break;  // not empty: what is left there stays
  }
  return {};
}

}  // namespace

OpsResult<void> clear_scratch(const fs::path& path, Reporter& /*reporter*/) {
  const fs::path scratch = path / "scratch";
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(scratch, ec);
  if (ec || !fs::exists(status) || fs::is_symlink(status)) return {};

  // What the last commit holds, so that a clearing cut short (files gone, nothing
  // committed yet) is finished by the next one.
  auto listed = run_captured(path, "git", {"ls-tree", "-r", "-z", "HEAD", "--", "scratch"});
  if (!listed) return failure_of(listed);
  if (!listed->success()) {
    return std::unexpected(OpsError::git(GitError::command_failed("git ls-tree -r HEAD -- scratch", listed->err)));
  }
  const std::vector<TrackedEntry> tracked = read_tree_listing(listed->out);
  if (tracked.empty()) return {};

  for (const TrackedEntry& entry : tracked) {
    // A gitlink goes from the branch; the repository it names stays on disk.
    if (entry.mode == kGitlinkMode) continue;
    if (auto removed = remove_tracked(path, entry.path, scratch); !removed) return removed;
  }
  if (auto dropped = run_checked(path, "git", {"rm", "-r", "-q", "--cached", "--ignore-unmatch", "--", "scratch"});
      !dropped) {
    return failure_of(dropped);
  }

  auto staged = has_staged_changes(path);
  if (!staged) return failure_of(staged);
  if (!*staged) return {};
  if (auto committed = git_commit(path, kClearScratchMessage); !committed) {
    return failure_of(committed);
  }
  return push_branch(path);
}

}  // namespace varnel::ops
