#pragma once
// The cl100k_base rank table, read in place from the blob that scripts/make_rank_blob.py
// writes (its layout is described there). Nothing is parsed or copied: building one
// checks the blob, in one pass of about two milliseconds, or for the blob compiled into
// this library, which its tests check so, only its header and size.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace varnel::tokens {

inline constexpr uint32_t kNoRank = 0xFFFFFFFF;

// The bits of RankTable::char_flags: where a merge may start with a character's bytes as
// one part, its count coming out the same (scripts/make_rank_blob.py shows why). Either
// bit says that the bytes merge into one token by themselves; both ends of a piece are
// places where any such character may be taken whole.
inline constexpr uint8_t kCharAfterContinuation = 1;  // right after a byte 0x80-0xBF
inline constexpr uint8_t kCharBeforeLead = 2;         // right before a byte 0xC0-0xFF

// Why a blob is not a usable table.
struct RankTableError {
  enum class Kind { Truncated, BadHeader, BadLayout };
  Kind kind = Kind::Truncated;
  std::string detail;

  std::string display() const;
};

namespace detail {

inline constexpr uint32_t kRankBits = 17;
inline constexpr uint32_t kRankMask = (1u << kRankBits) - 1;
inline constexpr size_t kEntrySize = 16, kBucketEntries = 4;

[[gnu::always_inline]] inline uint32_t load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

[[gnu::always_inline]] inline uint64_t load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// The last 1..8 bytes of a string as a little-endian word padded with zeros, read without
// touching any byte outside p[0, n).
[[gnu::always_inline]] inline uint64_t load_tail(const uint8_t* p, size_t n) {
  if (n >= 4) {
    const uint64_t low = load32(p), high = load32(p + n - 4);
    return low | (high >> (8 * (8 - n)) << 32);
  }
  return uint64_t(p[0]) | uint64_t(p[n >> 1]) << (8 * (n >> 1)) | uint64_t(p[n - 1]) << (8 * (n - 1));
}

[[gnu::always_inline]] inline uint64_t mix(uint64_t h, uint64_t word) {
  h = (h ^ word) * 0xBF58476D1CE4E5B9;
  return h ^ (h >> 29);
}

// Equal iff a[0, n) == b[0, n); `a` may be read up to 8 bytes past n (the blob's tails are
// padded), `b` only inside.
[[gnu::always_inline]] inline bool tail_equal(const uint8_t* a, const uint8_t* b, size_t n) {
  size_t i = 0;
  for (; n - i > 8; i += 8) {
    if (load64(a + i) != load64(b + i)) return false;
  }
  const size_t rest = n - i;
  const uint64_t mask = rest == 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * rest)) - 1;
  return ((load64(a + i) & mask) == load_tail(b + i, rest));
}

}  // namespace detail

class RankTable {
 public:
  // Checks `blob` thoroughly enough that no lookup can read outside it or loop forever.
  // The table refers to `blob`, which must outlive it.
  static std::expected<RankTable, RankTableError> from_blob(std::span<const std::byte> blob);
  // The header and the size alone: for the blob built with this library, which never
  // changes after its tests have checked it with from_blob. A full check reads all of its
  // 4.6 MB, a fifth of a process's first count under PyPy.
  static std::expected<RankTable, RankTableError> from_built_blob(std::span<const std::byte> blob);

  // The rank of the token whose bytes are exactly p[0, n), or kNoRank. Inline: it is
  // the inner loop of counting.
  [[gnu::always_inline]] uint32_t rank_of(const uint8_t* p, size_t n) const {
    return n == 0 || n > max_token_size_ ? kNoRank : rank_of(key_of(p, n));
  }
  uint32_t rank_of(std::string_view bytes) const {
    return rank_of(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }

  // The rank of the two-byte token a b, or kNoRank.
  uint32_t pair_rank(uint8_t a, uint8_t b) const {
    uint32_t rank;
    std::memcpy(&rank, pairs_ + 4 * (size_t(a) << 8 | b), 4);
    return rank;
  }

  // The kChar* flags of the code point `cp` (cp < 0x10000); 0 for those written in one
  // byte and for surrogates.
  uint8_t char_flags(uint32_t cp) const { return chars_[cp >> 2] >> (2 * (cp & 3)) & 3; }

  // Lookups in steps, so that a caller can have many table reads in flight at once: make
  // each string's key, prefetch, then look up.
  struct Key {
    const uint8_t* p;
    size_t n;       // 0 < n <= max_token_size()
    uint64_t head;  // p's first 8 bytes, zero-padded; for n < 8, n in the last byte
    uint64_t hash;
  };
  [[gnu::always_inline]] static Key key_of(const uint8_t* p, size_t n) {
    return key_with_head(p, n, n >= 8 ? detail::load64(p) : detail::load_tail(p, n));
  }
  // The same, reading p[0, 8) whole even when n < 8: one load and a mask instead of
  // a branch on the length.
  [[gnu::always_inline]] static Key key_of_wide(const uint8_t* p, size_t n) {
    const uint64_t word = detail::load64(p);
    return key_with_head(p, n, n >= 8 ? word : word & ((uint64_t(1) << (8 * n)) - 1));
  }
  void prefetch(const Key& key) const { __builtin_prefetch(bucket(key.hash)); }
  [[gnu::always_inline]] uint32_t rank_of(const Key& key) const;
  // Whether the key is a token: rank_of without branches on where in its bucket it sits.
  [[gnu::always_inline]] bool contains(const Key& key) const;

  size_t size() const { return token_count_; }
  size_t max_token_size() const { return max_token_size_; }

 private:
  RankTable() = default;

  [[gnu::always_inline]] static Key key_with_head(const uint8_t* p, size_t n, uint64_t head);

  const uint8_t* bucket(uint64_t hash) const {
    return buckets_ + detail::kEntrySize * detail::kBucketEntries * size_t(uint32_t(hash) & bucket_mask_);
  }

  const uint8_t* buckets_ = nullptr;
  const uint8_t* pairs_ = nullptr;
  const uint8_t* chars_ = nullptr;
  const uint8_t* tails_ = nullptr;
  uint32_t token_count_ = 0;
  uint32_t bucket_mask_ = 0;
  uint32_t max_token_size_ = 0;
};

inline RankTable::Key RankTable::key_with_head(const uint8_t* p, size_t n, uint64_t head) {
  using namespace detail;
  // Must equal token_hash() of scripts/make_rank_blob.py: words of 8 bytes, the last one
  // zero-padded, mixed into a seed made from the length.
  uint64_t h = mix(n * 0x9E3779B97F4A7C15, head);
  size_t i = 8;
  for (; n > i + 8; i += 8) h = mix(h, load64(p + i));
  if (n > i) h = mix(h, load_tail(p + i, n - i));
  h *= 0x94D049BB133111EB;
  return {p, n, n < 8 ? head | uint64_t(n) << 56 : head, h ^ (h >> 32)};
}

inline uint32_t RankTable::rank_of(const Key& key) const {
  using namespace detail;
  const uint32_t want = uint32_t(key.n - 1) << kRankBits;
  for (uint32_t b = uint32_t(key.hash) & bucket_mask_;; b = (b + 1) & bucket_mask_) {
    const uint8_t* entry = buckets_ + kEntrySize * kBucketEntries * size_t(b);
    for (size_t k = 0; k < kBucketEntries; ++k, entry += kEntrySize) {
      const uint32_t meta = load32(entry + 8);
      if (meta == 0) return kNoRank;
      // A head tagged with its length matches only a token of that length: no other has
      // a tag's value as its eighth byte.
      if (load64(entry) == key.head &&
          (key.n < 8 || ((meta & ~kRankMask) == want &&
                         (key.n == 8 || tail_equal(tails_ + load32(entry + 12), key.p + 8, key.n - 8))))) {
        return (meta & kRankMask) - 1;
      }
    }
  }
}

inline bool RankTable::contains(const Key& key) const {
  using namespace detail;
  if (key.n >= 8) return rank_of(key) != kNoRank;
  // Below 8 bytes the tagged head is the whole key.
  for (uint32_t b = uint32_t(key.hash) & bucket_mask_;; b = (b + 1) & bucket_mask_) {
    const uint8_t* entry = buckets_ + kEntrySize * kBucketEntries * size_t(b);
    bool hit = false;
    for (size_t k = 0; k < kBucketEntries; ++k) hit |= load64(entry + kEntrySize * k) == key.head;
    if (hit) return true;
    // A token sits in the first bucket from its home that had room: one with room now
    // ends the search.
    if (load32(entry + kEntrySize * (kBucketEntries - 1) + 8) == 0) return false;
  }
}

}  // namespace varnel::tokens
