#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tokens/bpe.hpp"
#include "tokens/encoder.hpp"
#include "tokens/pretokenize.hpp"

namespace varnel::tokens {
namespace {

std::vector<std::string> pieces(std::string_view text) {
  std::vector<std::string> out;
  for (size_t pos = 0; pos < text.size();) {
    const size_t end = piece_end(text, pos);
    out.emplace_back(text.substr(pos, end - pos));
    pos = end;
  }
  return out;
}

// The same pieces as cut_pieces cuts them, `max` at a time.
std::vector<std::string> pieces_in_batches(std::string_view text, size_t max) {
  std::vector<std::string> out;
  std::vector<size_t> ends(max);
  for (size_t pos = 0; pos < text.size();) {
    const size_t cut = cut_pieces(text, pos, ends.data(), max);
    EXPECT_GE(cut, 1u);
    EXPECT_LE(cut, max);
    for (size_t i = 0; i < cut; pos = ends[i++]) out.emplace_back(text.substr(pos, ends[i] - pos));
  }
  return out;
}

TEST(TokensPretokenizeTest, CutsAsThePatternDoes) {
  struct Case {
    std::string text;
    std::vector<std::string> pieces;
  } cases[] = {
      {"hello world", {"hello", " world"}},
      // White space: the last space of a run before a non-space starts the next piece; a run
      // holding CR or LF ends after its last one.
      {"today\n ", {"today", "\n", " "}},
      {"today\n \n", {"today", "\n \n"}},
      {"today\n  \n", {"today", "\n  \n"}},
      {"a  b", {"a", " ", " b"}},
      {"a   ", {"a", "   "}},
      {"\t\tx", {"\t", "\tx"}},
      {"x \n y", {"x", " \n", " y"}},
      {"\r\n\r\n", {"\r\n\r\n"}},
      {" \xC2\xA0x", {" ", "\xC2\xA0x"}},                                // no-break space before a letter
      {"1\xE2\x80\xA8\xE2\x80\xA8", {"1", "\xE2\x80\xA8\xE2\x80\xA8"}},  // U+2028 is no newline
      {" 123", {" ", "123"}},
      // Contractions, in any case; U+017F folds to s.
      {"DON'T", {"DON", "'T"}},
      {"We'Ll", {"We", "'Ll"}},
      {"'sx", {"'s", "x"}},
      {"'\xC5\xBFx", {"'\xC5\xBF", "x"}},
      {"'\xC5\x9Ft", {"'\xC5\x9Ft"}},  // not the long s: a letter after an apostrophe
      {"'llama", {"'ll", "ama"}},
      {"'x", {"'x"}},
      {"''s", {"''", "s"}},
      {"\xE2\x80\x99sx", {"\xE2\x80\x99sx"}},  // only U+0027 starts a contraction
      // Numbers in threes, letters with one leading non-letter.
      {"12345", {"123", "45"}},
      {"x\xC2\xB2\xC2\xB3\xE2\x81\xB4", {"x", "\xC2\xB2\xC2\xB3\xE2\x81\xB4"}},
      {"a+b", {"a", "+b"}},
      {"e\xCC\x81x", {"e", "\xCC\x81x"}},  // a combining mark is no letter
      {" !!\n\nx", {" !!\n\n", "x"}},
      {"<|endoftext|>", {"<|", "endoftext", "|>"}},
      // Ill-formed UTF-8: each stray byte is a character of its own, never a letter.
      {"ab\xFF"
       "cd",
       {"ab",
        "\xFF"
        "cd"}},
      {"a\xE2\x82", {"a", "\xE2\x82"}},
      {"\xED\xA0\x80 x", {"\xED\xA0\x80", " x"}},
      {"\xC0\xAF"
       "1",
       {"\xC0\xAF", "1"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pieces(c.text), c.pieces) << testing::PrintToString(c.text);
    EXPECT_EQ(pieces_in_batches(c.text, 32), c.pieces) << testing::PrintToString(c.text);
  }
}

// Batches are cut a window of bytes at a time where the text is ASCII: they must give the
// pieces one at a time gives, wherever the windows fall (runs of white space, digits and
// contractions across their edges, the text's end inside or just past one).
TEST(TokensPretokenizeTest, BatchesCutAsOnePieceAtATime) {
  static const std::vector<std::string> units = {
      "a", "Zq", "s", "t", "re", "LL", "vE", "m", "d", "'", "'", "'s", "'ll", "'Re", "0", "12", "345", " ", " ", "  ",
      "    ", "\t", "\v", "\f", "\r", "\n", "\r\n", "\n\n", ".", "!?", "_", "#", "\x1F", "\x7F",
      // Beyond ASCII: letters, others, a mark, a number and white space in two and three
      // bytes, four-byte characters, ill-formed and cut-short sequences.
      "\xC3\xA9", "\xD0\xB4\xD0\xB0", "\xC2\xAB", "\xCC\x81", "\xD9\xA3", "\xC2\xA0", "\xC5\xBF", "\xC5\x9F",
      "\xE4\xB8\xAD", "\xE5\xBF\x83", "\xE2\x80\x94", "\xE3\x80\x80", "\xF0\x9F\x98\x80", "\xF0\xA0\x80\x80",
      "\xE0\x80\xAF", "\xC0\xAF", "\xED\xA0\x80", "\x80", "\xC3", "\xE4\xB8", "\xFF"};
  std::mt19937 rng(11);
  for (int round = 0; round < 20000; ++round) {
    // Mostly ASCII; now and then a text with no byte above it at all.
    const bool ascii_only = round % 2 == 0;
    const size_t size = std::uniform_int_distribution<size_t>(1, 300)(rng);
    std::string text;
    while (text.size() < size) {
      const std::string& unit = units[std::uniform_int_distribution<size_t>(0, units.size() - 1)(rng)];
      if (!ascii_only || static_cast<unsigned char>(unit[0]) < 0x80) text += unit;
    }
    // An exact-size heap copy, so that the address sanitizer sees any read past the end.
    const auto exact = std::make_unique<char[]>(text.size());
    std::copy(text.begin(), text.end(), exact.get());
    const std::string_view view(exact.get(), text.size());
    const std::vector<std::string> want = pieces(view);
    for (const size_t max : {1, 5, 32}) {
      ASSERT_EQ(pieces_in_batches(view, max), want) << testing::PrintToString(text) << " max " << max;
    }
  }
}

// Strings of bytes chosen to hit every branch, ill-formed sequences and truncations included.
std::string random_bytes(std::mt19937& rng, size_t max_size) {
  static const std::vector<std::string> units = {"a",
                                                 "Z",
                                                 "s",
                                                 "'",
                                                 "'",
                                                 "7",
                                                 " ",
                                                 " ",
                                                 "\t",
                                                 "\r",
                                                 "\n",
                                                 "!",
                                                 "_",
                                                 "\xC5\xBF",
                                                 "\xC3\xA9",
                                                 "\xE4\xB8\xAD",
                                                 "\xF0\x9F\x98\x80",
                                                 "\xE2\x80\xA8",
                                                 "\xC2\xA0",
                                                 "\xD9\xA3",
                                                 "\xCC\x81",
                                                 "\xFF",
                                                 "\xC3",
                                                 "\xE4\xB8",
                                                 "\xF0\x9F\x98",
                                                 "\x80",
                                                 "\xED\xA0\x80",
                                                 "\xF4\x90\x80\x80",
                                                 "\0"};
  std::string out;
  const size_t size = std::uniform_int_distribution<size_t>(0, max_size)(rng);
  while (out.size() < size) out += units[std::uniform_int_distribution<size_t>(0, units.size() - 1)(rng)];
  return out;
}

TEST(TokensPretokenizeTest, PiecesTileAnyBytesWithoutReadingPastThem) {
  std::mt19937 rng(7);
  for (int round = 0; round < 20000; ++round) {
    const std::string text = random_bytes(rng, 60);
    // An exact-size heap copy, so that the address sanitizer sees any read past the end.
    const auto exact = std::make_unique<char[]>(text.size() + (text.empty() ? 1 : 0));
    std::copy(text.begin(), text.end(), exact.get());
    const std::string_view view(exact.get(), text.size());
    size_t covered = 0;
    uint64_t piece_counts = 0;
    while (covered < view.size()) {
      const size_t end = piece_end(view, covered);
      ASSERT_GT(end, covered) << testing::PrintToString(text);
      ASSERT_LE(end, view.size()) << testing::PrintToString(text);
      piece_counts += count_piece_tokens(*shared_encoder(), view.substr(covered, end - covered));
      covered = end;
    }
    // Counting sees every piece: nothing after an ill-formed byte is dropped.
    EXPECT_EQ(count_tokens_with(shared_encoder(), view), std::max<uint64_t>(1, piece_counts))
        << testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace varnel::tokens
