// The engine's own counting speed, with no interpreter around it:
//
//   tokens_native [-r ROUNDS] FILE...
//
// Each FILE holds one corpus as bench/tokens.py --dump writes it: texts one after the
// other, each a little-endian u64 byte length and then its bytes. Every round counts each
// corpus's texts in turn, the corpora alternating as the Python benchmark has them, so
// that each starts where the one before left the caches; a speed is the median of the
// rounds, shown with the lowest and highest.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "varnel/engine/tokens.hpp"

namespace {

struct Corpus {
  std::string name;
  std::string data;
  std::vector<std::string_view> texts;
  size_t bytes = 0;
  uint64_t tokens = 0;
  std::vector<double> speeds;  // MB/s, one a round
};

bool load(const char* path, Corpus& corpus) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  corpus.name = path;
  corpus.data.assign(std::istreambuf_iterator<char>(in), {});
  for (size_t pos = 0; pos < corpus.data.size();) {
    uint64_t size;
    if (corpus.data.size() - pos < 8) return false;
    std::memcpy(&size, corpus.data.data() + pos, 8);
    pos += 8;
    if (corpus.data.size() - pos < size) return false;
    corpus.texts.emplace_back(corpus.data.data() + pos, size);
    corpus.bytes += size;
    pos += size;
  }
  return !corpus.texts.empty();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 9;
  std::vector<Corpus> corpora;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-r") == 0 && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
      continue;
    }
    Corpus corpus;
    if (!load(argv[i], corpus)) {
      std::fprintf(stderr, "tokens_native: %s is not a corpus dump\n", argv[i]);
      return 2;
    }
    corpora.push_back(std::move(corpus));
  }
  if (corpora.empty()) {
    std::fprintf(stderr, "usage: tokens_native [-r ROUNDS] FILE...\n");
    return 2;
  }
  // One warm-up round, which also fixes each corpus's count: every round must find it.
  for (Corpus& corpus : corpora) {
    for (std::string_view text : corpus.texts) corpus.tokens += varnel::count_tokens(text);
  }
  for (int round = 0; round < rounds; ++round) {
    for (Corpus& corpus : corpora) {
      uint64_t tokens = 0;
      const auto start = std::chrono::steady_clock::now();
      for (std::string_view text : corpus.texts) tokens += varnel::count_tokens(text);
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      if (tokens != corpus.tokens) {
        std::fprintf(stderr, "tokens_native: %s counted %llu, then %llu\n", corpus.name.c_str(),
                     static_cast<unsigned long long>(corpus.tokens), static_cast<unsigned long long>(tokens));
        return 1;
      }
      corpus.speeds.push_back(corpus.bytes / took.count() / 1e6);
    }
  }
  std::printf("count_tokens in C++, %d rounds after one warm-up: MB/s, median (lowest..highest)\n", rounds);
  for (const Corpus& corpus : corpora) {
    const auto [low, high] = std::minmax_element(corpus.speeds.begin(), corpus.speeds.end());
    std::printf("  %-48s %7.2f MB %6zu texts %10llu tokens  %7.1f MB/s (%.1f..%.1f)\n", corpus.name.c_str(),
                corpus.bytes / 1e6, corpus.texts.size(), static_cast<unsigned long long>(corpus.tokens),
                median(corpus.speeds), *low, *high);
  }
  return 0;
}
