#pragma once
// What a process holds open, for tests that show a run leaks no descriptor or thread.

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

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

// The threads of this process once they are back to `expected`, or after a second. A
// joined thread can stay listed for a moment after pthread_join returns, while the kernel
// finishes its exit; a thread that really outlives its run stays.
inline std::set<std::string> threads_after_joins(const std::set<std::string>& expected) {
  std::set<std::string> now = proc_entries("/proc/self/task");
  for (int i = 0; i < 100 && now != expected; ++i) {
    ::usleep(10000);
    now = proc_entries("/proc/self/task");
  }
  return now;
}

}  // namespace varnel::test_support
