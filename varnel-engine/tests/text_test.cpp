#include "varnel/engine/text.hpp"

#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace varnel {
namespace {

TEST(TextTest, LossyUtf8ReplacesEachIllFormedSubpart) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"\xE2\x82", "\xEF\xBF\xBD"},  // truncated sequence: one replacement
      {"\xE2\x82"
       "A",
       "\xEF\xBF\xBD"
       "A"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},                  // emoji
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate: three subparts
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lossy_utf8(c.in), c.out);
    EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out);
  }
}

TEST(TextTest, IllFormedBytesAreFoundAfterAsciiRunsOfAnyLength) {
  // Long ASCII runs are skipped a word at a time; the bytes after them must still be judged.
  for (size_t run = 0; run <= 24; ++run) {
    const std::string ascii(run, 'a');
    for (const std::string tail : {"\xFF", "\xE2\x82", "\xC3\xA9",
                                   "\xF0\x9F\x98\x80"
                                   "b"}) {
      const std::string in = ascii + tail + ascii;
      const bool valid = tail != "\xFF" && tail != "\xE2\x82";
      EXPECT_EQ(is_valid_utf8(in), valid) << run;
      EXPECT_EQ(lossy_utf8(in), valid ? in : ascii + "\xEF\xBF\xBD" + ascii) << run;
    }
  }
}

TEST(TextTest, TrimRemovesUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(trim(" \t\r\n x y \n"), "x y");
  EXPECT_EQ(trim("\xC2\xA0x\xE3\x80\x80"), "x");      // no-break space, ideographic space
  EXPECT_EQ(trim("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx");  // zero-width space is not White_Space
  EXPECT_EQ(trim("   "), "");
  EXPECT_EQ(trim(""), "");
  EXPECT_EQ(trim_start("  a "), "a ");
  EXPECT_EQ(trim_end("  a \xFF "), "  a \xFF");
}

std::vector<std::string_view> all_lines(std::string_view text) {
  std::vector<std::string_view> out;
  for (std::string_view line : lines(text)) out.push_back(line);
  return out;
}

TEST(TextTest, LinesSplitAtLineFeedsAndDropTheCarriageReturnBeforeOne) {
  using L = std::vector<std::string_view>;
  const std::pair<std::string_view, L> cases[] = {
      {"", L{}},
      {"\n", L{""}},
      {"a", L{"a"}},
      {"a\n", L{"a"}},
      {"a\r\nb\r\n", L{"a", "b"}},
      {"a\n\nb", L{"a", "", "b"}},
      {"a\rb\n", L{"a\rb"}},  // a lone "\r" splits nothing
      {"a\r", L{"a\r"}},      // nor does one that no "\n" follows
      {"a\r\r\n", L{"a\r"}},  // only the one right before the "\n" goes
      {"\n\n", L{"", ""}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(all_lines(text), expected) << testing::PrintToString(text);
}

TEST(TextTest, PrefixesCutOnlyAtCharacterBoundaries) {
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";  // a, e-acute, euro, emoji, z
  const size_t ends[] = {0, 1, 1, 3, 3, 3, 6, 6, 6, 6, 10, 11, 11};   // the cut for each byte budget
  for (size_t budget = 0; budget < std::size(ends); ++budget) {
    EXPECT_EQ(utf8_prefix(text, budget), text.substr(0, ends[budget])) << budget;
  }
  const size_t char_ends[] = {0, 1, 3, 6, 10, 11, 11};
  for (size_t chars = 0; chars < std::size(char_ends); ++chars) {
    EXPECT_EQ(utf8_prefix_chars(text, chars), text.substr(0, char_ends[chars])) << chars;
  }
  // Long ASCII runs are counted a word at a time; the count must still stop exactly.
  const std::string ascii = std::string(20, 'x') + "\xC3\xA9" + std::string(20, 'y');
  EXPECT_EQ(utf8_prefix_chars(ascii, 13), std::string(13, 'x'));
  EXPECT_EQ(utf8_prefix_chars(ascii, 21), ascii.substr(0, 22));
  EXPECT_EQ(utf8_prefix_chars(ascii, 22), ascii.substr(0, 23));
  // An ill-formed subpart counts as the one character lossy_utf8 makes of it.
  EXPECT_EQ(utf8_prefix_chars("\xE2\x82"
                              "b",
                              1),
            "\xE2\x82");
}

}  // namespace
}  // namespace varnel
