#pragma once
// Fake programs for tests, and the search path that finds them. A test never sees the
// machine's PATH: it gets its own fakes, then a directory holding links to only the
// system programs it names, so a program the machine happens to have installed (gh, an
// agent, a clipboard tool) can neither stand in for a fake nor be found when missing.

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "varnel/test_support/temp_tree.hpp"

namespace varnel::test_support {

// Writes an executable /bin/sh script `dir/name`.
inline void write_script(const std::filesystem::path& dir, const std::string& name, const std::string& body) {
  const auto path = dir / name;
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// The PATH the test process started with, read before any test changes it.
inline const std::string& machine_path() {
  static const std::string path = getenv("PATH") ? getenv("PATH") : "";
  return path;
}

// The machine's `name`: the first on machine_path(), or empty.
inline std::string find_on_path(const std::string& name) {
  std::istringstream dirs(machine_path());
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::filesystem::path candidate = std::filesystem::path(dir) / name;
    if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// Links the machine's programs `names` into `dir`. A name the machine lacks fails the
// test: it is one the test cannot run without.
inline void link_system_programs(const std::filesystem::path& dir, std::initializer_list<std::string_view> names) {
  std::filesystem::create_directories(dir);
  for (std::string_view name : names) {
    const std::string found = find_on_path(std::string(name));
    if (found.empty()) {
      ADD_FAILURE() << name << " must be installed for this test";
      continue;
    }
    std::error_code ec;
    std::filesystem::create_symlink(found, dir / name, ec);
    if (ec && ec != std::errc::file_exists) ADD_FAILURE() << "cannot link " << found << ": " << ec.message();
  }
}

// Sets PATH to `fakes`, then a directory of links to the system programs `system` (none
// by default), until destroyed.
class PathGuard {
 public:
  explicit PathGuard(const std::filesystem::path& fakes, std::initializer_list<std::string_view> system = {}) {
    const std::string& machine = machine_path();  // read before PATH first changes
    saved_ = getenv("PATH") ? getenv("PATH") : machine;
    link_system_programs(system_.path(), system);
    const std::string value = fakes.string() + ":" + system_.path().string();
    ::setenv("PATH", value.c_str(), 1);
  }
  ~PathGuard() { ::setenv("PATH", saved_.c_str(), 1); }
  PathGuard(const PathGuard&) = delete;
  PathGuard& operator=(const PathGuard&) = delete;

 private:
  TempTree system_;
  std::string saved_;
};

}  // namespace varnel::test_support
