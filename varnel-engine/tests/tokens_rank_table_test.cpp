/*
 * Checks the embedded rank table against the published cl100k_base rank file, which is read
 * independently and slowly. It covers each token's rank through every lookup path, all byte-pair
 * ranks, and the per-character flags worked out again from the ranks. It also checks that blobs
 * damaged in specific ways are rejected. published_ranks decodes each file entry with
 * base64_decode. embedded returns the shared encoder or throws. expect_lookups compares the
 * string, narrow-key and wide-key lookups. The damage test edits copies of the embedded blob at
 * offsets derived from its header words.
 */
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "tokens/encoder.hpp"
#include "tokens/rank_table.hpp"

namespace varnel::tokens {
namespace {

// Adds six bits per digit and emits a byte whenever eight or more are held; padding and other
// characters outside the alphabet add nothing. For "YQ==", Y (24) then Q (16) give 1552 in 12
// bits, and its top eight bits, 97, make "a".
std::string base64_decode(std::string_view in) {
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  for (const char c : in) {
    const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // The NUL test matters because strchr finds the terminator for '\0' and would treat it as a
    // digit.
    const char* at = c ? std::strchr(digits, c) : nullptr;
    if (!at) continue;  // padding
    acc = acc << 6 | uint32_t(at - digits);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += char((acc >> bits) & 0xFF);
    }
  }
  return out;
}

// The published rank file, read the slow way.
std::unordered_map<std::string, uint32_t> published_ranks() {
  // Each entry is a base64 token and its rank, separated by white space; reading stops at the
  // first pair that fails to parse.
  std::ifstream in(std::string(VARNEL_SOURCE_DIR) + "/varnel-engine/data/cl100k_base.tiktoken");
  std::unordered_map<std::string, uint32_t> ranks;
  std::string token;
  uint32_t rank;
  while (in >> token >> rank) ranks.emplace(base64_decode(token), rank);
  return ranks;
}

const RankTable& embedded() {
  const RankTable* table = shared_encoder();
  // Throwing turns a failed build into a test failure rather than a null dereference.
  if (!table) throw std::runtime_error("the embedded table did not build");
  return *table;
}

// Every way of looking `bytes` up answers `rank` (kNoRank: not a token). The wide key
// reads past the string, into bytes that must not count.
void expect_lookups(const RankTable& table, const std::string& bytes, uint32_t rank) {
  ASSERT_EQ(table.rank_of(bytes), rank) << testing::PrintToString(bytes);
  // Empty strings and strings longer than the longest token are checked only through the string
  // lookup.
  if (bytes.empty() || bytes.size() > table.max_token_size()) return;
  // The padding is non-zero, so a wide read past the string meets bytes that must not change the
  // answer.
  const std::string padded = bytes + std::string(8, '\xA5');
  const auto* p = reinterpret_cast<const uint8_t*>(padded.data());
  const RankTable::Key key = RankTable::key_of(p, bytes.size()), wide = RankTable::key_of_wide(p, bytes.size());
  ASSERT_EQ(table.rank_of(key), rank) << testing::PrintToString(bytes);
  ASSERT_EQ(table.contains(key), rank != kNoRank) << testing::PrintToString(bytes);
  ASSERT_EQ(table.contains(wide), rank != kNoRank) << testing::PrintToString(bytes);
}

TEST(TokensRankTableTest, EmbeddedTableHoldsExactlyThePublishedRanks) {
  // Counting builds the embedded table from its header alone, on the strength of this.
  ASSERT_TRUE(RankTable::from_blob(embedded_cl100k_blob()).has_value());
  const auto ranks = published_ranks();
  // The published file is expected to hold exactly this many tokens.
  ASSERT_EQ(ranks.size(), 100256u);
  const RankTable& table = embedded();
  ASSERT_EQ(table.size(), ranks.size());
  size_t longest = 0;
  for (const auto& [bytes, rank] : ranks) {
    expect_lookups(table, bytes, rank);
    longest = std::max(longest, bytes.size());
  }
  EXPECT_EQ(table.max_token_size(), longest);
  // All 65536 byte pairs are checked; a pair absent from the file must give kNoRank.
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      const std::string pair{char(a), char(b)};
      const auto it = ranks.find(pair);
      ASSERT_EQ(table.pair_rank(uint8_t(a), uint8_t(b)), it == ranks.end() ? kNoRank : it->second);
    }
  }
  // Strings that are not tokens: near misses of real tokens, and random bytes.
  std::mt19937 rng(3);
  size_t misses = 0;
  for (const auto& [bytes, rank] : ranks) {
    // The three probes are the token with 0x01 appended, with its first byte dropped, and with
    // 0xFF prepended. Some probes are real tokens, so the expected rank comes from the map.
    for (const std::string& probe : {bytes + "\x01", bytes.substr(1), "\xFF" + bytes}) {
      const auto it = ranks.find(probe);
      expect_lookups(table, probe, it == ranks.end() ? kNoRank : it->second);
      misses += it == ranks.end();
    }
  }
  // Most probes must be misses, so that the no-token path is really exercised.
  EXPECT_GT(misses, 100000u);
  EXPECT_EQ(table.rank_of(""), kNoRank);
  EXPECT_EQ(table.rank_of(std::string(table.max_token_size() + 1, ' ')), kNoRank);
}

// The character flags worked out again from the published ranks, the slow way: a
// character's own merge, then every token checked against it.
TEST(TokensRankTableTest, CharacterFlagsFollowFromThePublishedRanks) {
  const auto ranks = published_ranks();
  // Continuation bytes have the form 10xxxxxx; lead bytes of multi-byte sequences are 0xC0 and
  // above.
  const auto is_continuation = [](char c) { return (uint8_t(c) & 0xC0) == 0x80; };
  const auto is_lead = [](char c) { return uint8_t(c) >= 0xC0; };
  // The least rank of a token that ends with s right after a continuation byte, and of
  // one that starts with s right before a lead byte.
  std::unordered_map<std::string, uint32_t> least_ending, least_starting;
  for (const auto& [token, rank] : ranks) {
    // For each k from 1 to 3 shorter than the token, this records a suffix of k bytes preceded by
    // a continuation byte and a prefix of k bytes followed by a lead byte.
    for (size_t k = 1; k < token.size() && k <= 3; ++k) {
      if (is_continuation(token[token.size() - k - 1])) {
        auto [it, added] = least_ending.emplace(token.substr(token.size() - k), rank);
        if (!added) it->second = std::min(it->second, rank);
      }
      if (is_lead(token[k])) {
        auto [it, added] = least_starting.emplace(token.substr(0, k), rank);
        if (!added) it->second = std::min(it->second, rank);
      }
    }
  }
  const auto least = [](const auto& map, const std::string& s) {
    const auto it = map.find(s);
    return it == map.end() ? kNoRank : it->second;
  };
  const RankTable& table = embedded();
  size_t some = 0, both = 0;
  // Covers every code point from 0x80 through the Basic Multilingual Plane; surrogates must carry
  // no flags.
  for (uint32_t cp = 0x80; cp < 0x10000; ++cp) {
    if (cp >= 0xD800 && cp < 0xE000) {
      ASSERT_EQ(table.char_flags(cp), 0) << cp;
      continue;
    }
    std::string text =
        cp < 0x800 ? std::string{char(0xC0 | cp >> 6), char(0x80 | (cp & 0x3F))}
                   : std::string{char(0xE0 | cp >> 12), char(0x80 | (cp >> 6 & 0x3F)), char(0x80 | (cp & 0x3F))};
    // The character's own merge, one least pair at a time.
    std::vector<std::string> parts;
    for (const char c : text) parts.emplace_back(1, c);
    uint32_t greatest = 0;
    // Merges the adjacent pair with the least rank on each pass, the leftmost one on ties since
    // the comparison is strict. The loop stops when no adjacent pair is a token, and greatest
    // records the highest rank used.
    for (;;) {
      size_t at = parts.size();
      uint32_t best = kNoRank;
      for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const uint32_t rank = least(ranks, parts[i] + parts[i + 1]);
        if (rank < best) best = rank, at = i;
      }
      if (at == parts.size()) break;
      greatest = std::max(greatest, best);
      parts[at] += parts[at + 1];
      parts.erase(parts.begin() + long(at) + 1);
    }
    uint8_t expected = 0;
    // Only a character whose bytes merge into one token can be flagged.
    if (parts.size() == 1) {
      bool after = true, before = true;
      // after holds when every token that ends with a prefix of the character, right after a
      // continuation byte, ranks above the character's last merge. before holds when every token
      // that starts with a suffix of it, right before a lead byte, does the same.
      for (size_t j = 1; j <= text.size(); ++j) after &= least(least_ending, text.substr(0, j)) > greatest;
      for (size_t j = 0; j < text.size(); ++j) before &= least(least_starting, text.substr(j)) > greatest;
      expected = (after ? kCharAfterContinuation : 0) | (before ? kCharBeforeLead : 0);
    }
    ASSERT_EQ(table.char_flags(cp), expected) << "U+" << std::hex << cp;
    some += expected != 0;
    both += expected == (kCharAfterContinuation | kCharBeforeLead);
  }
  // Enough characters to matter: most of the common letters of several scripts.
  EXPECT_GT(some, 1000u);
  EXPECT_GT(both, 800u);
}

// Returns a mutable copy, so that each case can damage its own blob.
std::vector<std::byte> embedded_copy() {
  const auto blob = embedded_cl100k_blob();
  return {blob.begin(), blob.end()};
}

// These helpers read and write a 32-bit word at any byte offset in host byte order; memcpy avoids
// alignment requirements.
void put32(std::vector<std::byte>& blob, size_t at, uint32_t value) { std::memcpy(blob.data() + at, &value, 4); }
uint32_t get32(const std::vector<std::byte>& blob, size_t at) {
  uint32_t v;
  std::memcpy(&v, blob.data() + at, 4);
  return v;
}

TEST(TokensRankTableTest, DamagedBlobsAreRejected) {
  const std::vector<std::byte> good = embedded_copy();
  ASSERT_TRUE(RankTable::from_blob(good).has_value());
  // The header words are the magic at 0, the version at 8, the token count at 12, the bucket bits
  // at 16, the longest token size at 20 and the tail size at 24.
  const uint32_t tokens = get32(good, 12), bucket_bits = get32(good, 16), tail_size = get32(good, 24);
  // The offsets imply a 64-byte header, then 4 << bucket_bits entries of 16 bytes, then 65536
  // four-byte pair ranks, then the character flags. With 10 bucket bits, the pair ranks would
  // start at 65600 and the flags at 327744.
  const size_t entries = 64, entry_count = size_t(4) << bucket_bits, pairs = entries + 16 * entry_count,
               chars = pairs + 4 * 65536;
  // The offset of the first entry that satisfies `want`, given its meta word and position.
  const auto find_entry = [&](auto want) {
    // Entries are 16 bytes with the meta word at offset 8, in buckets of four (e % 4 == 0 starts a
    // bucket).
    for (size_t e = 0; e < entry_count; ++e) {
      if (want(get32(good, entries + 16 * e + 8), e)) return entries + 16 * e;
    }
    throw std::runtime_error("no such entry");
  };
  // The meta word's bits from 17 up hold the size minus one, and its low 17 bits the rank: 0x60005
  // is a 4-byte token of rank 5.
  const auto size_of = [](uint32_t meta) { return (meta >> 17) + 1; };
  const size_t used = find_entry([](uint32_t meta, size_t) { return meta != 0; });
  // This is a free entry that directly follows a used one inside the same bucket, the slot the
  // "rank twice" case copies into.
  const size_t free_after_used = find_entry(
      [&](uint32_t meta, size_t e) { return meta == 0 && e % 4 != 0 && get32(good, entries + 16 * (e - 1) + 8) != 0; });
  // Short tokens fit in the head with padding, while tokens longer than 8 bytes also use the tail
  // area.
  const size_t short_token = find_entry([&](uint32_t meta, size_t) { return meta && size_of(meta) < 7; });
  const size_t long_token = find_entry([&](uint32_t meta, size_t) { return meta && size_of(meta) > 8; });
  const size_t bucket_start = find_entry(
      [&](uint32_t meta, size_t e) { return meta && e % 4 == 0 && get32(good, entries + 16 * (e + 1) + 8) != 0; });
  using Kind = RankTableError::Kind;
  struct Case {
    const char* what;
    std::function<void(std::vector<std::byte>&)> damage;
    Kind kind;
  } cases[] = {
      {"empty", [](auto& b) { b.clear(); }, Kind::Truncated},
      {"one byte short", [](auto& b) { b.pop_back(); }, Kind::Truncated},
      {"one byte long", [](auto& b) { b.push_back(std::byte{0}); }, Kind::Truncated},
      {"magic", [](auto& b) { b[0] = std::byte{'X'}; }, Kind::BadHeader},
      {"version", [](auto& b) { put32(b, 8, 1); }, Kind::BadHeader},
      {"token count", [](auto& b) { put32(b, 12, 1u << 20); }, Kind::BadHeader},
      {"bucket bits", [](auto& b) { put32(b, 16, 40); }, Kind::BadHeader},
      {"max token size", [](auto& b) { put32(b, 20, 0); }, Kind::BadHeader},
      {"rank out of range", [&](auto& b) { put32(b, used + 8, (get32(b, used + 8) & ~0x1FFFFu) | (tokens + 5)); },
       Kind::BadLayout},
      {"rank twice", [&](auto& b) { std::copy_n(b.begin() + used, 16, b.begin() + free_after_used); }, Kind::BadLayout},
      {"head not padded", [&](auto& b) { b[short_token + 6] = std::byte{1}; }, Kind::BadLayout},
      {"head's length tag", [&](auto& b) { b[short_token + 7] ^= std::byte{0x40}; }, Kind::BadLayout},
      {"long head that looks tagged", [&](auto& b) { b[long_token + 7] = std::byte{3}; }, Kind::BadLayout},
      {"tail past the tails", [&](auto& b) { put32(b, long_token + 12, tail_size); }, Kind::BadLayout},
      {"gap in a bucket", [&](auto& b) { put32(b, bucket_start + 8, 0); }, Kind::BadLayout},
      {"pair rank out of range", [&](auto& b) { put32(b, pairs + 4 * 97, tokens); }, Kind::BadLayout},
      // Two bits a code point, four to a byte; U+0800 (E0 A0 80) is no token.
      {"flags of a one-byte character", [&](auto& b) { b[chars + 'a' / 4] |= std::byte{1} << 2; }, Kind::BadLayout},
      {"flags of a surrogate", [&](auto& b) { b[chars + 0xD800 / 4] |= std::byte{2}; }, Kind::BadLayout},
      {"flags of a character that is no token", [&](auto& b) { b[chars + 0x0800 / 4] |= std::byte{1}; },
       Kind::BadLayout},
  };
  // Each case damages a fresh copy and must be rejected with the expected error kind.
  for (const auto& c : cases) {
    std::vector<std::byte> blob = good;
    c.damage(blob);
    const auto table = RankTable::from_blob(blob);
    ASSERT_FALSE(table.has_value()) << c.what;
    EXPECT_EQ(table.error().kind, c.kind) << c.what << ": " << table.error().display();
  }
}

}  // namespace
}  // namespace varnel::tokens
