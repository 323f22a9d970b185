#pragma once
// What a process holds open, for tests that show a run leaks no descriptor or thread.

#include <dirent.h>
#include <stdlib.h>

#include <set>
#include <string>

namespace varnel::test_support {

// The entries of a /proc/self directory (fd or task), without the lister's own descriptor.
inline std::set<std::string> proc_entries(const char* dir_path) {
  std::set<std::string> entries;
  DIR* dir = ::opendir(dir_path);
  while (dirent* e = ::readdir(dir)) {
    if (e->d_name[0] != '.' && std::atoi(e->d_name) != ::dirfd(dir)) entries.insert(e->d_name);
  }
  ::closedir(dir);
  return entries;
}

}  // namespace varnel::test_support
