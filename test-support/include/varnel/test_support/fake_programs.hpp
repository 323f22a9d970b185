#pragma once
// Fake programs for tests: scripts written where a test puts them, and a PATH that finds
// them first.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace varnel::test_support {

// Writes an executable /bin/sh script `dir/name`.
inline void write_script(const std::filesystem::path& dir, const std::string& name, const std::string& body) {
  const auto path = dir / name;
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// Puts `dir` first on PATH (or makes it the whole PATH) until destroyed.
class PathGuard {
 public:
  explicit PathGuard(const std::filesystem::path& dir, bool alone = false) {
    const char* old = ::getenv("PATH");
    saved_ = old ? old : "";
    const std::string value = alone ? dir.string() : dir.string() + ":" + saved_;
    ::setenv("PATH", value.c_str(), 1);
  }
  ~PathGuard() { ::setenv("PATH", saved_.c_str(), 1); }
  PathGuard(const PathGuard&) = delete;
  PathGuard& operator=(const PathGuard&) = delete;

 private:
  std::string saved_;
};

}  // namespace varnel::test_support
