/*
 * Reads .gitignore text into a list of patterns and answers whether a path is ignored. The
 * constructor strips each line (byte order mark, CR, text after NUL, comments, unescaped trailing
 * spaces, '!', trailing and leading '/') and records its flags. verdict scans the patterns from
 * last to first and the first match decides, while ignored asks verdict about each ancestor
 * directory before the path itself. Matching is a memoised recursion over glob and text positions
 * in Matcher, which reparses a bracket expression through bracket on each visit.
 */
#include "reference/gitignore.hpp"

#include <algorithm>
#include <bitset>
#include <iterator>
#include <optional>

namespace varnel::fuzz {
namespace {

// A bracket expression starting at glob[i] == '['. Returns the set and moves `i` past the
// closing ']', or nothing when the expression is malformed (then the pattern can never
// match).
std::optional<std::bitset<256>> bracket(std::string_view glob, size_t& i) {
  std::bitset<256> set;
  size_t p = i + 1;
  const bool negate = p < glob.size() && (glob[p] == '!' || glob[p] == '^');
  if (negate) ++p;
  int previous = -1;  // a single member that a following '-' turns into a range start
  for (bool first = true;; first = false) {
    if (p >= glob.size()) return std::nullopt;
    unsigned char c = glob[p];
    // A ']' right after '[' or after the negation is a member, so "[]a]" holds ']' and 'a'.
    if (c == ']' && !first) break;
    if (c == '[' && p + 1 < glob.size() && glob[p + 1] == ':') {
      const size_t close = glob.find(']', p + 2);
      if (close == std::string_view::npos) return std::nullopt;
      // Requiring close to be at least p + 3 keeps the opening ':' of "[:]" from also serving as
      // the closing one; an empty name, as in "[::]", is then unknown and fails.
      if (close >= p + 3 && glob[close - 1] == ':') {
        const std::string_view name = glob.substr(p + 2, close - 1 - (p + 2));
        constexpr std::string_view kClasses[] = {"alpha", "alnum", "digit", "xdigit", "lower", "upper",
                                                 "space", "blank", "cntrl", "graph",  "print", "punct"};
        const size_t kind = std::find(std::begin(kClasses), std::end(kClasses), name) - std::begin(kClasses);
        if (kind == std::size(kClasses)) return std::nullopt;  // an unknown class
        for (unsigned b = 0; b < 128; ++b) {                   // ASCII only, as git's own ctype
          const bool lower = b >= 'a' && b <= 'z', upper = b >= 'A' && b <= 'Z', digit = b >= '0' && b <= '9';
          const bool visible = b > ' ' && b < 127;
          // Entries follow the order of kClasses, which kind indexes.
          const bool member[] = {lower || upper,
                                 lower || upper || digit,
                                 digit,
                                 digit || (b >= 'a' && b <= 'f') || (b >= 'A' && b <= 'F'),
                                 lower,
                                 upper,
                                 b == ' ' || b == '\t' || b == '\n' || b == '\r',  // not \v, \f
                                 b == ' ' || b == '\t',
                                 b < ' ' || b == 127,
                                 visible,
                                 visible || b == ' ',
                                 visible && !lower && !upper && !digit};
          if (member[kind]) set.set(b);
        }
        p = close + 1;
        // A class can never be the start of a range.
        previous = -1;
        continue;
      }
      // No ":]" before the ']': the '[' is an ordinary member.
    }
    // A backslash makes the next character an ordinary member; a backslash at the very end is
    // malformed.
    if (c == '\\') {
      if (++p >= glob.size()) return std::nullopt;
      c = glob[p];
    } else if (c == '-' && previous >= 0 && p + 1 < glob.size() && glob[p + 1] != ']') {
      // A '-' after a single member and not before the closing ']' makes a range: "[a-c]" sets a,
      // b and c, "[z-a]" sets nothing, and "[a-]" keeps '-' as a member.
      ++p;
      if (glob[p] == '\\' && ++p >= glob.size()) return std::nullopt;
      for (int b = previous; b <= static_cast<unsigned char>(glob[p]); ++b) set.set(b);
      previous = -1;
      ++p;
      continue;
    }
    set.set(c);
    previous = c;
    ++p;
  }
  // Leaves i just past the closing ']'.
  i = p + 1;
  if (negate) set.flip();
  // Cleared after any flip, so no bracket matches '/', negated or not.
  set.reset('/');
  return set;
}

class Matcher {
 public:
  // Every Matcher on a thread shares one table and its constructor resizes and clears it, so one
  // matcher must finish before the next is built; each entry is kUnknown, 0 or 1 for one pair of
  // glob and text positions.
  Matcher(std::string_view glob, std::string_view text) : glob_(glob), text_(text), memo_(scratch()) {
    memo_.assign((glob.size() + 1) * (text.size() + 1), kUnknown);
  }

  bool run() { return match(0, 0); }

 private:
  static constexpr signed char kUnknown = -1;

  bool match(size_t g, size_t t) {
    // Row g, column t; each row has text_.size() + 1 slots so the text's end has one too.
    signed char& slot = memo_[g * (text_.size() + 1) + t];
    if (slot == kUnknown) slot = compute(g, t) ? 1 : 0;
    return slot == 1;
  }

  bool compute(size_t g, size_t t) {
    // An exhausted glob matches only an exhausted text.
    if (g == glob_.size()) return t == text_.size();
    const char c = glob_[g];
    if (c == '*') {
      size_t next = g;
      while (next < glob_.size() && glob_[next] == '*') ++next;
      // Two or more stars reach across '/' only when the glob ends there or a slash, plain or
      // escaped, follows them.
      if (next - g >= 2) {
        const std::string_view after = glob_.substr(next);
        if (after.empty()) return true;  // anything, across directories
        if (after.starts_with('/') || after.starts_with("\\/")) {
          // rest skips the separator: one character for "/", two for "\/".
          const size_t rest = next + (after.starts_with('/') ? 1 : 2);
          if (after.starts_with('/') && match(rest, t)) return true;  // no directory at all
          // Tries each position just after a slash in the text.
          for (size_t k = t; k < text_.size(); ++k) {
            if (text_[k] == '/' && match(rest, k + 1)) return true;
          }
          return false;
        }
      }
      // Any run of characters within one component.
      for (size_t k = t;; ++k) {
        // Tries every split point up to the next '/', which a single star never crosses: "a*"
        // fails on "ab/c".
        if (match(next, k)) return true;
        if (k == text_.size() || text_[k] == '/') return false;
      }
    }
    if (t == text_.size()) {
      // Only a malformed bracket or escape could still fail harder; no match either way.
      return false;
    }
    const auto ch = static_cast<unsigned char>(text_[t]);
    // '?' is any single character except '/'.
    if (c == '?') return ch != '/' && match(g + 1, t + 1);
    if (c == '[') {
      size_t after = g;
      // A malformed bracket gives no set and so no match.
      const auto set = bracket(glob_, after);
      return set && set->test(ch) && match(after, t + 1);
    }
    // A backslash compares the following glob character literally; a trailing backslash matches
    // nothing.
    if (c == '\\') return g + 1 < glob_.size() && static_cast<unsigned char>(glob_[g + 1]) == ch && match(g + 2, t + 1);
    return static_cast<unsigned char>(c) == ch && match(g + 1, t + 1);
  }

  // One table reused by every match: allocating one each time would dominate the run.
  static std::vector<signed char>& scratch() {
    static thread_local std::vector<signed char> table;
    return table;
  }

  std::string_view glob_;
  std::string_view text_;
  std::vector<signed char>& memo_;
};

// Whether the pattern has a malformed bracket or a trailing escape anywhere: such a
// pattern matches nothing.
bool malformed(std::string_view glob) {
  // Steps over each escaped character and each whole bracket, so their insides are not examined
  // again.
  for (size_t i = 0; i < glob.size(); ++i) {
    if (glob[i] == '\\') {
      if (++i == glob.size()) return true;
    } else if (glob[i] == '[') {
      size_t end = i;
      if (!bracket(glob, end)) return true;
      // One before end, since the loop's ++i then lands on the character after ']'.
      i = end - 1;
    }
  }
  return false;
}

}  // namespace

ReferenceGitignore::ReferenceGitignore(std::string_view text) {
  // A UTF-8 byte order mark before the first line is dropped.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // A last line without '\n' is read too; start then passes the end and the loop stops.
    start = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = line.substr(0, line.find('\0'));
    // A line starting "\#" is kept, since only a literal '#' in first place makes a comment.
    if (line.empty() || line[0] == '#') continue;

    // Trailing spaces go, unless quoted with a backslash.
    size_t keep = 0;
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\\') {
        keep = std::min(i + 2, line.size());
        ++i;
      } else if (line[i] != ' ') {
        keep = i + 1;
      }
    }
    line = line.substr(0, keep);

    Pattern pattern;
    if (line.starts_with('!')) {
      pattern.negated = true;
      line.remove_prefix(1);
    }
    // Stripped before the anchor test, so "a/" stays unanchored and matches a directory named a at
    // any depth.
    if (line.ends_with('/')) {
      pattern.dir_only = true;
      line.remove_suffix(1);
    }
    // Tested before the leading '/' goes, so "/a" is anchored to the root just as "a/b" is.
    pattern.anchored = line.find('/') != std::string_view::npos;
    if (line.starts_with('/')) line.remove_prefix(1);
    // Lines such as "/", "!" or "!/" leave no pattern.
    if (line.empty()) continue;
    pattern.glob = std::string(line);
    // Computed once so verdict can skip such patterns without running the matcher.
    pattern.malformed = malformed(line);
    patterns_.push_back(std::move(pattern));
  }
}

int ReferenceGitignore::verdict(std::string_view path, bool is_dir) const {
  const size_t slash = path.rfind('/');
  // Unanchored patterns see only the last component, such as "b.o" of "a/b.o".
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // From the last pattern back, so a later line overrides an earlier one.
  for (auto it = patterns_.rbegin(); it != patterns_.rend(); ++it) {
    // A directory-only pattern never decides for a file.
    if (it->dir_only && !is_dir) continue;
    if (!it->malformed && Matcher(it->glob, it->anchored ? path : name).run()) return it->negated ? 0 : 1;
  }
  return -1;
}

bool ReferenceGitignore::ignored(std::string_view path, bool is_dir) const {
  // git never looks inside an ignored directory, so nothing below one comes back.
  for (size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1)) {
    if (verdict(path.substr(0, slash), true) == 1) return true;
  }
  return verdict(path, is_dir) == 1;
}

}  // namespace varnel::fuzz
