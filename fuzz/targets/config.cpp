// Configuration loading and validation through real files: the input is the repository
// file, or the home file, a NUL byte and the repository file. Loading never fails in any
// other way than with a message, and the defaulting reader agrees with it.

#include "varnel/engine/config.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>

#include "check.hpp"

namespace {

namespace fs = std::filesystem;

fs::path g_root;

void write_or_remove(const fs::path& path, std::optional<std::string_view> text) {
  if (!text) {
    fs::remove(path);
    return;
  }
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(text->data(), static_cast<std::streamsize>(text->size()));
}

void remove_root() { fs::remove_all(g_root); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // In memory where there is a tmpfs: two files are written for every input.
  char in_memory[] = "/dev/shm/varnel-fuzz-config-XXXXXX";
  char on_disk[] = "/tmp/varnel-fuzz-config-XXXXXX";
  const char* pattern = ::mkdtemp(in_memory);
  if (!pattern) pattern = ::mkdtemp(on_disk);
  if (!pattern) std::abort();
  g_root = pattern;
  fs::create_directories(g_root / "home" / ".vn");
  fs::create_directories(g_root / "repo" / ".vn");
  ::setenv("HOME", (g_root / "home").c_str(), 1);
  std::atexit(remove_root);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::optional<std::string_view> home, repo = input;
  if (const size_t nul = input.find('\0'); nul != std::string_view::npos) {
    home = input.substr(0, nul);
    repo = input.substr(nul + 1);
  }
  write_or_remove(g_root / "home" / ".vn" / "config.yaml", home);
  write_or_remove(g_root / "repo" / ".vn" / "config.yaml", repo);

  const auto loaded = varnel::load_config(g_root / "repo");
  const varnel::Config fallback = varnel::load_config_or_default(g_root / "repo");
  if (loaded && *loaded) {
    FUZZ_CHECK(fallback == **loaded, "the defaulting reader differs from the loaded configuration");
  } else {
    FUZZ_CHECK(fallback == varnel::Config{}, "a failed load must give the defaults");
    if (!loaded) FUZZ_CHECK(!loaded.error().display().empty(), "an error without a message");
  }
  return 0;
}
