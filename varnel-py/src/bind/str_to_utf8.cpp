#include <cstdint>

#include "bind/ref.hpp"
#include "bind/text_conversion.hpp"

#if defined(__SSE2__) && !defined(PYPY_VERSION)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && !defined(PYPY_VERSION) && (defined(__x86_64__) || defined(__i386__))
#include <tmmintrin.h>
#define VARNEL_SSSE3 1
#endif

namespace varnel::bind {
namespace {

bool encode(PyObject* str, const char* errors, std::string& out) {
  Ref bytes = Ref::steal(PyUnicode_AsEncodedString(str, "utf-8", errors));
  if (!bytes) return false;
  out.assign(PyBytes_AS_STRING(bytes.get()), static_cast<size_t>(PyBytes_GET_SIZE(bytes.get())));
  return true;
}

#ifdef VARNEL_SSSE3
// Characters below U+10000 eight at a time, where the processor can shuffle bytes: each
// character's bytes are made in a 32-bit lane (ASCII byte or last continuation byte, the
// lead of two bytes, the lead of three, the middle continuation byte), and one shuffle
// per four characters picks each one's bytes in order by the byte counts of the four.
struct Shuffles {
  alignas(16) uint8_t picks[256][16];
  uint8_t sizes[256];
};

// The key of four characters is their counts of bytes less one, two bits each, the first
// character's lowest; 3 never occurs.
constexpr Shuffles kShuffles = [] {
  Shuffles table{};
  for (unsigned key = 0; key < 256; ++key) {
    unsigned size = 0;
    for (unsigned i = 0; i < 4; ++i) {
      const unsigned extra = key >> (2 * i) & 3;
      const uint8_t lane = uint8_t(4 * i);
      if (extra == 1) table.picks[key][size++] = lane + 1;
      if (extra >= 2) {
        table.picks[key][size++] = lane + 2;
        table.picks[key][size++] = lane + 3;
      }
      table.picks[key][size++] = lane;  // the ASCII byte, or the last continuation byte
    }
    for (unsigned k = size; k < 16; ++k) table.picks[key][k] = 0x80;  // a zero byte
    table.sizes[key] = uint8_t(size);
  }
  return table;
}();

const bool kHasSsse3 = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));

// Writes the eight characters of `units` (16-bit lanes) at `o`, in two stores of 16 bytes
// that may reach 16 bytes past the end of their text; returns that end, or nullptr, having
// written nothing, where one of the eight is a surrogate.
[[gnu::target("ssse3")]] unsigned char* put8_ssse3(__m128i units, unsigned char* o) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i surrogates =
      _mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(int16_t(0xF800))), _mm_set1_epi16(int16_t(0xD800)));
  if (_mm_movemask_epi8(surrogates) != 0) return nullptr;
  const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(int16_t(0xFF80))), zero);
  const __m128i below_800 = _mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(int16_t(0xF800))), zero);
  // Two bits a character: one for each byte past the first.
  const unsigned keys =
      (~unsigned(_mm_movemask_epi8(ascii)) & 0x5555) + (~unsigned(_mm_movemask_epi8(below_800)) & 0x5555);
  for (int half = 0; half < 2; ++half) {
    const __m128i w = half == 0 ? _mm_unpacklo_epi16(units, zero) : _mm_unpackhi_epi16(units, zero);
    const __m128i is_ascii = half == 0 ? _mm_unpacklo_epi16(ascii, ascii) : _mm_unpackhi_epi16(ascii, ascii);
    const __m128i low6 = _mm_or_si128(_mm_and_si128(w, _mm_set1_epi32(0x3F)), _mm_set1_epi32(0x80));
    const __m128i mid6 = _mm_and_si128(_mm_srli_epi32(w, 6), _mm_set1_epi32(0x3F));
    const __m128i last = _mm_or_si128(_mm_and_si128(is_ascii, w), _mm_andnot_si128(is_ascii, low6));
    const __m128i lead2 = _mm_slli_epi32(_mm_or_si128(mid6, _mm_set1_epi32(0xC0)), 8);
    const __m128i lead3 = _mm_slli_epi32(_mm_or_si128(_mm_srli_epi32(w, 12), _mm_set1_epi32(0xE0)), 16);
    const __m128i middle = _mm_slli_epi32(_mm_or_si128(mid6, _mm_set1_epi32(0x80)), 24);
    const __m128i lanes = _mm_or_si128(_mm_or_si128(last, lead2), _mm_or_si128(lead3, middle));
    const unsigned key = keys >> (8 * half) & 0xFF;
    const __m128i picks = _mm_load_si128(reinterpret_cast<const __m128i*>(kShuffles.picks[key]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(lanes, picks));
    o += kShuffles.sizes[key];
  }
  return o;
}
#endif

#ifndef PYPY_VERSION
// The UTF-8 form of `length` code units of `Unit` (CPython's three ways of holding a
// str: Latin-1, UCS-2, UCS-4), surrogates read by the one rule. Runs of ASCII, the bulk of any
// prompt, go sixteen units at a time; a block of sixteen that is not all ASCII goes
// eight at a time through put8_ssse3 where it can (Latin-1 and UCS-2, no surrogate
// among the eight), else a unit at a time, rather than being tried again from each of
// its units.
template <class Unit>
std::string utf8_of_units(const Unit* units, size_t length) {
  std::string out;
  // The longest form of every unit, and room for the widest store past the last.
  out.resize_and_overwrite(
      length * (sizeof(Unit) == 1   ? 2
                : sizeof(Unit) == 2 ? 3
                                    : 4) +
          16,
      [&](char* data, size_t) {
        auto* o = reinterpret_cast<unsigned char*>(data);
        size_t i = 0;
        while (i < length) {
          size_t stop = length;  // where the next block of sixteen is tried as ASCII
#ifdef __SSE2__
          if (length - i >= 16) {
            const auto* at = reinterpret_cast<const __m128i*>(units + i);
            __m128i bytes;
            bool ascii;
            if constexpr (sizeof(Unit) == 1) {
              bytes = _mm_loadu_si128(at);
              ascii = _mm_movemask_epi8(bytes) == 0;
            } else if constexpr (sizeof(Unit) == 2) {
              const __m128i a = _mm_loadu_si128(at), b = _mm_loadu_si128(at + 1);
              const __m128i high = _mm_and_si128(_mm_or_si128(a, b), _mm_set1_epi16(int16_t(0xFF80)));
              ascii = _mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) == 0xFFFF;
              bytes = _mm_packus_epi16(a, b);
            } else {
              const __m128i a = _mm_loadu_si128(at), b = _mm_loadu_si128(at + 1), c = _mm_loadu_si128(at + 2),
                            d = _mm_loadu_si128(at + 3);
              const __m128i any = _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d));
              ascii = _mm_movemask_epi8(_mm_cmpgt_epi32(any, _mm_set1_epi32(0x7F))) == 0;
              bytes = _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
            }
            if (ascii) {
              _mm_storeu_si128(reinterpret_cast<__m128i*>(o), bytes);
              i += 16;
              o += 16;
              continue;
            }
            stop = i + 16;  // text beyond ASCII tends to go on: this block goes a unit at a time
#ifdef VARNEL_SSSE3
            if constexpr (sizeof(Unit) <= 2) {
              // ... or eight at a time, each eight without a surrogate.
              while (kHasSsse3 && i < stop) {
                const auto* group = reinterpret_cast<const __m128i*>(units + i);
                const __m128i wide = sizeof(Unit) == 2 ? _mm_loadu_si128(group)
                                                       : _mm_unpacklo_epi8(_mm_loadl_epi64(group), _mm_setzero_si128());
                unsigned char* end = put8_ssse3(wide, o);
                if (!end) break;
                o = end;
                i += 8;
              }
            }
#endif
          }
#endif
          while (i < stop) {
            uint32_t c = units[i++];
            if (c < 0x80) {
              *o++ = static_cast<unsigned char>(c);
              continue;
            }
            if (c < 0x800) {
              *o++ = static_cast<unsigned char>(0xC0 | c >> 6);
              *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
              continue;
            }
            if (is_surrogate(c)) {
              bool took_next = false;
              c = resolve_surrogate(c, i < length ? units[i] : 0, took_next);
              i += took_next;
            }
            if (c < 0x10000) {
              *o++ = static_cast<unsigned char>(0xE0 | c >> 12);
            } else {
              *o++ = static_cast<unsigned char>(0xF0 | c >> 18);
              *o++ = static_cast<unsigned char>(0x80 | (c >> 12 & 0x3F));
            }
            *o++ = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
            *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
          }
        }
        return static_cast<size_t>(reinterpret_cast<char*>(o) - data);
      });
  return out;
}
#endif

}  // namespace

Utf8Text Utf8Text::borrowed(std::string_view bytes) {
  Utf8Text text;
  text.borrowed_ = bytes.data();
  text.size_ = bytes.size();
  return text;
}

Utf8Text Utf8Text::owned(std::string bytes) {
  Utf8Text text;
  text.owned_ = std::move(bytes);
  return text;
}

bool utf8_of_str(PyObject* str, std::string& out) {
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(str, &size);
  if (!data) return false;
  out.assign(data, static_cast<size_t>(size));
  return true;
}

bool fsencoded(PyObject* str, std::string& out) {
  // Only a str holding surrogates needs the interpreter's encoder.
  if (utf8_of_str(str, out)) return true;
  if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) return false;
  PyErr_Clear();
  return encode(str, "surrogateescape", out);
}

bool token_utf8_of_str(PyObject* str, Utf8Text& out) {
#ifdef PYPY_VERSION
  std::string bytes;
  if (!utf8_of_str(str, bytes)) {
    if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) return false;
    PyErr_Clear();
    if (!encode(str, "surrogatepass", bytes)) return false;
    bytes = resolve_surrogates(bytes);
  }
  out = Utf8Text::owned(std::move(bytes));
#else
#if PY_VERSION_HEX < 0x030C0000
  if (PyUnicode_READY(str) < 0) return false;  // a str made by the old API, not yet laid out
#endif
  const void* data = PyUnicode_DATA(str);
  const auto length = static_cast<size_t>(PyUnicode_GET_LENGTH(str));
  if (PyUnicode_IS_ASCII(str)) {
    out = Utf8Text::borrowed({static_cast<const char*>(data), length});
  } else if (PyUnicode_KIND(str) == PyUnicode_1BYTE_KIND) {
    out = Utf8Text::owned(utf8_of_units(static_cast<const uint8_t*>(data), length));
  } else if (PyUnicode_KIND(str) == PyUnicode_2BYTE_KIND) {
    out = Utf8Text::owned(utf8_of_units(static_cast<const uint16_t*>(data), length));
  } else {
    out = Utf8Text::owned(utf8_of_units(static_cast<const uint32_t*>(data), length));
  }
#endif
  return true;
}

// A surrogate encoded with surrogatepass is ED A0..BF xx.
std::string resolve_surrogates(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const auto at = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const auto surrogate_at = [&](size_t i) { return i + 2 < bytes.size() && at(i) == 0xED && at(i + 1) >= 0xA0; };
  const auto value_at = [&](size_t i) { return 0xD000u | ((at(i + 1) & 0x3Fu) << 6) | (at(i + 2) & 0x3Fu); };
  for (size_t i = 0; i < bytes.size();) {
    if (!surrogate_at(i)) {
      out += bytes[i++];
      continue;
    }
    bool took_next = false;
    const char32_t c = resolve_surrogate(value_at(i), surrogate_at(i + 3) ? value_at(i + 3) : 0, took_next);
    i += took_next ? 6 : 3;
    if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    }
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// A search for a surrogate's first byte is all the checking such a text needs.
bool has_surrogate(std::string_view bytes) {
  for (size_t i = bytes.find('\xED'); i != std::string_view::npos; i = bytes.find('\xED', i + 1)) {
    if (i + 1 < bytes.size() && static_cast<unsigned char>(bytes[i + 1]) >= 0xA0) return true;
  }
  return false;
}

}  // namespace varnel::bind
