#pragma once
// A .gitignore file read by the rules of git's documentation, written for the fuzzer only
// and kept plain: patterns are matched by backtracking (memoised), not compiled. Where the
// documentation is silent, it follows what git 2.39 does: a line ends at a NUL byte, and a
// run of two or more stars followed by the pattern's end, "/" or "\/" matches across
// directories whatever precedes it ("a**/x" matches "ax" and "ab/c/x"), "**/" may also
// match nothing, and "**\/" may not.

#include <string>
#include <string_view>
#include <vector>

namespace varnel::fuzz {

class ReferenceGitignore {
 public:
  explicit ReferenceGitignore(std::string_view text);

  // `path`: relative, '/'-separated, no empty, "." or ".." components.
  bool ignored(std::string_view path, bool is_dir) const;

 private:
  struct Pattern {
    std::string glob;
    bool negated = false;
    bool dir_only = false;
    bool anchored = false;   // held a '/' before its end: matched against the whole path
    bool malformed = false;  // an unclosed bracket, unknown class or trailing escape: never matches
  };

  // The verdict of the last pattern matching `path` itself: 1 ignored, 0 re-included,
  // -1 no pattern matches.
  int verdict(std::string_view path, bool is_dir) const;

  std::vector<Pattern> patterns_;
};

}  // namespace varnel::fuzz
