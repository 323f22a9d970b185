// Clearing scratch/ on landing. Only entries of the worktree itself are ever removed: a
// user may link a notes folder from elsewhere into scratch/, and landing must not empty it.
#include <system_error>

#include "varnel/engine/git.hpp"
#include "varnel/ops/git_helpers.hpp"
#include "varnel/ops/land.hpp"

namespace varnel::ops {
namespace fs = std::filesystem;

namespace {

OpsError io(const std::error_code& ec) { return OpsError::io(ec.message()); }

}  // namespace

OpsResult<bool> empty_directory(const fs::path& dir) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return std::unexpected(io(ec));
  bool had_entries = false;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    had_entries = true;
    const fs::path entry = it->path();
    // symlink_status: a link to a directory is a link, removed by `remove`; remove_all
    // never follows the links it meets inside a real directory either.
    fs::file_status status = fs::symlink_status(entry, ec);
    if (ec) return std::unexpected(io(ec));
    if (fs::is_directory(status)) {
      fs::remove_all(entry, ec);
    } else {
      fs::remove(entry, ec);
    }
    if (ec) return std::unexpected(io(ec));
  }
  if (ec) return std::unexpected(io(ec));
  return had_entries;
}

OpsResult<void> clear_scratch(const fs::path& path, Reporter& /*reporter*/) {
  const fs::path scratch = path / "scratch";
  std::error_code ec;
  fs::file_status status = fs::symlink_status(scratch, ec);
  if (ec || !fs::exists(status) || fs::is_symlink(status)) return {};
  auto cleared = empty_directory(scratch);
  if (!cleared) return std::unexpected(std::move(cleared.error()));
  if (!*cleared) return {};
  if (auto staged = git_stage_all(path); !staged) return std::unexpected(OpsError::git(std::move(staged.error())));
  auto staged = has_staged_changes(path);
  if (!staged) return std::unexpected(std::move(staged.error()));
  if (!*staged) return {};
  if (auto committed = git_commit(path, kClearScratchMessage); !committed) {
    return std::unexpected(OpsError::git(std::move(committed.error())));
  }
  return push_branch(path);
}

}  // namespace varnel::ops
