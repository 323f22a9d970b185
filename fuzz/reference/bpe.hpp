#pragma once
// A plain cl100k_base encoder, written for the fuzzer only: the pre-tokenisation pattern
// followed alternative by alternative, the way a backtracking regex engine reads it, and
// byte-pair merging by repeated search for the lowest-ranked pair. Slow, and meant to be
// obviously right rather than fast. Valid UTF-8 input only.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace varnel::fuzz {

class ReferenceEncoder {
 public:
  // `ranks`: the rank file, one base64 token and its rank a line. `categories`: one
  // Unicode general category a line, its name then its code point ranges in hex.
  static std::optional<ReferenceEncoder> load(const std::filesystem::path& ranks,
                                              const std::filesystem::path& categories);

  // The pieces the pattern cuts `text` into, in order.
  std::vector<std::string_view> pieces(std::string_view text) const;

  // The number of tokens of the ordinary encoding of `text` (0 for the empty text).
  size_t count(std::string_view text) const;

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using Ranges = std::vector<std::pair<char32_t, char32_t>>;

  static bool in(const Ranges& ranges, char32_t c);
  bool letter(char32_t c) const { return in(letters_, c); }
  bool number(char32_t c) const { return in(numbers_, c); }
  size_t piece_tokens(std::string_view piece) const;

  std::unordered_map<std::string, uint32_t, Hash, std::equal_to<>> ranks_;
  Ranges letters_;
  Ranges numbers_;
};

}  // namespace varnel::fuzz
