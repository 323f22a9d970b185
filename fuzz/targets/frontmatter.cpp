// Step and direction frontmatter: any text either parses or fails with InvalidStep, and
// the body is always the text after the second marker (less one line feed), or the
// whole text when there is no frontmatter.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "check.hpp"
#include "varnel/engine/catalogue.hpp"

using varnel::fuzz::escaped;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = varnel::parse_frontmatter(text);

  const size_t second = text.starts_with("---") ? text.find("---", 3) : std::string_view::npos;
  if (second == std::string_view::npos) {
    FUZZ_CHECK(parsed.has_value(), "no frontmatter, yet an error: {}", parsed.error().display());
    FUZZ_CHECK(parsed->body == text, "without frontmatter the body must be the text: {}", escaped(text));
    FUZZ_CHECK(parsed->directions.empty() && !parsed->model && !parsed->interactive, "fields without frontmatter");
    return 0;
  }
  if (!parsed) {
    FUZZ_CHECK(parsed.error().kind == varnel::LoadError::Kind::InvalidStep, "error {}", parsed.error().display());
    FUZZ_CHECK(parsed.error().display().starts_with("invalid step: "), "{}", parsed.error().display());
    return 0;
  }
  std::string_view rest = text.substr(second + 3);
  if (rest.starts_with('\n')) rest.remove_prefix(1);
  FUZZ_CHECK(parsed->body == rest, "body '{}' of '{}'", escaped(parsed->body), escaped(text));
  return 0;
}
