/*
 * Finds a worktree's git directory by walking upwards from a directory as git does, and reads
 * single lines of the files kept there.
 */
#include "git/git_dir.hpp"

#include <fstream>
#include <system_error>

#include "varnel/engine/text.hpp"

namespace varnel {
namespace fs = std::filesystem;

std::optional<fs::path> git_dir_of(const fs::path& dir) {
  std::error_code ec;
  fs::path here = fs::absolute(dir, ec).lexically_normal();
  if (ec) return std::nullopt;
  for (;;) {
    const fs::path dot_git = here / ".git";
    // A ".git" directory is the git directory itself; a ".git" file, as in a linked worktree,
    // points to it instead.
    if (fs::is_directory(dot_git, ec)) return dot_git;
    if (fs::is_regular_file(dot_git, ec)) {
      std::ifstream file(dot_git);
      std::string line;
      if (!std::getline(file, line) || !line.starts_with("gitdir: ")) return std::nullopt;
      // A relative gitdir is taken from the directory holding the file; an absolute one replaces
      // it through path's operator/.
      return here / fs::path(std::string(trim(std::string_view(line).substr(8))));
    }
    // Only the root has no relative part, so the walk ends there.
    if (!here.has_relative_path()) return std::nullopt;
    here = here.parent_path();
  }
}

std::optional<std::string> git_dir_line(const fs::path& git_dir, const char* name) {
  std::ifstream file(git_dir / name);
  std::string line;
  if (!file || !std::getline(file, line)) return std::nullopt;
  // Files written with CRLF endings keep no CR.
  if (line.ends_with('\r')) line.pop_back();
  return line;
}

}  // namespace varnel
