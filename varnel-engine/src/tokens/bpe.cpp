#include "tokens/bpe.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "tokens/merge_queue.hpp"

namespace varnel::tokens {
namespace {

// Pieces up to this many bytes merge in place on the stack; their positions fit the
// 8 bits below the rank in a 32-bit key (ranks take 17).
constexpr size_t kScanLimit = 96;
static_assert(kScanLimit <= 256);

const uint8_t* bytes_of(std::string_view piece) { return reinterpret_cast<const uint8_t*>(piece.data()); }

// The length of the part the merge may start with at p[i] (i < n): the whole character
// there when the table's flags allow it where it stands, else the one byte. Most pieces
// beyond Latin script are made of such characters, whose bytes would otherwise take a
// merge each (or two) before the merging that decides the count begins.
[[gnu::always_inline]] inline size_t first_part(const RankTable& table, const uint8_t* p, size_t i, size_t n) {
  const uint8_t lead = p[i];
  if (lead < 0xC2 || lead >= 0xF0) return 1;
  const size_t size = lead < 0xE0 ? 2 : 3;
  if (n - i < size || (p[i + 1] & 0xC0) != 0x80 || (size == 3 && (p[i + 2] & 0xC0) != 0x80)) return 1;
  const uint32_t cp = size == 2 ? uint32_t(lead & 0x1F) << 6 | (p[i + 1] & 0x3F)
                                : uint32_t(lead & 0x0F) << 12 | uint32_t(p[i + 1] & 0x3F) << 6 | (p[i + 2] & 0x3F);
  if (size == 3 && cp < 0x800) return 1;  // an overlong form: not that character's bytes
  const uint8_t flags = table.char_flags(cp);
  const bool start_ok = i == 0 || ((p[i - 1] & 0xC0) == 0x80 && (flags & kCharAfterContinuation));
  const bool end_ok = i + size == n || (p[i + size] >= 0xC0 && (flags & kCharBeforeLead));
  return flags != 0 && start_ok && end_ok ? size : 1;
}

// The scan: parts stay where their first byte is, linked by `next` and `prev`; key[i] is
// the rank of part i joined with the part after it, shifted left past the part's index,
// so that the least key names the least rank and, of equal ranks, the leftmost part.
// Finding it is then one pass of plain minimums over every byte position, which the
// compiler vectorises; dead positions and parts without a merge hold kNone.
template <typename Key, int kShift>
uint64_t scan_merge(const RankTable& table, const uint8_t* p, size_t n, Key* key, uint32_t* next, uint32_t* prev) {
  constexpr Key kNone = std::numeric_limits<Key>::max();
  const auto key_of = [](size_t i, uint32_t rank) { return rank == kNoRank ? kNone : Key(rank) << kShift | Key(i); };
  size_t parts = 0;
  for (size_t i = 0, last = size_t(-1); i < n; ++parts) {
    const size_t size = first_part(table, p, i, n);
    for (size_t j = i + 1; j < i + size; ++j) key[j] = kNone;
    next[i] = uint32_t(i + size);
    prev[i] = uint32_t(last);
    last = i;
    i += size;
  }
  // The first pairs' lookups are independent of each other: their keys are made and
  // their table reads started in one pass, and read in the next, so that the reads
  // overlap where one after the other each would wait for the last (most of them miss
  // the processor's caches: what a merge looks up, the cache of pieces lacked).
  constexpr size_t kAhead = 8;
  RankTable::Key ahead[kAhead];
  for (size_t first = 0; first < n;) {
    size_t count = 0, i = first;
    for (; count < kAhead && i < n && next[i] < n; i = next[i]) {
      const size_t size = next[next[i]] - i;
      if (size > 2 && size <= table.max_token_size()) {
        ahead[count] = RankTable::key_of(p + i, size);
        table.prefetch(ahead[count]);
      }
      ++count;
    }
    for (size_t k = 0, j = first; k < count; ++k, j = next[j]) {
      const size_t size = next[next[j]] - j;
      key[j] = key_of(j, size == 2                        ? table.pair_rank(p[j], p[j + 1])
                         : size <= table.max_token_size() ? table.rank_of(ahead[k])
                                                          : kNoRank);
    }
    if (i < n && next[i] == n) {
      key[i] = kNone;
      break;
    }
    first = i;
  }
  for (;;) {
    Key best = kNone;
    for (size_t i = 0; i < n; ++i) best = std::min(best, key[i]);
    if (best == kNone) return parts;
    // Part `at` absorbs the part after it; the pairs it is in change.
    const size_t at = size_t(best & ((Key(1) << kShift) - 1));
    const uint32_t gone = next[at];
    next[at] = next[gone];
    if (next[gone] < n) prev[next[gone]] = uint32_t(at);
    key[gone] = kNone;
    --parts;
    key[at] = next[at] < n ? key_of(at, table.rank_of(p + at, next[next[at]] - at)) : kNone;
    if (at > 0) {
      const size_t before = prev[at];
      key[before] = key_of(before, table.rank_of(p + before, next[at] - before));
    }
  }
}

// The queue merge: parts form a linked list named by their first byte. Stale entries are
// skipped when popped: a part's pair rank names the bytes from its start to its right
// neighbour's end, which only grow, so an entry is current exactly when its rank equals
// the part's present pair rank.
template <typename Index>
uint64_t queue_merge(const RankTable& table, const uint8_t* p, size_t n) {
  constexpr Index kGone = std::numeric_limits<Index>::max();
  std::vector<Index> next(n), prev(n);
  std::vector<uint32_t> rank(n);
  MergeQueue<Index> queue;
  for (size_t i = 0; i < n; ++i) {
    next[i] = Index(i + 1);
    prev[i] = i ? Index(i - 1) : kGone;
    rank[i] = i + 1 < n ? table.pair_rank(p[i], p[i + 1]) : kNoRank;
    if (rank[i] != kNoRank) queue.push(rank[i], Index(i));
  }
  uint64_t parts = n;
  uint32_t popped;
  Index s;
  while (queue.pop(popped, s)) {
    if (next[s] == kGone || rank[s] != popped) continue;
    const Index gone = next[s];
    next[s] = next[gone];
    if (next[s] < n) prev[next[s]] = s;
    next[gone] = kGone;
    --parts;
    for (const Index changed : {prev[s], s}) {
      if (changed == kGone) continue;
      const Index right = next[changed];
      rank[changed] = right < n ? table.rank_of(p + changed, next[right] - changed) : kNoRank;
      if (rank[changed] != kNoRank) queue.push(rank[changed], changed);
    }
  }
  return parts;
}

}  // namespace

uint64_t merge_count_scan(const RankTable& table, std::string_view piece) {
  const size_t n = piece.size();
  if (n < 2) return n;
  if (n <= kScanLimit) {
    std::array<int32_t, kScanLimit> key;
    std::array<uint32_t, kScanLimit> next, prev;
    return scan_merge<int32_t, 8>(table, bytes_of(piece), n, key.data(), next.data(), prev.data());
  }
  std::vector<int64_t> key(n);
  std::vector<uint32_t> next(n), prev(n);
  return scan_merge<int64_t, 32>(table, bytes_of(piece), n, key.data(), next.data(), prev.data());
}

uint64_t merge_count_queue(const RankTable& table, std::string_view piece) {
  const size_t n = piece.size();
  if (n < 2) return n;
  if (n < std::numeric_limits<uint32_t>::max()) return queue_merge<uint32_t>(table, bytes_of(piece), n);
  return queue_merge<uint64_t>(table, bytes_of(piece), n);
}

uint64_t merge_count(const RankTable& table, std::string_view piece) {
  return piece.size() <= kScanLimit ? merge_count_scan(table, piece) : merge_count_queue(table, piece);
}

uint64_t count_piece_tokens(const RankTable& table, std::string_view piece) {
  if (table.rank_of(piece) != kNoRank) return 1;
  return merge_count(table, piece);
}

}  // namespace varnel::tokens
