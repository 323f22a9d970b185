#include "tokens/pretokenize.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "tokens/char_class.hpp"

namespace varnel::tokens {
namespace {

// The character kinds the pattern tells apart; CR and LF are spaces with a role of their own.
enum Kind : uint8_t { kOther, kLetter, kNumber, kSpace, kNewline };
static_assert(kLetter == uint8_t(CharClass::Letter) && kNumber == uint8_t(CharClass::Number) &&
              kSpace == uint8_t(CharClass::Space));

constexpr std::array<Kind, 128> kAsciiKinds = [] {
  std::array<Kind, 128> kinds{};
  for (int c = 0; c < 128; ++c) {
    kinds[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ? kLetter
               : c >= '0' && c <= '9'                           ? kNumber
               : c == '\r' || c == '\n'                         ? kNewline
               : c == ' ' || (c >= '\t' && c <= '\f')           ? kSpace
                                                                : kOther;
  }
  return kinds;
}();

// The kinds of the characters written in two or three bytes, a byte each: kWideLetter, or
// kWideStop for numbers, white space and surrogates, which windows leave to the cutting
// one piece at a time. Characters below U+0800 have no three-byte form; bytes read as one
// come out as no letter.
constexpr uint8_t kWideLetter = 1, kWideStop = 2;
constexpr std::array<uint8_t, 0x10000> kWideKinds = [] {
  std::array<uint8_t, 0x10000> kinds{};
  for (char32_t cp = 0x80; cp < 0x10000; ++cp) {
    const CharClass c = char_class(cp);
    kinds[cp] = c == CharClass::Letter                                    ? kWideLetter
                : c != CharClass::Other || (cp >= 0xD800 && cp <= 0xDFFF) ? kWideStop
                                                                          : 0;
  }
  return kinds;
}();

struct Char {
  Kind kind = kOther;
  uint32_t size = 0;  // bytes
};

bool continuation(uint8_t b) { return (b & 0xC0) == 0x80; }

Kind kind_of(char32_t cp) { return static_cast<Kind>(char_class(cp)); }

// The character at `i` (i < n). Ill-formed sequences (overlong forms, surrogates, values
// past U+10FFFF, truncation) yield a one-byte Other character.
[[gnu::always_inline]] inline Char decode(const uint8_t* p, size_t i, size_t n) {
  const uint8_t b = p[i];
  if (b < 0x80) return {kAsciiKinds[b], 1};
  const size_t left = n - i;
  if (b >= 0xC2 && b <= 0xDF) {
    if (left >= 2 && continuation(p[i + 1])) return {kind_of(char32_t(b & 0x1F) << 6 | (p[i + 1] & 0x3F)), 2};
  } else if (b >= 0xE0 && b <= 0xEF) {
    if (left >= 3 && continuation(p[i + 1]) && continuation(p[i + 2]) && (b != 0xE0 || p[i + 1] >= 0xA0) &&
        (b != 0xED || p[i + 1] < 0xA0)) {
      return {kind_of(char32_t(b & 0x0F) << 12 | char32_t(p[i + 1] & 0x3F) << 6 | (p[i + 2] & 0x3F)), 3};
    }
  } else if (b >= 0xF0 && b <= 0xF4) {
    if (left >= 4 && continuation(p[i + 1]) && continuation(p[i + 2]) && continuation(p[i + 3]) &&
        (b != 0xF0 || p[i + 1] >= 0x90) && (b != 0xF4 || p[i + 1] < 0x90)) {
      return {kind_of(char32_t(b & 0x07) << 18 | char32_t(p[i + 1] & 0x3F) << 12 | char32_t(p[i + 2] & 0x3F) << 6 |
                      (p[i + 3] & 0x3F)),
              4};
    }
  }
  return {kOther, 1};
}

// The end of the run of `kind` characters that starts at `i`.
[[gnu::always_inline]] inline size_t run_end(const uint8_t* p, size_t i, size_t n, Kind kind) {
  while (i < n) {
    if (p[i] < 0x80) {  // most text is ASCII: skip the decoder
      if (kAsciiKinds[p[i]] != kind) break;
      ++i;
      continue;
    }
    const Char c = decode(p, i, n);
    if (c.kind != kind) break;
    i += c.size;
  }
  return i;
}

// The end of the run of ASCII letters that starts at `i`, eight bytes at a time: a byte is
// one when it has no high bit and, with the case bit set, lies in 'a'..'z'. Clearing the
// high bits first keeps the byte sums from carrying into their neighbours.
[[gnu::always_inline]] inline size_t ascii_letters_end(const uint8_t* p, size_t i, size_t n) {
  constexpr uint64_t kOnes = 0x0101010101010101, kHigh = 0x80 * kOnes;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    const uint64_t folded = (w & ~kHigh) | 0x20 * kOnes;
    const uint64_t letters = (folded + (0x80 - 'a') * kOnes) & ~(folded + (0x80 - 'z' - 1) * kOnes) & ~w & kHigh;
    if (letters != kHigh) return i + (std::countr_zero(~letters & kHigh) >> 3);
  }
  while (i < n && p[i] < 0x80 && kAsciiKinds[p[i]] == kLetter) ++i;
  return i;
}

bool wide_letter(char32_t cp) { return kWideKinds[cp] == kWideLetter; }

// The end of the run of letters beyond ASCII that starts at `i` (p[i] >= 0x80). Letters
// in two or three bytes are told by one table read, with no decoding of their kind.
[[gnu::always_inline]] inline size_t wide_letters_end(const uint8_t* p, size_t i, size_t n) {
  while (i < n) {
    const uint8_t b = p[i];
    if (b < 0xC2) return i;  // ASCII, or no character's first byte
    if (b < 0xE0) {
      if (n - i < 2 || !continuation(p[i + 1]) || !wide_letter(char32_t(b & 0x1F) << 6 | (p[i + 1] & 0x3F))) {
        return i;
      }
      i += 2;
    } else if (b < 0xF0) {
      // An overlong form gives a value below U+0800, a surrogate one in U+D800..U+DFFF: no
      // letter has either.
      if (n - i < 3 || !continuation(p[i + 1]) || !continuation(p[i + 2]) ||
          !wide_letter(char32_t(b & 0x0F) << 12 | char32_t(p[i + 1] & 0x3F) << 6 | (p[i + 2] & 0x3F))) {
        return i;
      }
      i += 3;
    } else {
      const Char c = decode(p, i, n);
      if (c.kind != kLetter) return i;
      i += c.size;
    }
  }
  return i;
}

// The end of the run of letters that starts at `i`.
[[gnu::always_inline]] inline size_t letters_end(const uint8_t* p, size_t i, size_t n) {
  // Letters beyond ASCII tend to come in runs of their own.
  for (;;) {
    if (i < n && p[i] < 0x80) {
      i = ascii_letters_end(p, i, n);
      if (i == n || p[i] < 0x80) return i;
    }
    const size_t end = wide_letters_end(p, i, n);
    if (end == i || end == n || p[end] >= 0x80 || kAsciiKinds[p[end]] != kLetter) return end;
    i = end;
  }
}

inline size_t newlines_end(const uint8_t* p, size_t i, size_t n) {
  while (i < n && (p[i] == '\r' || p[i] == '\n')) ++i;
  return i;
}

bool ascii_is(uint8_t b, char lower) { return (b | 0x20) == lower; }  // b is that letter in either case

// The end of a contraction whose letters start at `i`, right after an apostrophe; 0 if none.
// Matching ignores case as Unicode simple case folding does, which also maps
// U+017F LATIN SMALL LETTER LONG S to s.
size_t contraction_end(const uint8_t* p, size_t i, size_t n) {
  const uint8_t a = p[i];
  if (ascii_is(a, 's') || ascii_is(a, 't') || ascii_is(a, 'm') || ascii_is(a, 'd')) return i + 1;
  if (i + 1 >= n) return 0;
  const uint8_t b = p[i + 1];
  if (a == 0xC5 && b == 0xBF) return i + 2;
  if ((ascii_is(a, 'r') || ascii_is(a, 'v')) && ascii_is(b, 'e')) return i + 2;
  if (ascii_is(a, 'l') && ascii_is(b, 'l')) return i + 2;
  return 0;
}

// The end of the piece that starts at `pos`; see piece_end.
[[gnu::always_inline]] inline size_t next_piece_end(std::string_view text, size_t pos) {
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  const Char first = decode(p, pos, n);
  const size_t next = pos + first.size;

  // 's 't 're 've 'm 'll 'd
  if (p[pos] == '\'' && next < n) {
    if (const size_t end = contraction_end(p, next, n)) return end;
  }
  // [^\r\n\p{L}\p{N}]?\p{L}+
  if (first.kind == kLetter) return letters_end(p, next, n);
  if ((first.kind == kOther || first.kind == kSpace) && next < n) {
    const Char second = decode(p, next, n);
    if (second.kind == kLetter) return letters_end(p, next + second.size, n);
  }
  // \p{N}{1,3}
  if (first.kind == kNumber) {
    size_t end = next;
    for (int more = 0; more < 2 && end < n; ++more) {
      const Char c = decode(p, end, n);
      if (c.kind != kNumber) break;
      end += c.size;
    }
    return end;
  }
  //  ?[^\s\p{L}\p{N}]+[\r\n]*
  if (first.kind == kOther) return newlines_end(p, run_end(p, next, n, kOther), n);
  if (p[pos] == ' ' && next < n) {
    const Char second = decode(p, next, n);
    if (second.kind == kOther) return newlines_end(p, run_end(p, next + second.size, n, kOther), n);
  }

  // The rest start with white space: scan its run once for the three remaining forms.
  size_t end = pos, last_start = pos, after_newline = 0;
  while (end < n) {
    const Char c = decode(p, end, n);
    if (c.kind != kSpace && c.kind != kNewline) break;
    if (c.kind == kNewline) after_newline = end + 1;
    last_start = end;
    end += c.size;
  }
  if (after_newline) return after_newline;  // \s*[\r\n]+
  if (end < n && last_start > pos)
    return last_start;  // \s+(?!\S): leave the last space to the
                        // piece that follows
  return end;           // \s+(?!\S) at the end, or \s+
}

// Cutting text a window at a time. Up to 64 bytes from a piece's start are classified
// into bit masks (bit k: the byte at pos + k), and the pieces' starts are told from the
// masks all at once, with no branch per byte or per piece. A window holds ASCII and the
// letters and others written in two or three bytes, whose every byte carries its
// character's kind; for those the pattern above comes down to these rules, each looking
// back at most two characters:
//  - a letter starts a piece unless the character before it is a letter, space or tab, or
//    an "other" (neither letter, number nor white space) that starts a piece: those take
//    the letters after them;
//  - an other starts a piece unless the character before it is an other or a space (a
//    space takes the others after it);
//  - runs of digits are cut in threes from their first digit;
//  - a contraction ('s 't 're 've 'm 'll 'd, either case) after an apostrophe that starts
//    a piece ends that piece, so that a letter may start one after it;
//  - in a run of white space, pieces start at the run's first character, unless that is a
//    line break right after an other (the others' piece takes the line breaks after it;
//    then the first character after those starts one), after the run's last line break,
//    and at its last character when that is a space or tab and the text goes on (it then
//    starts the piece of what follows, or one of its own).
// Starts whose rules look past the window's last byte (in a run of white space there) are
// not taken; the next window begins at the last start taken.
struct Window {
  // Bytes: ASCII letters, digits, ' ', \t \v \f, \r \n, apostrophes; 0x80-0xFF, and of
  // those 0x80-0xBF.
  uint64_t letter = 0, digit = 0, space = 0, tab = 0, newline = 0, quote = 0, high = 0, continuation = 0;
};

// Of the same bytes: leads of two-byte forms (0xC2-0xDF) and of three-byte ones
// (0xE0-0xEF), 0xE0, and 0x80-0x9F.
struct WideBytes {
  uint64_t lead2 = 0, lead3 = 0, e0 = 0, low = 0;
};

[[gnu::always_inline]] inline uint64_t mask_below(size_t k) { return k >= 64 ? ~uint64_t(0) : (uint64_t(1) << k) - 1; }

#if defined(__SSE2__) && !defined(VARNEL_TOKENS_PORTABLE)
[[gnu::always_inline]] inline uint64_t bits_of(__m128i a, __m128i b, __m128i c, __m128i d) {
  return uint64_t(uint16_t(_mm_movemask_epi8(a))) | uint64_t(uint16_t(_mm_movemask_epi8(b))) << 16 |
         uint64_t(uint16_t(_mm_movemask_epi8(c))) << 32 | uint64_t(uint16_t(_mm_movemask_epi8(d))) << 48;
}

// Classifies the 64 bytes at `p`.
[[gnu::always_inline]] inline Window classify(const uint8_t* p) {
  __m128i v[4];
  for (int k = 0; k < 4; ++k) v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
  const auto mask = [&](auto test) { return bits_of(test(v[0]), test(v[1]), test(v[2]), test(v[3])); };
  const __m128i case_bit = _mm_set1_epi8(0x20);
  Window w;
  w.high = mask([](__m128i x) { return x; });
  w.continuation = mask([](__m128i x) { return _mm_cmplt_epi8(x, _mm_set1_epi8(char(0xC0))); });
  // A byte b lies in [lo, lo + count) when b + (0x80 - lo), read as signed, is below
  // -128 + count.
  w.letter = mask([&](__m128i x) {
    return _mm_cmplt_epi8(_mm_add_epi8(_mm_or_si128(x, case_bit), _mm_set1_epi8(char(0x80 - 'a'))),
                          _mm_set1_epi8(char(-128 + 26)));
  });
  w.digit = mask([](__m128i x) {
    return _mm_cmplt_epi8(_mm_add_epi8(x, _mm_set1_epi8(char(0x80 - '0'))), _mm_set1_epi8(char(-128 + 10)));
  });
  w.space = mask([](__m128i x) { return _mm_cmpeq_epi8(x, _mm_set1_epi8(' ')); });
  w.newline = mask([](__m128i x) {
    return _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\r')));
  });
  w.tab = mask([](__m128i x) {  // \t \v \f: 9..12 less the line feed
            return _mm_cmplt_epi8(_mm_add_epi8(x, _mm_set1_epi8(char(0x80 - '\t'))), _mm_set1_epi8(char(-128 + 4)));
          }) &
          ~w.newline;
  w.quote = mask([](__m128i x) { return _mm_cmpeq_epi8(x, _mm_set1_epi8('\'')); });
  return w;
}
// Bit k set where p[k] == value, of 64 bytes.
[[gnu::always_inline]] inline uint64_t equal_bits(const uint8_t* p, uint8_t value) {
  const __m128i want = _mm_set1_epi8(char(value));
  const auto at = [&](int k) {
    return _mm_cmpeq_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(p + 16 * k)), want);
  };
  return bits_of(at(0), at(1), at(2), at(3));
}

// For each of the 64 bytes at `p` (66 readable), the code point of the two-byte form it
// would start if below 0xE0, else of the three-byte one: the lead's low bits, then six of
// each continuation byte's.
[[gnu::always_inline]] inline void code_points(const uint8_t* p, uint16_t* points) {
  const __m128i zero = _mm_setzero_si128(), low6 = _mm_set1_epi16(0x3F);
  for (int k = 0; k < 64; k += 16) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k + 1));
    const __m128i third = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k + 2));
    for (int half = 0; half < 2; ++half) {
      const auto widen = [&](__m128i v) { return half ? _mm_unpackhi_epi8(v, zero) : _mm_unpacklo_epi8(v, zero); };
      const __m128i lead = widen(first), b = _mm_and_si128(widen(second), low6), c = _mm_and_si128(widen(third), low6);
      const __m128i two = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(lead, _mm_set1_epi16(0x1F)), 6), b);
      const __m128i three = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(lead, 12), _mm_slli_epi16(b, 6)), c);
      const __m128i long_form = _mm_cmpgt_epi16(lead, _mm_set1_epi16(0xDF));
      _mm_store_si128(reinterpret_cast<__m128i*>(points + k + 8 * half),
                      _mm_or_si128(_mm_and_si128(long_form, three), _mm_andnot_si128(long_form, two)));
    }
  }
}

// The lead bytes of the 64 bytes at `p`, and what tells a three-byte form ill-formed.
[[gnu::always_inline]] inline WideBytes classify_wide(const uint8_t* p) {
  __m128i v[4];
  for (int k = 0; k < 4; ++k) v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
  const auto mask = [&](auto test) { return bits_of(test(v[0]), test(v[1]), test(v[2]), test(v[3])); };
  WideBytes w;
  w.lead2 = mask([](__m128i x) {
    return _mm_cmplt_epi8(_mm_add_epi8(x, _mm_set1_epi8(char(0x80 - 0xC2))), _mm_set1_epi8(char(-128 + 30)));
  });
  w.lead3 = mask([](__m128i x) {
    return _mm_cmplt_epi8(_mm_add_epi8(x, _mm_set1_epi8(char(0x80 - 0xE0))), _mm_set1_epi8(char(-128 + 16)));
  });
  w.e0 = mask([](__m128i x) { return _mm_cmpeq_epi8(x, _mm_set1_epi8(char(0xE0))); });
  w.low = mask([](__m128i x) { return _mm_cmplt_epi8(x, _mm_set1_epi8(char(0xA0))); });
  return w;
}
#else
// Bit k set where test(p[k]), of 64 bytes.
template <class Test>
[[gnu::always_inline]] inline uint64_t bits_where(const uint8_t* p, Test test) {
  uint64_t bits = 0;
  for (size_t k = 0; k < 64; ++k) bits |= uint64_t(test(p[k])) << k;
  return bits;
}

[[gnu::always_inline]] inline Window classify(const uint8_t* p) {
  Window w;
  w.high = bits_where(p, [](uint8_t b) { return b >= 0x80; });
  w.continuation = bits_where(p, [](uint8_t b) { return b >= 0x80 && b < 0xC0; });
  const auto ascii = [&](Kind kind) {
    return bits_where(p, [&](uint8_t b) { return b < 0x80 && kAsciiKinds[b] == kind; });
  };
  w.letter = ascii(kLetter);
  w.digit = ascii(kNumber);
  w.newline = ascii(kNewline);
  w.space = bits_where(p, [](uint8_t b) { return b == ' '; });
  w.tab = ascii(kSpace) & ~w.space;
  w.quote = bits_where(p, [](uint8_t b) { return b == '\''; });
  return w;
}

[[gnu::always_inline]] inline uint64_t equal_bits(const uint8_t* p, uint8_t value) {
  return bits_where(p, [&](uint8_t b) { return b == value; });
}

[[gnu::always_inline]] inline void code_points(const uint8_t* p, uint16_t* points) {
  for (size_t k = 0; k < 64; ++k) {
    const uint32_t lead = p[k], b = p[k + 1] & 0x3F, c = p[k + 2] & 0x3F;
    points[k] = uint16_t(lead > 0xDF ? lead << 12 | b << 6 | c : (lead & 0x1F) << 6 | b);
  }
}

[[gnu::always_inline]] inline WideBytes classify_wide(const uint8_t* p) {
  WideBytes w;
  w.lead2 = bits_where(p, [](uint8_t b) { return b >= 0xC2 && b <= 0xDF; });
  w.lead3 = bits_where(p, [](uint8_t b) { return b >= 0xE0 && b <= 0xEF; });
  w.e0 = bits_where(p, [](uint8_t b) { return b == 0xE0; });
  w.low = bits_where(p, [](uint8_t b) { return b >= 0x80 && b <= 0x9F; });
  return w;
}
#endif

// Characters in two or three bytes that are letters or others are taken into a window,
// all their bytes marked with their kind; the window ends before any other character
// beyond ASCII that a lead byte starts (in four bytes, a number or white space, ill-formed,
// or cut by the window's end). A continuation byte that no lead takes is an other of its
// own. The forms are checked for the whole window at once, and each character's kind is
// read with no branch: in most text beyond Latin script such characters come one after
// the other, of kinds and lengths that mix. Out of line, so that ASCII windows stay short.
struct WideChars {
  uint64_t letter = 0;        // the bytes of the letters
  uint64_t continuation = 0;  // the continuation bytes of the characters taken
  size_t size = 0;            // where the window ends
};

[[gnu::noinline]] WideChars wide_chars(const uint8_t* at, const Window& w, uint64_t high, size_t available) {
  const WideBytes b = classify_wide(at);
  const uint64_t next = w.continuation >> 1, after_next = w.continuation >> 2;
  const uint64_t two = b.lead2 & next;
  // Not overlong (0xE0 before 0x80-0x9F); surrogates are stops by their kind.
  const uint64_t three = b.lead3 & next & after_next & ~(b.e0 & b.low >> 1);
  alignas(16) uint16_t points[64];     // the code point a character starting at each byte would have
  alignas(16) uint8_t kinds[64] = {};  // each character's kind at its lead byte
  code_points(at, points);
  for (uint64_t leads = two | three; leads; leads &= leads - 1) {
    const size_t k = std::countr_zero(leads);
    kinds[k] = kWideKinds[points[k]];
  }
  const uint64_t letters = equal_bits(kinds, kWideLetter);
  const uint64_t stops = (high & ~w.continuation & ~two & ~three) | equal_bits(kinds, kWideStop);
  return {letters | letters << 1 | (letters & three) << 2, two << 1 | three << 1 | three << 2,
          std::min<size_t>(available, std::countr_zero(stops))};
}

// The pieces that end in (pos, pos + 64), those that the window at `pos` tells for
// certain: bit k for a piece that ends at pos + k; `pos` starts a piece.
[[gnu::always_inline]] inline uint64_t window_ends(const uint8_t* p, size_t pos, size_t n) {
  // Two bytes past the window are read with its last character.
  uint8_t padded[64 + 2];
  const uint8_t* at = p + pos;
  if (n - pos < sizeof padded) {
    std::memset(padded, 0, sizeof padded);
    std::memcpy(padded, at, std::min(n - pos, sizeof padded));
    at = padded;
  }
  const Window w = classify(at);
  const size_t available = std::min<size_t>(n - pos, 64);
  size_t size = available;
  uint64_t letter = w.letter, wide = 0;
  if (const uint64_t high = w.high & mask_below(available)) {
    const WideChars chars = wide_chars(at, w, high, available);
    letter |= chars.letter;
    wide = chars.continuation;
    size = chars.size;
  }
  if (size == 0) return 0;
  // The text ends within the window: every start is certain, and the last piece ends there.
  const bool at_end = size == n - pos && size < 64;
  const uint64_t valid = mask_below(size);
  const uint64_t L = letter & valid, N = w.digit & valid, S = w.space & valid, T = w.tab & valid, R = w.newline & valid;
  const uint64_t W = S | T | R, O = valid & ~(L | N | W);
  const uint64_t continuation = wide & valid;

  const uint64_t other_starts = O & ~(O << 1) & ~(S << 1);
  // The bytes of the others that start pieces: a letter after one's last byte joins it.
  const uint64_t other_starters =
      other_starts | (other_starts << 1 & continuation) | (other_starts << 2 & continuation & continuation << 1);
  uint64_t starts = 1 | other_starts | (L & ~(L << 1) & ~((S | T) << 1) & ~(other_starters << 1));
  // Digits in threes from the first of a run.
  for (uint64_t group = N & ~(N << 1); group; group = (group << 3) & N & (N << 1) & (N << 2)) starts |= group;
  // Line breaks right after an other belong to the others' piece; the carry of the sum
  // runs through exactly those runs of line breaks.
  const uint64_t absorbed_first = R & (O << 1), absorbed = R & ~(R + absorbed_first);
  starts |= (W & ~(W << 1) & ~absorbed_first) | (absorbed << 1 & ~absorbed & valid);
  starts |= W & ~R & ~(W >> 1) & ~(at_end ? uint64_t(1) << (size - 1) : 0);
  // After the last line break of a run: a space or tab right after a line break starts a
  // piece when its stretch of spaces and tabs ends the run.
  const uint64_t Z = S | T;
  for (uint64_t after = (R << 1) & Z; after; after &= after - 1) {
    const size_t k = std::countr_zero(after), end = k + std::countr_zero(~(Z >> k));
    if (end < size ? !(R >> end & 1) : at_end) starts |= uint64_t(1) << k;
  }
  // The last position whose start is certain.
  size_t last = size - 1;
  if (!at_end && (W >> (size - 1) & 1)) {  // a run of white space reaches the window's end
    const uint64_t before = ~W & valid;
    last = before ? 64 - std::countl_zero(before) : 0;
  }
  // A contraction ends its piece where a letter may follow. One that the window cuts short
  // starts nothing inside it: its apostrophe, the last start taken, begins the next window.
  for (uint64_t quotes = w.quote & other_starts; quotes; quotes &= quotes - 1) {
    const size_t k = std::countr_zero(quotes);
    if (k + 1 >= size) break;
    const uint8_t a = at[k + 1] | 0x20, b = k + 2 < size ? at[k + 2] | 0x20 : 0;
    const bool long_s = at[k + 1] == 0xC5 && at[k + 2] == 0xBF;  // U+017F LATIN SMALL LETTER LONG S folds to s
    const size_t end = a == 's' || a == 't' || a == 'm' || a == 'd'                               ? k + 2
                       : ((a == 'r' || a == 'v') && b == 'e') || (a == 'l' && b == 'l') || long_s ? k + 3
                                                                                                  : 0;
    if (end != 0 && end < size) starts |= (uint64_t(1) << end) & L;
  }
  if (at_end) return (starts & ~uint64_t(1)) | uint64_t(1) << size;
  return starts & mask_below(last + 1) & ~uint64_t(1);
}

}  // namespace

size_t piece_end(std::string_view text, size_t pos) { return next_piece_end(text, pos); }

size_t cut_pieces(std::string_view text, size_t pos, size_t* ends, size_t max) {
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  size_t cut = 0;
  do {
    if (uint64_t window = window_ends(p, pos, n)) {
      const size_t from = pos;
      for (; window && cut < max; window &= window - 1) ends[cut++] = pos = from + std::countr_zero(window);
      continue;
    }
    pos = next_piece_end(text, pos);
    ends[cut++] = pos;
  } while (cut < max && pos < n);
  return cut;
}

}  // namespace varnel::tokens
