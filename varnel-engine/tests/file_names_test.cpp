/*
 * Checks file_extension: the text after the last dot, empty when there is none or the only dot
 * starts the name, with case kept.
 */
#include "varnel/engine/file_names.hpp"

#include <string_view>
#include <utility>

#include <gtest/gtest.h>

namespace varnel {
namespace {

TEST(FileNamesTest, ExtensionIsTheTextAfterTheLastDotUnlessThatDotStartsTheName) {
  // "..md" gives md because its last dot is not the first character, and "a." gives empty text.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a.md", "md"}, {"a.b.md", "md"},    {"..md", "md"}, {".md", ""},      {".py", ""}, {"a.MD", "MD"},
      {"md", ""},     {"a.md.txt", "txt"}, {"a.", ""},     {"a.md~", "md~"}, {"", ""},    {"x.py", "py"},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(file_extension(name), expected) << name;
}

}  // namespace
}  // namespace varnel
