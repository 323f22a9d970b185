#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tokens/bpe.hpp"
#include "tokens/encoder.hpp"
#include "tokens/piece_cache.hpp"
#include "tokens/pretokenize.hpp"

namespace varnel::tokens {
namespace {

const uint8_t* bytes_of(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }
uint64_t hash_of(const std::string& s) { return RankTable::key_of(bytes_of(s), s.size()).hash; }

TEST(TokensPieceCacheTest, PiecesAreToldApartByEveryByteAndTheirLength) {
  auto cache = std::make_unique<PieceCache>();
  // Zero padding must not make "ab" and "ab\0" one piece; nor may bytes in the last word
  // be ignored, in any of the tables pieces are kept in by their length.
  const std::string longest(PieceCache::kMaxPiece, 'a'), tiny_end(PieceCache::kMaxTinyPiece, 'a'),
      short_end(PieceCache::kMaxShortPiece, 'a'), medium_end(PieceCache::kMaxMediumPiece, 'a');
  const std::vector<std::string> pieces = {"ab",
                                           std::string("ab\0", 3),
                                           std::string("ab\0\0", 4),
                                           "abcdefgh",
                                           "abcdefghi",
                                           tiny_end.substr(1) + "b",
                                           tiny_end + std::string(1, '\0'),
                                           short_end,
                                           short_end.substr(1) + "b",
                                           short_end + "a",
                                           short_end + std::string(1, '\0'),
                                           medium_end,
                                           medium_end.substr(1) + "b",
                                           medium_end + "a",
                                           medium_end + std::string(1, '\0'),
                                           longest,
                                           longest.substr(1) + "b",
                                           "b" + longest.substr(1)};
  for (const auto& piece : pieces) EXPECT_EQ(cache->find(bytes_of(piece), piece.size(), hash_of(piece)), 0u) << piece;
  for (size_t i = 0; i < pieces.size(); ++i)
    cache->store(bytes_of(pieces[i]), pieces[i].size(), hash_of(pieces[i]), uint32_t(i + 1));
  for (size_t i = 0; i < pieces.size(); ++i) {
    EXPECT_EQ(cache->find(bytes_of(pieces[i]), pieces[i].size(), hash_of(pieces[i])), i + 1)
        << testing::PrintToString(pieces[i]);
  }
  // The hash only picks a set: pieces given one and the same are told apart by their bytes.
  for (size_t first = 0; first < pieces.size(); first += 4) {
    auto shared = std::make_unique<PieceCache>();
    const size_t end = std::min(first + 4, pieces.size());
    for (size_t i = first; i < end; ++i) shared->store(bytes_of(pieces[i]), pieces[i].size(), 42, uint32_t(i + 1));
    for (size_t i = first; i < end; ++i) {
      EXPECT_EQ(shared->find(bytes_of(pieces[i]), pieces[i].size(), 42), i + 1) << testing::PrintToString(pieces[i]);
    }
  }
}

TEST(TokensPieceCacheTest, ASetEvictsThePieceLeastRecentlyFound) {
  // One set of four (every piece given one hash), in a table that never grows.
  detail::PieceTable<1, 4> table;
  const auto store = [&](const std::string& piece) { table.store(bytes_of(piece), piece.size(), 7, 1); };
  const auto found = [&](const std::string& piece) { return table.find(bytes_of(piece), piece.size(), 7) != 0; };
  for (const char* piece : {"a", "b", "c", "d"}) store(piece);
  ASSERT_TRUE(found("a"));  // the oldest stored, now the most recently used
  store("e");
  EXPECT_FALSE(found("b"));
  for (const char* piece : {"a", "c", "d", "e"}) EXPECT_TRUE(found(piece)) << piece;
}

TEST(TokensPieceCacheTest, ATableGrowsToItsLimitOnlyWhileItsVocabularyKeepsEvictingEntries) {
  using Table = detail::PieceTable<1, 4, 6>;  // 64 entries, up to 256
  const auto piece = [](size_t i) { return "w" + std::to_string(i); };
  const auto find = [&](Table& table, size_t i) {
    return table.find(bytes_of(piece(i)), piece(i).size(), hash_of(piece(i)));
  };

  // A vocabulary that fits is found again and again, and the table stays as it is.
  Table fits;
  for (int pass = 0; pass < 100; ++pass) {
    for (size_t i = 0; i < 8; ++i) {
      if (find(fits, i) == 0) fits.store(bytes_of(piece(i)), piece(i).size(), hash_of(piece(i)), uint32_t(i + 1));
    }
  }
  EXPECT_EQ(fits.capacity(), 64u);
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(find(fits, i), i + 1);

  // One that does not fit doubles it, keeping what it held, until the limit.
  Table churned;
  std::vector<size_t> sizes = {churned.capacity()};
  for (size_t i = 0; i < 1000; ++i) {
    churned.store(bytes_of(piece(i)), piece(i).size(), hash_of(piece(i)), uint32_t(i + 1));
    if (churned.capacity() == sizes.back()) continue;
    sizes.push_back(churned.capacity());
    // The last four stored were all held before it grew (each set keeps its latest four).
    for (size_t j = i - 3; j <= i; ++j) EXPECT_EQ(find(churned, j), j + 1) << "after growing to " << sizes.back();
  }
  EXPECT_EQ(sizes, (std::vector<size_t>{64, 128, 256}));
  size_t held = 0;
  for (size_t i = 0; i < 1000; ++i) {
    const uint32_t found = find(churned, i);
    ASSERT_TRUE(found == 0 || found == i + 1) << piece(i) << " counted " << found;
    held += found != 0;
  }
  EXPECT_GT(held, 128u);
}

TEST(TokensPieceCacheTest, LongPiecesThatAreTokensCountOneFromTheTableAndFromTheCache) {
  // Looked up in the cache first, then in the table and kept in the cache as a count of
  // one; the longest token is longer than any piece the cache holds.
  const RankTable& table = *shared_encoder();
  const std::vector<std::string> texts = {" something", " information", " implementation",
                                          std::string(table.max_token_size(), ' ')};
  ASSERT_GT(texts.back().size(), PieceCache::kMaxPiece);
  for (const auto& text : texts) {
    ASSERT_NE(table.rank_of(text), kNoRank) << text;
    for (int pass = 0; pass < 2; ++pass) EXPECT_EQ(count_tokens_with(&table, text), 1u) << text << ", pass " << pass;
  }
  // Beside a long piece that is no token, merged the first time and found the second.
  ASSERT_EQ(table.rank_of(" somethingelse"), kNoRank);
  const uint64_t merged = count_piece_tokens(table, " somethingelse");
  ASSERT_GT(merged, 1u);
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(count_tokens_with(&table, " something information somethingelse"), 2 + merged) << "pass " << pass;
  }
}

TEST(TokensPieceCacheTest, ATableGrownPastTwoMegabytesKeepsItsEntries) {
  // From 2 MB on a table's memory is taken another way (aligned, in huge pages where the
  // system gives them) and zeroed by hand: it must come out empty and keep what it held.
  using Table = detail::PieceTable<3, 13, 15>;  // 32768 entries of 32 bytes (1 MB), up to 131072
  const auto piece = [](size_t i) { return "piece " + std::to_string(i); };
  const auto find = [&](Table& table, size_t i) {
    return table.find(bytes_of(piece(i)), piece(i).size(), hash_of(piece(i)));
  };
  auto table = std::make_unique<Table>();
  std::vector<size_t> sizes = {table->capacity()};
  size_t stored = 0;
  for (; table->capacity() < 131072 && stored < 2000000; ++stored) {
    ASSERT_EQ(find(*table, stored), 0u) << piece(stored);
    table->store(bytes_of(piece(stored)), piece(stored).size(), hash_of(piece(stored)), uint32_t(stored + 1));
    if (table->capacity() == sizes.back()) continue;
    sizes.push_back(table->capacity());
    for (size_t j = stored - 3; j <= stored; ++j)
      EXPECT_EQ(find(*table, j), j + 1) << "after growing to " << sizes.back();
  }
  EXPECT_EQ(sizes, (std::vector<size_t>{32768, 65536, 131072}));
  size_t held = 0;
  for (size_t i = 0; i < stored; ++i) {
    const uint32_t found = find(*table, i);
    ASSERT_TRUE(found == 0 || found == i + 1) << piece(i) << " counted " << found;
    held += found != 0;
  }
  EXPECT_GT(held, stored / 2);
}

TEST(TokensPieceCacheTest, CountsStayExactWhileTheCacheOverflows) {
  // Far more distinct multi-token pieces than the cache holds, each counted twice in a
  // changing order: evictions must never hand one piece another's count.
  const RankTable& table = *shared_encoder();
  std::mt19937 rng(7);
  std::vector<std::string> words;
  for (int i = 0; i < 40000; ++i) {
    std::string word = " ";
    const size_t size = 2 + rng() % (i % 4 ? 20 : PieceCache::kMaxPiece);  // every table
    while (word.size() < size) word += char('a' + rng() % 26);
    words.push_back(word);
  }
  for (int pass = 0; pass < 2; ++pass) {
    std::shuffle(words.begin(), words.end(), rng);
    std::string text;
    uint64_t expected = 0;
    for (const auto& word : words) {
      text += word;
      expected += count_piece_tokens(table, word);
    }
    EXPECT_EQ(count_tokens_with(&table, text), expected) << "pass " << pass;
  }
}

}  // namespace
}  // namespace varnel::tokens
