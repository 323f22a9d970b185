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
    auto built = RankTable::from_blob(embedded_cl100k_blob());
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

uint64_t count_tokens_with(const RankTable* encoder, std::string_view text) {
  if (!encoder) return byte_length_estimate(text);
  const RankTable& table = *encoder;
  PieceCache& cache = thread_piece_cache();
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  // Pieces go in batches, read in three passes, so that the reads of a batch are in
  // flight together where one piece at a time would wait for each in turn: the first
  // starts every piece's first read, the second ends the short pieces that are tokens
  // and starts the cache read of those that are not, the third ends the rest.
  constexpr size_t kBatch = 32;
  // Most pieces of up to eight bytes are tokens, and are looked up in the table first;
  // most longer ones are not (identifiers, words of the scripts beyond Latin), and are
  // looked up in the cache first, where a long token is kept as a count of one.
  constexpr size_t kTableFirst = 8;
  std::array<size_t, kBatch> ends;
  std::array<RankTable::Key, kBatch> keys;
  std::array<uint8_t, kBatch> rest;  // the pieces the third pass counts
  // Every piece the cache may hold gets a key: its hash picks the cache's set too.
  const size_t max_size = table.max_token_size(), max_keyed = std::max(max_size, PieceCache::kMaxPiece);
  uint64_t count = 0;
  for (size_t pos = 0; pos < text.size();) {
    const size_t cut = cut_pieces(text, pos, ends.data(), kBatch);
    for (size_t i = 0, start = pos; i < cut; start = ends[i++]) {
      const size_t size = ends[i] - start;
      if (size > max_keyed) continue;
      keys[i] = start + 8 <= text.size() ? RankTable::key_of_wide(bytes + start, size)
                                         : RankTable::key_of(bytes + start, size);
      if (size <= kTableFirst) {
        table.prefetch(keys[i]);
      } else if (size <= PieceCache::kMaxPiece) {
        cache.prefetch(size, keys[i].hash);
      }
    }
    size_t left = 0;
    for (size_t i = 0, start = pos; i < cut; start = ends[i++]) {
      const size_t size = ends[i] - start;
      if (size <= kTableFirst) {
        if (table.contains(keys[i])) {
          ++count;
          continue;
        }
        cache.prefetch(size, keys[i].hash);
      }
      rest[left++] = uint8_t(i);
    }
    for (size_t k = 0; k < left; ++k) {
      const size_t i = rest[k], start = i ? ends[i - 1] : pos, size = ends[i] - start;
      const bool table_first = size <= kTableFirst;
      const auto is_token = [&] { return !table_first && size <= max_size && table.contains(keys[i]); };
      if (size <= PieceCache::kMaxPiece) {
        const uint8_t* piece = bytes + start;
        uint32_t known = cache.find(piece, size, keys[i].hash);
        if (known == 0) {
          known = is_token() ? 1 : uint32_t(merge_count(table, text.substr(start, size)));
          cache.store(piece, size, keys[i].hash, known);
        }
        count += known;
      } else {
        count += is_token() ? 1 : merge_count(table, text.substr(start, size));
      }
    }
    pos = ends[cut - 1];
  }
  return std::max<uint64_t>(1, count);
}

}  // namespace tokens
}  // namespace varnel
