/*
 * Checks a rank blob and builds a RankTable whose pointers refer into it, copying nothing.
 * from_built_blob reads the 64-byte header, checks its magic, version and size ranges, and
 * requires the blob's length to equal exactly what those sizes imply. It then sets the section
 * pointers in layout order: buckets, pair ranks, character flags, tails. from_blob runs that first
 * and then walks every section (each bucket entry, each pair rank, each character flag, each
 * single byte), so that later lookups stay inside the blob and every probe ends.
 */
#include "tokens/rank_table.hpp"

#include <bit>
#include <vector>

#include <fmt/format.h>

namespace varnel::tokens {
namespace {

// The blob is little-endian and need not be aligned: every word is read through memcpy,
// which compiles to a plain load.
static_assert(std::endian::native == std::endian::little, "the rank blob is little-endian");

constexpr char kMagic[8] = {'V', 'N', 'C', 'L', '1', '0', '0', 'K'};
constexpr uint32_t kVersion = 4;
constexpr size_t kHeaderSize = 64;  // buckets start on a cache line
using detail::kBucketEntries;
using detail::kEntrySize;
// Four entries of 16 bytes, so each bucket is 64 bytes.
constexpr size_t kBucketSize = kEntrySize * kBucketEntries;
constexpr size_t kPairCount = 65536;
// The flags therefore take kCharCount / 4 = 16384 bytes.
constexpr size_t kCharCount = 65536;  // two bits each
// tail_equal may read up to 8 bytes past a tail's end; these bytes after the tails keep such reads
// inside the blob.
constexpr size_t kPadding = 8;
using detail::kRankBits;
using detail::kRankMask;
// Caps the header's max_size at 1 << 7 = 128 bytes.
constexpr uint32_t kSizeBits = 7;
// Limits the buckets to 2^22, whose mask fits the uint32_t bucket_mask_.
constexpr uint32_t kMaxBucketBits = 22;

using detail::load32;
using detail::load64;

RankTableError error(RankTableError::Kind kind, std::string detail) { return {kind, std::move(detail)}; }

}  // namespace

std::string RankTableError::display() const {
  // For example, "rank table truncated: no header".
  const char* what = kind == Kind::Truncated ? "truncated" : kind == Kind::BadHeader ? "bad header" : "bad layout";
  return fmt::format("rank table {}: {}", what, detail);
}

std::expected<RankTable, RankTableError> RankTable::from_built_blob(std::span<const std::byte> blob) {
  using Kind = RankTableError::Kind;
  const auto* base = reinterpret_cast<const uint8_t*>(blob.data());
  // Every header field below is read at an offset under 64, so this check comes before any load.
  if (blob.size() < kHeaderSize) return std::unexpected(error(Kind::Truncated, "no header"));
  if (std::memcmp(base, kMagic, sizeof kMagic) != 0 || load32(base + 8) != kVersion) {
    return std::unexpected(error(Kind::BadHeader, "not a version 4 cl100k table"));
  }
  const uint32_t token_count = load32(base + 12), bucket_bits = load32(base + 16), max_size = load32(base + 20),
                 tail_size = load32(base + 24);
  // Ranks are stored plus one in the low kRankBits, with 0 meaning an empty slot, hence the upper
  // bound. The 256 lower bound leaves room for every single byte, which from_blob requires. There
  // must also be more slots than tokens: bucket_bits 15 gives 4 << 15 = 131072 slots.
  if (token_count < 256 || token_count > kRankMask - 1 || bucket_bits > kMaxBucketBits ||
      (uint64_t(kBucketEntries) << bucket_bits) <= token_count || max_size == 0 || max_size > (1u << kSizeBits)) {
    return std::unexpected(error(Kind::BadHeader, "sizes out of range"));
  }
  const uint64_t bucket_count = uint64_t(1) << bucket_bits;
  // With bucket_bits 16 this is 64 + 4194304 + 262144 + 16384 + tail_size + 8 = 4472904 +
  // tail_size bytes.
  const uint64_t expected =
      kHeaderSize + kBucketSize * bucket_count + 4 * kPairCount + kCharCount / 4 + tail_size + kPadding;
  // Equality, not a minimum: trailing bytes are rejected as well.
  if (blob.size() != expected) {
    return std::unexpected(
        error(Kind::Truncated, fmt::format("{} bytes where the header needs {}", blob.size(), expected)));
  }

  RankTable table;
  table.buckets_ = base + kHeaderSize;
  table.pairs_ = table.buckets_ + kBucketSize * bucket_count;
  table.chars_ = table.pairs_ + 4 * kPairCount;
  table.tails_ = table.chars_ + kCharCount / 4;
  table.token_count_ = token_count;
  // bucket_count is a power of two, so the mask picks a bucket: 65536 buckets give 0xFFFF.
  table.bucket_mask_ = uint32_t(bucket_count - 1);
  table.max_token_size_ = max_size;
  return table;
}

std::expected<RankTable, RankTableError> RankTable::from_blob(std::span<const std::byte> blob) {
  using Kind = RankTableError::Kind;
  auto built = from_built_blob(blob);
  if (!built) return built;
  const RankTable& table = *built;
  const uint32_t token_count = table.token_count_, max_size = table.max_token_size_;
  const uint64_t bucket_count = uint64_t(table.bucket_mask_) + 1;
  // tail_size is not kept in the table, so it is read again from the header.
  const uint32_t tail_size = load32(reinterpret_cast<const uint8_t*>(blob.data()) + 24);

  // Every rank has one entry, whose tail lies inside the tails and whose head is padded
  // with zeros and tagged as rank_table.hpp has it; some bucket has room, so that every
  // probe ends.
  std::vector<bool> seen(token_count);
  size_t filled = 0;
  bool room = false;
  for (uint64_t b = 0; b < bucket_count; ++b) {
    const uint8_t* bucket = table.buckets_ + kBucketSize * b;
    for (size_t k = 0; k < kBucketEntries; ++k) {
      const uint8_t* entry = bucket + kEntrySize * k;
      const uint32_t meta = load32(entry + 8);
      // A zero meta word marks an empty slot; one such slot anywhere lets every probe stop.
      if (meta == 0) {
        room = true;
        continue;
      }
      // For example, meta = (2 << 17) | 6 decodes to rank 5 and size 3.
      const uint32_t rank = (meta & kRankMask) - 1, size = (meta >> kRankBits) + 1;
      const uint64_t head = load64(entry), tail = load32(entry + 12);
      // An entry is rejected for a zero rank field, a rank out of range or seen before, or a size
      // over max_size. Below 8 bytes, its head must hold the token's bytes zero-padded with the
      // size in the top byte: a 3-byte token gives b0 | b1 << 8 | b2 << 16 | 3 << 56. From 8 bytes
      // on, a top byte of 1..7 would pass for such a tag. A tail of size - 8 bytes must end within
      // tail_size, and no entry may follow an empty slot.
      const bool bad = (meta & kRankMask) == 0 || rank >= token_count || seen[rank] || size > max_size ||
                       (size < 8 && head != ((head & ((uint64_t(1) << (8 * size)) - 1)) | uint64_t(size) << 56)) ||
                       (size >= 8 && (head >> 56) - 1 < 7) || (size > 8 && tail + (size - 8) > tail_size) ||
                       (k > 0 && load32(entry - kEntrySize + 8) == 0);  // entries fill a bucket in order
      if (bad) return std::unexpected(error(Kind::BadLayout, fmt::format("entry {} of bucket {}", k, b)));
      seen[rank] = true;
      ++filled;
    }
  }
  // Since duplicates were already rejected, reaching token_count means that each rank
  // 0..token_count-1 has exactly one entry.
  if (filled != token_count || !room) return std::unexpected(error(Kind::BadLayout, "entry count"));
  // Indexed by a << 8 | b: each slot holds either kNoRank or a valid rank.
  for (size_t i = 0; i < kPairCount; ++i) {
    const uint32_t rank = load32(table.pairs_ + 4 * i);
    if (rank != kNoRank && rank >= token_count) {
      return std::unexpected(error(Kind::BadLayout, fmt::format("pair {}", i)));
    }
  }
  // Flags only where a character takes two or three bytes, and only where those bytes
  // are a token.
  for (uint32_t cp = 0; cp < kCharCount; ++cp) {
    if (table.char_flags(cp) == 0) continue;
    const bool surrogate = cp >= 0xD800 && cp < 0xE000;
    // The character's UTF-8 encoding, two bytes below U+0800 and three from there on: U+00E9 gives
    // 0xC3 0xA9.
    const uint8_t bytes[3] = {uint8_t(cp < 0x800 ? 0xC0 | cp >> 6 : 0xE0 | cp >> 12),
                              uint8_t(cp < 0x800 ? 0x80 | (cp & 0x3F) : 0x80 | (cp >> 6 & 0x3F)),
                              uint8_t(0x80 | (cp & 0x3F))};
    if (cp < 0x80 || surrogate || table.rank_of(bytes, cp < 0x800 ? 2 : 3) == kNoRank) {
      return std::unexpected(error(Kind::BadLayout, fmt::format("character flags of U+{:04X}", cp)));
    }
  }
  // With the buckets checked, rank_of is used here to confirm that all 256 single bytes are
  // tokens.
  for (int b = 0; b < 256; ++b) {
    const uint8_t byte = uint8_t(b);
    if (table.rank_of(&byte, 1) == kNoRank) {
      return std::unexpected(error(Kind::BadLayout, fmt::format("byte {} is no token", b)));
    }
  }
  return built;
}

}  // namespace varnel::tokens
