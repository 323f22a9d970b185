#include <random>
#include <string>

#include <gtest/gtest.h>

#include "tokens/bpe.hpp"
#include "tokens/encoder.hpp"
#include "tokens/merge_queue.hpp"

namespace varnel::tokens {
namespace {

// Pieces whose merges tie often (repeats) or go deep (long words), and plain noise.
std::string random_piece(std::mt19937& rng) {
  static const std::string alphabets[] = {
      "ab", "x", "=-", "0123456789", "etaoinshrdlu", "\xE4\xB8\xAD\xE6\x96\x87", "\x80\x81\xC3\xFF"};
  const std::string& alphabet = alphabets[rng() % std::size(alphabets)];
  const size_t size = 2 + rng() % (rng() % 8 ? 40 : 400);
  std::string out;
  while (out.size() < size) out += alphabet[rng() % alphabet.size()];
  return out;
}

std::string utf8(char32_t cp) {
  if (cp < 0x800) return {char(0xC0 | cp >> 6), char(0x80 | (cp & 0x3F))};
  return {char(0xE0 | cp >> 12), char(0x80 | (cp >> 6 & 0x3F)), char(0x80 | (cp & 0x3F))};
}

// Words of scripts written in two or three bytes a character, as the pieces of a text
// beyond Latin script are, with now and then a space, a letter, a mark or a stray byte
// before, among or after the characters.
std::string random_word(std::mt19937& rng) {
  static const char32_t ranges[][2] = {{0x00C0, 0x00FF}, {0x0391, 0x03C9}, {0x0400, 0x045F}, {0x05D0, 0x05EA},
                                       {0x0620, 0x064A}, {0x0900, 0x097F}, {0x0E01, 0x0E5B}, {0x10D0, 0x10FA},
                                       {0x3040, 0x30FF}, {0x4E00, 0x4FFF}, {0xAC00, 0xAD00}, {0x0800, 0x0900}};
  static const std::string others[] = {" ", "a", ".", "\x80", "\xC3", "\xE4\xB8", "\xBF\xBF", "\xF0\x9F\x98\x80"};
  const auto& first = ranges[rng() % std::size(ranges)];
  const auto& second = rng() % 4 ? first : ranges[rng() % std::size(ranges)];
  const size_t chars = 1 + rng() % (rng() % 8 ? 12 : 60);
  std::string out;
  for (size_t i = 0; i < chars; ++i) {
    if (rng() % 10 == 0) out += others[rng() % std::size(others)];
    const auto& range = rng() % 2 ? first : second;
    out += utf8(range[0] + rng() % (range[1] - range[0] + 1));
  }
  if (rng() % 10 == 0) out += others[rng() % std::size(others)];
  return out;
}

// The scan takes whole characters as parts where the table allows it; the queue always
// starts from single bytes.
TEST(TokensBpeTest, ScanAndQueueMergesAgree) {
  const RankTable& table = *shared_encoder();
  std::mt19937 rng(11);
  for (int round = 0; round < 5000; ++round) {
    const std::string piece = random_piece(rng);
    ASSERT_EQ(merge_count_queue(table, piece), merge_count_scan(table, piece)) << testing::PrintToString(piece);
  }
  for (int round = 0; round < 100000; ++round) {
    const std::string piece = random_word(rng);
    ASSERT_EQ(merge_count_queue(table, piece), merge_count_scan(table, piece)) << testing::PrintToString(piece);
  }
}

TEST(TokensBpeTest, CharactersAreTakenWholeOnlyWhereTheirNeighboursAllowIt) {
  // Each piece has a character that would count differently taken whole from the start:
  // the one before a lead byte starts a token with the next character's bytes ("初始化" is
  // one token, whose merge takes the bytes of 初 before they make 初), or the one after a
  // continuation byte ends one with the character before.
  const RankTable& table = *shared_encoder();
  const struct {
    std::string piece;
    uint64_t count;
  } cases[] = {{"初始化", 1}, {"思始化", 2}, {"高认", 3}, {"†택", 2}, {"⠀장", 3}, {" раБ", 2}, {"обраЕ", 2}};
  for (const auto& c : cases) {
    EXPECT_EQ(merge_count_queue(table, c.piece), c.count) << c.piece;
    EXPECT_EQ(merge_count_scan(table, c.piece), c.count) << c.piece;
  }
}

TEST(TokensBpeTest, MergeQueuePopsTheLeastRankThenTheLeftmostStart) {
  MergeQueue<uint32_t> queue;
  std::vector<std::pair<uint32_t, uint32_t>> popped;
  const auto pop = [&] {
    uint32_t rank, start;
    if (!queue.pop(rank, start)) return false;
    popped.emplace_back(rank, start);
    return true;
  };
  const std::vector<std::pair<uint32_t, uint32_t>> pushed = {{7, 10}, {7, 3}, {2, 8}, {7, 1}, {900, 0}};
  for (const auto& [rank, start] : pushed) queue.push(rank, start);
  ASSERT_TRUE(pop());
  ASSERT_TRUE(pop());
  queue.push(7, 2);  // into a bucket being drained, before what is left of it
  queue.push(1, 50);
  while (pop()) {
  }
  const std::vector<std::pair<uint32_t, uint32_t>> expected = {{2, 8}, {7, 1},  {1, 50}, {7, 2},
                                                               {7, 3}, {7, 10}, {900, 0}};
  EXPECT_EQ(popped, expected);
  queue.push(4, 4);  // usable again once empty
  ASSERT_TRUE(pop());
  EXPECT_EQ(popped.back(), std::make_pair(4u, 4u));
}

TEST(TokensBpeTest, PieceCounts) {
  const RankTable& table = *shared_encoder();
  struct Case {
    std::string piece;
    uint64_t count;
  } cases[] = {
      {"x", 1},
      {" world", 1},    // a token
      {"\xFF", 1},      // every byte is a token
      {"\xFF\xFF", 2},  // no pair of them is
      {std::string(8, 'x'), 1},
      {std::string(9, 'x'), 2},
      {std::string(200, 'x'), 25},  // long enough for the queue
  };
  for (const auto& c : cases) EXPECT_EQ(count_piece_tokens(table, c.piece), c.count) << c.piece;
}

}  // namespace
}  // namespace varnel::tokens
