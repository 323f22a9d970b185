#pragma once
// Text between Python and the engine: a str becomes the UTF-8 bytes the engine reads
// (str_to_utf8.cpp), and UTF-8 from the engine becomes a str (utf8_to_str.cpp).
//
// A str may hold surrogates, which UTF-8 cannot. Where they are not refused, one rule
// reads them: a high surrogate followed by a low one is the character the pair encodes,
// and every other surrogate is U+FFFD, as the reference tokenizer reads its input.

#include "bind/python.hpp"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace varnel::bind {

constexpr bool is_surrogate(char32_t c) { return (c & 0xFFFFF800u) == 0xD800u; }

// The character that surrogate `c` stands for, `next` being the code point after it (any
// value that is no surrogate, such as 0, at the end of the text). Sets `took_next` iff
// `next` is the low half of a pair with `c`, and so part of the character returned.
constexpr char32_t resolve_surrogate(char32_t c, char32_t next, bool& took_next) {
  took_next = c < 0xDC00 && next >= 0xDC00 && next < 0xE000;
  return took_next ? 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00) : 0xFFFD;
}

// The UTF-8 bytes of a str, for the length of a call: the str's own bytes where it holds
// them already (an ASCII str, under CPython), else a copy made once.
class Utf8Text {
 public:
  Utf8Text() = default;
  static Utf8Text borrowed(std::string_view bytes);
  static Utf8Text owned(std::string bytes);

  std::string_view view() const { return borrowed_ ? std::string_view(borrowed_, size_) : std::string_view(owned_); }

 private:
  const char* borrowed_ = nullptr;
  size_t size_ = 0;
  std::string owned_;
};

// str to UTF-8. Each takes a str (the caller checks the type) and returns false with a
// Python exception set on failure.

// Strict UTF-8: a surrogate raises UnicodeEncodeError.
bool utf8_of_str(PyObject* str, std::string& out);
// As os.fsencode: surrogates made from undecodable bytes become those bytes again, so a
// name that is not UTF-8 reaches the system as it was; any other surrogate raises
// UnicodeEncodeError.
bool fsencoded(PyObject* str, std::string& out);
// UTF-8 with surrogates read by the rule above; fails only for want of memory.
bool token_utf8_of_str(PyObject* str, Utf8Text& out);

// UTF-8 as encoded with surrogatepass (each surrogate in its three-byte form), with the
// surrogates read by the rule above: well-formed UTF-8 again.
std::string resolve_surrogates(std::string_view bytes);
// Returns true iff UTF-8 encoded with surrogatepass holds a surrogate.
bool has_surrogate(std::string_view bytes);

// UTF-8 to str. Each returns a new reference, or null with a Python exception set.

PyObject* text(std::string_view utf8);  // invalid UTF-8 becomes U+FFFD

// The str of the parts joined, built in place from them (no joined copy is made); each
// part's invalid UTF-8 becomes U+FFFD.
PyObject* joined_text(std::span<const std::string_view> parts);

// A file system path as the system's bytes. It becomes the str os.fsdecode makes of
// them, so a name that is not UTF-8 comes back exactly as the caller gave it.
PyObject* path_text(std::string_view bytes);

}  // namespace varnel::bind
