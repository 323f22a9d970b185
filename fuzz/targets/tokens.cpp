// count_tokens against the plain reference encoder over the same rank table, on any
// UTF-8 text; on other bytes it must still count without failing.

#include "varnel/engine/tokens.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.hpp"
#include "reference/bpe.hpp"
#include "varnel/engine/text.hpp"

namespace {

// Set once by LLVMFuzzerInitialize before any input runs, and shared by every test case.
const varnel::fuzz::ReferenceEncoder* g_reference = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A function-local static, so the tables are read once for the whole run. Failing to read them
  // aborts, rather than letting each input dereference a null encoder.
  static const auto reference =
      varnel::fuzz::ReferenceEncoder::load(VARNEL_SOURCE_DIR "/varnel-engine/data/cl100k_base.tiktoken",
                                           VARNEL_SOURCE_DIR "/varnel-engine/tests/data/tokens/categories.txt");
  if (!reference) {
    fmt::print(stderr, "the reference encoder could not read its tables\n");
    std::abort();
  }
  g_reference = &*reference;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const uint64_t got = varnel::count_tokens(text);
  FUZZ_CHECK(got >= 1, "a count of 0");
  if (!varnel::is_valid_utf8(text)) return 0;
  // The reference may count 0, for example on empty input, while count_tokens must give at least
  // 1. The expected count is therefore raised to 1: empty input gives a want of 1.
  const uint64_t want = std::max<uint64_t>(1, g_reference->count(text));
  if (got != want) {
    // The reference's pieces are gathered only on a mismatch, so matching inputs skip this cost.
    std::string pieces;
    for (std::string_view piece : g_reference->pieces(text)) pieces += "[" + varnel::fuzz::escaped(piece) + "] ";
    FUZZ_CHECK(got == want, "counted {} tokens, the reference {}; its pieces: {}", got, want, pieces);
  }
  return 0;
}
