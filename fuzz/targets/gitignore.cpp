// The gitignore matcher against the plain reference: the input is a .gitignore text, a
// NUL byte, then paths one a line. Every path is asked for as a file and as a directory,
// and both matchers must give the same verdict.

#include "reference/gitignore.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "check.hpp"
#include "varnel/engine/gitignore.hpp"

namespace {

using varnel::fuzz::escaped;

// The matcher's contract: relative, '/'-separated, no empty, "." or ".." component.
bool well_formed(std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return false;
  for (size_t start = 0;;) {
    const size_t slash = path.find('/', start);
    const std::string_view part = path.substr(start, slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t nul = input.find('\0');
  if (nul == std::string_view::npos) return -1;  // not worth keeping in the corpus
  const std::string_view text = input.substr(0, nul);
  const varnel::Gitignore ours = varnel::Gitignore::parse(text);
  const varnel::fuzz::ReferenceGitignore reference(text);

  std::string_view paths = input.substr(nul + 1);
  while (!paths.empty()) {
    const size_t end = paths.find('\n');
    std::string_view path = paths.substr(0, end);
    paths = end == std::string_view::npos ? std::string_view() : paths.substr(end + 1);
    if (path.ends_with('/')) path.remove_suffix(1);
    if (!well_formed(path)) continue;
    for (const bool is_dir : {false, true}) {
      const bool got = ours.ignored(path, is_dir);
      const bool want = reference.ignored(path, is_dir);
      FUZZ_CHECK(got == want, "'{}' ({}) is {} but should be {}, with .gitignore:\n{}", escaped(path),
                 is_dir ? "directory" : "file", got ? "ignored" : "kept", want ? "ignored" : "kept", escaped(text));
    }
  }
  return 0;
}
