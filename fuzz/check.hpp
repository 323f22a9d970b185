#pragma once
// Property checks inside fuzz targets. A failed check prints what differed and aborts:
// libFuzzer reports the abort as a crash and keeps the input that caused it.

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <fmt/format.h>

#define FUZZ_CHECK(condition, ...)                                                      \
  do {                                                                                  \
    if (!(condition)) {                                                                 \
      fmt::print(stderr, "check failed: {} ({}:{})\n", #condition, __FILE__, __LINE__); \
      fmt::print(stderr, __VA_ARGS__);                                                  \
      std::fputc('\n', stderr);                                                         \
      std::abort();                                                                     \
    }                                                                                   \
  } while (0)

namespace varnel::fuzz {

// `bytes` with every byte outside printable ASCII written as \xNN, for messages.
inline std::string escaped(std::string_view bytes) {
  std::string out;
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += ch;
    } else {
      out += fmt::format("\\x{:02X}", c);
    }
  }
  return out;
}

}  // namespace varnel::fuzz
