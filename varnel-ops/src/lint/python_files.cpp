/*
 * Reports whether a directory tree holds a regular file with the extension py, following links,
 * walking depth-first with an explicit stack of pending directories.
 */
#include <sys/stat.h>

#include <set>
#include <utility>
#include <vector>

#include "varnel/engine/file_names.hpp"
#include "varnel/ops/lint.hpp"

namespace varnel::ops {
bool contains_python_files(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  struct stat info;
  // stat follows links, so a link to a directory counts as a directory; a missing path or a
  // non-directory gives false.
  if (::stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  // Directories already entered, by identity, so that a cycle of links is walked once.
  std::set<std::pair<dev_t, ino_t>> entered{{info.st_dev, info.st_ino}};
  std::vector<fs::path> pending{dir};
  while (!pending.empty()) {
    const fs::path current = std::move(pending.back());
    pending.pop_back();
    std::error_code ec;
    // An unreadable directory ends only its own listing; the walk goes on with the rest of
    // pending.
    for (fs::directory_iterator it(current, ec), end; !ec && it != end; it.increment(ec)) {
      const fs::path& path = it->path();
      if (::stat(path.c_str(), &info) != 0) continue;
      if (S_ISREG(info.st_mode) && file_extension(path.filename().native()) == "py") return true;
      if (S_ISDIR(info.st_mode) && entered.emplace(info.st_dev, info.st_ino).second) pending.push_back(path);
    }
  }
  return false;
}

}  // namespace varnel::ops
