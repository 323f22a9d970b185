#include <algorithm>
#include <array>
#include <memory>
#include <optional>

#include "tokens/bpe.hpp"
#include "tokens/encoder.hpp"
#include "tokens/piece_cache.hpp"
#include "tokens/pretokenize.hpp"
#include "varnel/engine/tokens.hpp"

namespace varnel {

uint64_t byte_length_estimate(std::string_view text) { return std::max<uint64_t>(1, text.size() / 3); }

uint64_t count_tokens(std::string_view text) { return tokens::count_tokens_with(tokens::shared_encoder(), text); }

namespace tokens {

const RankTable* shared_encoder() {
  // A failed build is not reported nor retried: counting falls back to the estimate.
  static const std::optional<RankTable> encoder = [] {
    auto built = RankTable::from_built_blob(embedded_cl100k_blob());
    return built ? std::optional<RankTable>(*built) : std::nullopt;
  }();
  return encoder ? &*encoder : nullptr;
}

PieceCache& thread_piece_cache() {
  // Allocated on first use, so that threads that never count pay nothing.
  thread_local std::unique_ptr<PieceCache> cache;
  if (!cache) cache = std::make_unique<PieceCache>();
  return *cache;
}

namespace {

// Pieces go in batches, read in three passes, so that the reads of a batch are in flight
// together where one piece at a time would wait for each in turn: the first starts every
// piece's first read, the second ends the short pieces that are tokens and starts the
// cache read of those that are not, the third ends the rest. Two batches interleave, so
// that cutting one overlaps the reads the other has started: the first pass of batch k is
// made while batch k - 1 waits for its second pass's reads, then batch k's second pass,
// the cutting and first pass of batch k + 1, and batch k's third pass.
class BatchCounter {
 public:
  // Larger batches keep more reads in flight; a piece's index in one fits a byte.
  static constexpr size_t kBatch = 128;
  static_assert(kBatch <= 256);

  BatchCounter(const RankTable& table, PieceCache& cache, std::string_view text)
      : table_(table),
        cache_(cache),
        text_(text),
        bytes_(reinterpret_cast<const uint8_t*>(text.data())),
        max_size_(table.max_token_size()),
        max_keyed_(std::max(max_size_, PieceCache::kMaxPiece)) {}

  uint64_t count() {
    Batch batches[2];
    Batch *now = &batches[0], *next = &batches[1];
    size_t pos = cut(*now, 0);
    while (now->cut) {
      second_pass(*now);
      next->cut = 0;
      if (pos < text_.size()) pos = cut(*next, pos);
      third_pass(*now);
      std::swap(now, next);
    }
    return count_;
  }

 private:
  // Most pieces of up to eight bytes are tokens, and are looked up in the table first;
  // most longer ones are not (identifiers, words of the scripts beyond Latin), and are
  // looked up in the cache first, where a long token is kept as a count of one.
  static constexpr size_t kTableFirst = 8;

  struct Batch {
    size_t start = 0, cut = 0, left = 0;
    std::array<size_t, kBatch> ends;
    std::array<RankTable::Key, kBatch> keys;
    std::array<uint8_t, kBatch> rest;  // the pieces the third pass counts
  };

  // Cuts the batch that starts at `pos` and starts its first reads; returns its end.
  size_t cut(Batch& batch, size_t pos) {
    batch.start = pos;
    batch.cut = cut_pieces(text_, pos, batch.ends.data(), kBatch);
    for (size_t i = 0, start = pos; i < batch.cut; start = batch.ends[i++]) {
      const size_t size = batch.ends[i] - start;
      // Every piece the cache may hold gets a key: its hash picks the cache's set too.
      if (size > max_keyed_) continue;
      batch.keys[i] = start + 8 <= text_.size() ? RankTable::key_of_wide(bytes_ + start, size)
                                                : RankTable::key_of(bytes_ + start, size);
      if (size <= kTableFirst) {
        table_.prefetch(batch.keys[i]);
      } else if (size <= PieceCache::kMaxPiece) {
        cache_.prefetch(size, batch.keys[i].hash);
      }
    }
    return batch.ends[batch.cut - 1];
  }

  void second_pass(Batch& batch) {
    batch.left = 0;
    for (size_t i = 0, start = batch.start; i < batch.cut; start = batch.ends[i++]) {
      const size_t size = batch.ends[i] - start;
      if (size <= kTableFirst) {
        if (table_.contains(batch.keys[i])) {
          ++count_;
          continue;
        }
        cache_.prefetch(size, batch.keys[i].hash);
      }
      batch.rest[batch.left++] = uint8_t(i);
    }
  }

  void third_pass(const Batch& batch) {
    for (size_t k = 0; k < batch.left; ++k) {
      const size_t i = batch.rest[k], start = i ? batch.ends[i - 1] : batch.start, size = batch.ends[i] - start;
      const bool table_first = size <= kTableFirst;
      const auto is_token = [&] { return !table_first && size <= max_size_ && table_.contains(batch.keys[i]); };
      if (size <= PieceCache::kMaxPiece) {
        const uint8_t* piece = bytes_ + start;
        uint32_t known = cache_.find(piece, size, batch.keys[i].hash);
        if (known == 0) {
          known = is_token() ? 1 : uint32_t(merge_count(table_, text_.substr(start, size)));
          cache_.store(piece, size, batch.keys[i].hash, known);
        }
        count_ += known;
      } else {
        count_ += is_token() ? 1 : merge_count(table_, text_.substr(start, size));
      }
    }
  }

  const RankTable& table_;
  PieceCache& cache_;
  const std::string_view text_;
  const uint8_t* const bytes_;
  const size_t max_size_, max_keyed_;
  uint64_t count_ = 0;
};

}  // namespace

uint64_t count_tokens_with(const RankTable* encoder, std::string_view text) {
  if (!encoder) return byte_length_estimate(text);
  if (text.empty()) return 1;
  return std::max<uint64_t>(1, BatchCounter(*encoder, thread_piece_cache(), text).count());
}

}  // namespace tokens
}  // namespace varnel
