/*
 * Counts cl100k_base tokens the direct way. load reads the base64 rank table and the letter and
 * number code point ranges, which letter and number then binary-search. pieces decodes UTF-8 into
 * code points with their byte offsets and, at each position, cuts at the end of the first pattern
 * alternative that matches there, slicing the original bytes. piece_tokens merges bytes within one
 * piece, and count sums the tokens over all pieces. Only an encoder returned by load has the
 * tables the other methods need.
 */
#include "reference/bpe.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

namespace varnel::fuzz {
namespace {

// White_Space of Unicode's PropList.txt, which is what \s means to the pattern.
bool space(char32_t c) {
  constexpr char32_t kOthers[] = {0x09, 0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,
                                  0xA0, 0x1680, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  // U+2000 through U+200A are tested as a range rather than listed.
  return (c >= 0x2000 && c <= 0x200A) || std::find(std::begin(kOthers), std::end(kOthers), c) != std::end(kOthers);
}

bool line_break(char32_t c) { return c == '\r' || c == '\n'; }

// Each character adds six bits and a byte comes out once eight are pending, so "TWE=" yields 'M'
// after W and 'a' after E; decoding stops at the first '=', leftover bits under eight are dropped,
// and any other character outside the alphabet fails it.
std::optional<std::string> base64_decode(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    if (c == '=') break;
    const int v = value(c);
    if (v < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

struct Char {
  char32_t code;
  size_t offset;  // of its first byte
};

// Assumes valid UTF-8.
std::vector<Char> decode(std::string_view text) {
  std::vector<Char> chars;
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    const size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = len == 1 ? b : len == 2 ? b & 0x1F : len == 3 ? b & 0x0F : b & 0x07;
    for (size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    chars.push_back({c, i});
    i += len;
  }
  return chars;
}

}  // namespace

// A rank line that does not parse as a token and a number, or whose token is not base64, fails the
// whole load; emplace keeps the first rank of a repeated token. An unreadable file reads as empty
// and then fails the size check.
std::optional<ReferenceEncoder> ReferenceEncoder::load(const std::filesystem::path& ranks,
                                                       const std::filesystem::path& categories) {
  ReferenceEncoder encoder;
  std::ifstream rank_file(ranks);
  for (std::string line; std::getline(rank_file, line);) {
    std::istringstream fields(line);
    std::string token;
    uint32_t rank = 0;
    if (!(fields >> token >> rank)) return std::nullopt;
    auto bytes = base64_decode(token);
    if (!bytes) return std::nullopt;
    encoder.ranks_.emplace(std::move(*bytes), rank);
  }
  std::ifstream category_file(categories);
  for (std::string line; std::getline(category_file, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name, range;
    fields >> name;
    // Category names starting with L feed letters and N numbers; all others are skipped. Each
    // range is "lo-hi" or a single code point, both in hex.
    Ranges* target = name[0] == 'L' ? &encoder.letters_ : name[0] == 'N' ? &encoder.numbers_ : nullptr;
    if (!target) continue;
    while (fields >> range) {
      const size_t dash = range.find('-');
      const auto lo = static_cast<char32_t>(std::stoul(range.substr(0, dash), nullptr, 16));
      const auto hi =
          dash == std::string::npos ? lo : static_cast<char32_t>(std::stoul(range.substr(dash + 1), nullptr, 16));
      target->emplace_back(lo, hi);
    }
  }
  // in() binary-searches by range start, so both lists must be sorted first.
  std::sort(encoder.letters_.begin(), encoder.letters_.end());
  std::sort(encoder.numbers_.begin(), encoder.numbers_.end());
  // Load fails unless exactly this many ranks were read and both category lists are nonempty.
  if (encoder.ranks_.size() != 100256 || encoder.letters_.empty() || encoder.numbers_.empty()) return std::nullopt;
  return encoder;
}

bool ReferenceEncoder::in(const Ranges& ranges, char32_t c) {
  // The last range starting at or before c is the only one that can hold it.
  auto it = std::upper_bound(ranges.begin(), ranges.end(), c, [](char32_t v, const auto& r) { return v < r.first; });
  return it != ranges.begin() && c <= std::prev(it)->second;
}

std::vector<std::string_view> ReferenceEncoder::pieces(std::string_view text) const {
  const std::vector<Char> chars = decode(text);
  const size_t n = chars.size();
  auto at = [&](size_t i) { return chars[i].code; };
  auto other = [&](size_t i) { return !space(at(i)) && !letter(at(i)) && !number(at(i)); };
  // Length of the longest stretch from i meeting pred; 0 when none does or i is n.
  auto run = [&](size_t i, auto&& pred) {
    size_t j = i;
    while (j < n && pred(j)) ++j;
    return j - i;
  };
  // (?i:...) compares by simple case folding: only U+017F (long s) folds onto one of
  // these letters besides their two ASCII cases.
  auto folds_to = [&](size_t i, char lower) {
    const char32_t c = at(i);
    return c == static_cast<char32_t>(lower) || c == static_cast<char32_t>(lower - 'a' + 'A') ||
           (lower == 's' && c == 0x17F);
  };

  // The end (in characters) of the match at `i`: the first alternative that matches.
  auto match = [&](size_t i) -> size_t {
    // (?i:'s|'t|'re|'ve|'m|'ll|'d)
    if (at(i) == '\'') {
      for (std::string_view suffix : {"s", "t", "re", "ve", "m", "ll", "d"}) {
        // The suffix must fit after the apostrophe: its last index, i + size, has to be below n.
        bool all = i + suffix.size() < n;
        for (size_t k = 0; all && k < suffix.size(); ++k) all = folds_to(i + 1 + k, suffix[k]);
        if (all) return i + 1 + suffix.size();
      }
    }
    // [^\r\n\p{L}\p{N}]?\p{L}+
    if (!line_break(at(i)) && !letter(at(i)) && !number(at(i)) && i + 1 < n) {
      // A single leading non-letter, such as a space, joins the letters after it, so " hello" is
      // one piece.
      if (const size_t letters = run(i + 1, [&](size_t j) { return letter(at(j)); })) return i + 1 + letters;
    }
    if (const size_t letters = run(i, [&](size_t j) { return letter(at(j)); })) return i + letters;
    // \p{N}{1,3}
    if (const size_t digits = std::min<size_t>(3, run(i, [&](size_t j) { return number(at(j)); }))) return i + digits;
    // ' ?[^\s\p{L}\p{N}]+[\r\n]*'
    // (Without its space the match would have to start with ' ', which is \s.)
    const size_t start = at(i) == ' ' ? i + 1 : i;
    // Others are neither space, letter nor number, so " !!\n\n" is one piece: the space, two
    // marks, then the trailing line breaks.
    if (const size_t others = run(start, other)) {
      const size_t end = start + others;
      return end + run(end, [&](size_t j) { return line_break(at(j)); });
    }
    // Line breaks count as spaces, so this run may contain them.
    const size_t spaces = run(i, [&](size_t j) { return space(at(j)); });
    // \s*[\r\n]+ : the longest \s* after which a line break follows
    for (size_t s = spaces + 1; s-- > 0;) {
      // Tries the longest space run first, shrinking until a line break sits at its end: in "  \n
      // x" the run is four long, s stops at 2 on '\n', and the piece is "  \n".
      if (i + s < n && line_break(at(i + s))) return i + s + run(i + s, [&](size_t j) { return line_break(at(j)); });
    }
    // \s+(?!\S)
    for (size_t s = spaces; s >= 1; --s) {
      // Keeps back the last space before a non-space for the next piece: "   x" yields "  " and
      // then " x".
      if (i + s == n || space(at(i + s))) return i + s;
    }
    // \s+
    if (spaces) return i + spaces;
    std::abort();  // every character is a letter, number, space or other
  };

  std::vector<std::string_view> out;
  // Every match ends past i, so the loop always advances; empty text yields no pieces.
  for (size_t i = 0; i < n;) {
    const size_t end = match(i);
    const size_t from = chars[i].offset;
    // When end is n there is no Char to take an offset from, so the text's byte length closes the
    // last piece.
    const size_t to = end == n ? text.size() : chars[end].offset;
    out.push_back(text.substr(from, to - from));
    i = end;
  }
  return out;
}

size_t ReferenceEncoder::piece_tokens(std::string_view piece) const {
  // A piece that is itself a token counts as one without merging.
  if (ranks_.contains(piece)) return 1;
  // Part boundaries: part k is piece[bounds[k], bounds[k + 1]).
  std::vector<size_t> bounds(piece.size() + 1);
  for (size_t i = 0; i <= piece.size(); ++i) bounds[i] = i;
  // Each pass merges the adjacent pair whose concatenation has the lowest rank, the leftmost on a
  // tie, until no pair is a token: with "ab" at 5, "bc" at 3 and no "abc", the piece "abc" becomes
  // "a", "bc" and counts 2.
  for (;;) {
    std::optional<std::pair<uint32_t, size_t>> best;  // rank, part
    // Parts k and k + 1 together span bounds[k] to bounds[k + 2].
    for (size_t k = 0; k + 2 < bounds.size(); ++k) {
      const auto it = ranks_.find(piece.substr(bounds[k], bounds[k + 2] - bounds[k]));
      if (it != ranks_.end() && (!best || it->second < best->first)) best = {{it->second, k}};
    }
    if (!best) break;
    // Dropping the boundary between the two parts merges them into one.
    bounds.erase(bounds.begin() + static_cast<std::ptrdiff_t>(best->second + 1));
  }
  return bounds.size() - 1;
}

size_t ReferenceEncoder::count(std::string_view text) const {
  size_t total = 0;
  for (std::string_view piece : pieces(text)) total += piece_tokens(piece);
  return total;
}

}  // namespace varnel::fuzz
