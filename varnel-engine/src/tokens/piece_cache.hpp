#pragma once
// Counts of recently merged pieces. A piece that is no token costs a byte-pair merge of a
// dozen table lookups where a token costs one, and the same identifiers and words recur
// throughout a text and from one prompt to the next: each thread remembers its merges,
// and the long pieces that are tokens, which counting looks for here first.
// Most such pieces are short: they are kept in entries of half a cache line, to start
// with three times as many as a repository's own text has (some five thousand), since a
// cache keeps nothing of a vocabulary it cycles through that does not fit (each piece is
// evicted before it recurs), and a set-associative one loses sets to that long before it
// is full: counting this repository's text again, one lookup in twenty still missed with
// 8,192 short entries, one in a hundred with 16,384. Text in many languages has far more:
// a megabyte of message catalogues in thirteen scripts some 25,000 such pieces, a few
// megabytes of source, documentation and translations together 56,000; for those the
// tables grow, and counting them again finds all but one or two pieces in a hundred.
// A piece's set is picked by the hash counting made for its lookup in the rank table, so
// that a lookup here hashes nothing again; only its bytes decide a match, so a hash that
// differs can cost a miss but never a wrong count.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "tokens/rank_table.hpp"

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

namespace varnel::tokens {

namespace detail {

// Pieces up to 8 * kWords bytes, in sets of four entries, each set keeping its most
// recently used first: a piece found moves to the front, so that the pieces a text keeps
// coming back to outlast those it had once (counting reads the first two cache lines of a
// set first, and finds most pieces there). The table starts with 2^kSetBits sets and doubles, up to
// 2^kMaxSetBits, each time live entries to an eighth of its size have been evicted: a
// vocabulary larger than the table evicts on nearly every store, and keeps evicting
// pieces before they recur, while one that fits evicts only where a set is over-full, a
// few pieces in a hundred, and grows the table seldom if ever.
template <size_t kWords, unsigned kSetBits, unsigned kMaxSetBits = kSetBits>
class PieceTable {
 public:
  static constexpr size_t kMaxPiece = 8 * kWords;

  PieceTable() : entries_(size_t(kWays) << kSetBits), size_(size_t(kWays) << kSetBits) {
    if (!entries_) throw std::bad_alloc();
  }

  // The remembered count of p[0, n), or 0 when there is none (n <= kMaxPiece); `hash` is
  // the piece's RankTable::Key hash, which counting has made already.
  [[gnu::always_inline]] uint32_t find(const uint8_t* p, size_t n, uint64_t hash) {
    const Words want = words_of(p, n);
    Entry* set = &entries_[set_of(hash)];
    for (size_t k = 0; k < kWays; ++k) {
      uint64_t differ = set[k].size ^ n;
      for (size_t w = 0; w < kWords; ++w) differ |= set[k].words[w] ^ want[w];
      if (differ == 0) {
        const Entry found = set[k];
        for (; k > 0; --k) set[k] = set[k - 1];
        set[0] = found;
        return found.count;
      }
    }
    return 0;
  }

  // Starts reading the set where a piece of this hash is kept (its first two cache
  // lines: the most recent entries, where a piece that recurs is mostly found).
  void prefetch(uint64_t hash) const {
    const auto* set = reinterpret_cast<const char*>(&entries_[set_of(hash)]);
    __builtin_prefetch(set);
    if constexpr (kWays * sizeof(Entry) > 64) __builtin_prefetch(set + 64);
  }

  // Remembers `count` for p[0, n) (n <= kMaxPiece, count > 0), in place of the set's
  // least recently used entry.
  void store(const uint8_t* p, size_t n, uint64_t hash, uint32_t count) {
    place(Entry{words_of(p, n), uint32_t(n), count}, hash);
    if (evicted_ >= size_ / 8 && set_bits_ < kMaxSetBits) grow();
  }

  // How many entries the table has room for now.
  size_t capacity() const { return size_; }

 private:
  static constexpr size_t kWays = 4;

  using Words = std::array<uint64_t, kWords>;

  // A piece is its bytes zero-padded and its length; size 0 marks an empty entry.
  struct Entry {
    Words words{};
    uint32_t size = 0;
    uint32_t count = 0;
  };
  static_assert(sizeof(Entry) == 8 * kWords + 8);
  static_assert(std::is_aggregate_v<Entry> && std::is_trivially_copyable_v<Entry>);  // made by calloc

  // p[0, n) zero-padded, read without touching any byte past it.
  [[gnu::always_inline]] static Words words_of(const uint8_t* p, size_t n) {
    Words words{};
    size_t i = 0;
    for (; n - i >= 8; i += 8) words[i / 8] = load64(p + i);
    if (i < n) words[i / 8] = load_tail(p + i, n - i);
    return words;
  }

  [[gnu::always_inline]] size_t set_of(uint64_t hash) const { return (hash >> (64 - set_bits_)) * kWays; }

  void place(const Entry& entry, uint64_t hash) {
    Entry* set = &entries_[set_of(hash)];
    if (set[kWays - 1].size != 0) ++evicted_;
    for (size_t k = kWays - 1; k > 0; --k) set[k] = set[k - 1];
    set[0] = entry;
  }

  // Twice the sets, with every entry kept: each set's oldest placed first, so that the
  // order of recency within a set survives. Each old set's entries go to two new ones, so
  // none is evicted. Where the memory is not to be had, the table stays as it is.
  void grow() {
    evicted_ = 0;
    Entries bigger(2 * size_);
    if (!bigger) return;
    const Entries old = std::exchange(entries_, std::move(bigger));
    const size_t old_size = std::exchange(size_, 2 * size_);
    ++set_bits_;
    for (size_t set = 0; set < old_size; set += kWays) {
      for (size_t k = kWays; k-- > 0;) {
        const Entry& e = old[set + k];
        if (e.size != 0) place(e, RankTable::key_of(reinterpret_cast<const uint8_t*>(e.words.data()), e.size).hash);
      }
    }
  }

  // Entries come from calloc: a new table's pages are the system's zero pages until
  // stored to, so that a thread counting a short prompt pays for the few sets it touches,
  // not for writing zeros over 600 kB. All zero bytes is an empty entry. Sets start on a
  // cache line (calloc aligns to 16 bytes only, and a set across one more line cost one
  // more read). A table grown to 2 MB or more is asked for in huge pages, where the
  // system gives them on request: counting reads it at random, and in pages of 4 kB most
  // such reads also missed the processor's cache of page addresses.
  class Entries {
   public:
    explicit Entries(size_t count) {
      constexpr size_t kLine = 64;
      const size_t bytes = count * sizeof(Entry);
#ifdef MADV_HUGEPAGE
      constexpr size_t kHugePage = size_t(2) << 20;
      if (bytes >= kHugePage) {
        memory_ = std::aligned_alloc(kHugePage, (bytes + kHugePage - 1) / kHugePage * kHugePage);
        if (!memory_) return;
        madvise(memory_, bytes, MADV_HUGEPAGE);  // a request: refused, the pages stay small
        entries_ = static_cast<Entry*>(std::memset(memory_, 0, bytes));
        return;
      }
#endif
      memory_ = std::calloc(bytes + kLine, 1);
      if (!memory_) return;
      const auto at = (reinterpret_cast<uintptr_t>(memory_) + kLine - 1) & ~uintptr_t(kLine - 1);
      entries_ = reinterpret_cast<Entry*>(at);
    }
    Entries(Entries&& other) noexcept
        : memory_(std::exchange(other.memory_, nullptr)), entries_(std::exchange(other.entries_, nullptr)) {}
    Entries& operator=(Entries&& other) noexcept {
      std::swap(memory_, other.memory_);
      std::swap(entries_, other.entries_);
      return *this;
    }
    ~Entries() { std::free(memory_); }

    explicit operator bool() const { return entries_ != nullptr; }
    Entry& operator[](size_t i) const { return entries_[i]; }

   private:
    void* memory_ = nullptr;
    Entry* entries_ = nullptr;
  };

  Entries entries_;
  size_t size_;
  unsigned set_bits_ = kSetBits;
  size_t evicted_ = 0;  // live entries evicted since the table last grew
};

}  // namespace detail

// 736 kB to start: 128 kB for pieces up to 8 bytes, 512 kB up to 24, 64 kB up to 56,
// 32 kB up to 120. For a thread whose texts keep evicting what they hold, they grow to
// 1 MB, 4 MB, 2 MB and 512 kB: counting some 18 MB of source, prose and translations in
// turn, pieces of 25 to 120 bytes (identifiers, runs of letters in scripts written without
// spaces) kept missing in tables of 1 MB and 256 kB, each miss a merge; with twice the
// room, message catalogues counted 8% faster and C headers 11%. Longer pieces are rare (runs of letters in scripts
// written without spaces) and not remembered. Pieces of up to 8 bytes, those the rank table lacks (two in three of the
// short pieces of scripts beyond Latin), have entries of their own of 16 bytes, a set to a cache line: in the entries
// of the longer ones they took twice the room, and crowded out the rest, each set of four holding what fell to it.
class PieceCache {
  using Tiny = detail::PieceTable<1, 11, 14>;   // 8192 entries of 16 bytes, up to 65536
  using Short = detail::PieceTable<3, 12, 15>;  // 16384 entries of 32 bytes, up to 131072
  using Medium = detail::PieceTable<7, 8, 13>;  // 1024 entries of 64 bytes, up to 32768
  using Long = detail::PieceTable<15, 6, 10>;   // 256 entries of 128 bytes, up to 4096

 public:
  static constexpr size_t kMaxTinyPiece = Tiny::kMaxPiece;
  static constexpr size_t kMaxShortPiece = Short::kMaxPiece;
  static constexpr size_t kMaxMediumPiece = Medium::kMaxPiece;
  static constexpr size_t kMaxPiece = Long::kMaxPiece;

  // As PieceTable's, for any n <= kMaxPiece.
  [[gnu::always_inline]] uint32_t find(const uint8_t* p, size_t n, uint64_t hash) {
    if (n <= kMaxTinyPiece) return tiny_.find(p, n, hash);
    if (n <= kMaxShortPiece) return short_.find(p, n, hash);
    return n <= kMaxMediumPiece ? medium_.find(p, n, hash) : long_.find(p, n, hash);
  }
  [[gnu::always_inline]] void prefetch(size_t n, uint64_t hash) const {  // for find(p, n, hash)
    if (n <= kMaxTinyPiece) return tiny_.prefetch(hash);
    if (n <= kMaxShortPiece) return short_.prefetch(hash);
    return n <= kMaxMediumPiece ? medium_.prefetch(hash) : long_.prefetch(hash);
  }
  void store(const uint8_t* p, size_t n, uint64_t hash, uint32_t count) {
    if (n <= kMaxTinyPiece) {
      tiny_.store(p, n, hash, count);
    } else if (n <= kMaxShortPiece) {
      short_.store(p, n, hash, count);
    } else if (n <= kMaxMediumPiece) {
      medium_.store(p, n, hash, count);
    } else {
      long_.store(p, n, hash, count);
    }
  }

 private:
  Tiny tiny_;
  Short short_;
  Medium medium_;
  Long long_;
};

}  // namespace varnel::tokens
