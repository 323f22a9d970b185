#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "bind/text_conversion.hpp"
#include "varnel/engine/text.hpp"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace varnel::bind {
namespace {

using Byte = unsigned char;

constexpr uint64_t kHighBits = 0x8080808080808080;

uint64_t load64(const Byte* p) {
  uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}

// Whether `s` is all ASCII, read a word at a time.
bool all_ascii(std::string_view s) {
  const auto* p = reinterpret_cast<const Byte*>(s.data());
  const size_t n = s.size();
  uint64_t seen = 0;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) seen |= load64(p + i);
  for (; i < n; ++i) seen |= p[i];
  return (seen & kHighBits) == 0;
}

// The character that starts at p in well-formed UTF-8, and its size in bytes.
uint32_t decode(const Byte* p, size_t& size) {
  const uint32_t b0 = p[0];
  if (b0 < 0x80) {
    size = 1;
    return b0;
  }
  if (b0 < 0xE0) {
    size = 2;
    return (b0 & 0x1Fu) << 6 | (p[1] & 0x3Fu);
  }
  if (b0 < 0xF0) {
    size = 3;
    return (b0 & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
  }
  size = 4;
  return (b0 & 0x07u) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 | (p[3] & 0x3Fu);
}

// Writes well-formed UTF-8 `s` as characters of type Unit from `out` on, returning the
// end. Runs of ASCII, the bulk of any prompt, go a word at a time.
template <class Unit>
Unit* store(std::string_view s, Unit* out) {
  const auto* p = reinterpret_cast<const Byte*>(s.data());
  const Byte* end = p + s.size();
  while (p < end) {
#ifdef __SSE2__
    if constexpr (sizeof(Unit) > 1) {
      // Sixteen ASCII bytes at once, widened by interleaving them with zeros.
      if (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if (_mm_movemask_epi8(bytes) == 0) {
          const __m128i zero = _mm_setzero_si128();
          const __m128i low = _mm_unpacklo_epi8(bytes, zero), high = _mm_unpackhi_epi8(bytes, zero);
          auto* at = reinterpret_cast<__m128i*>(out);
          if constexpr (sizeof(Unit) == 2) {
            _mm_storeu_si128(at, low);
            _mm_storeu_si128(at + 1, high);
          } else {
            _mm_storeu_si128(at, _mm_unpacklo_epi16(low, zero));
            _mm_storeu_si128(at + 1, _mm_unpackhi_epi16(low, zero));
            _mm_storeu_si128(at + 2, _mm_unpacklo_epi16(high, zero));
            _mm_storeu_si128(at + 3, _mm_unpackhi_epi16(high, zero));
          }
          p += 16;
          out += 16;
          continue;
        }
      }
    }
#endif
    if (end - p >= 8 && (load64(p) & kHighBits) == 0) {
      for (size_t k = 0; k < 8; ++k) out[k] = static_cast<Unit>(p[k]);
      p += 8;
      out += 8;
      continue;
    }
    size_t size = 0;
    *out++ = static_cast<Unit>(decode(p, size));
    p += size;
  }
  return out;
}

}  // namespace

PyObject* joined_text(std::span<const std::string_view> parts) {
  // A part that is not well-formed is replaced by its lossy form, kept here. Parts never
  // split a character, so each can be taken on its own.
  std::vector<std::string_view> valid(parts.begin(), parts.end());
  std::deque<std::string> repaired;
  size_t length = 0;
  uint32_t max_char = 0;
  for (std::string_view& part : valid) {
    if (all_ascii(part)) {
      length += part.size();
      if (!part.empty()) max_char = std::max<uint32_t>(max_char, 0x7F);
      continue;
    }
    if (!is_valid_utf8(part)) part = repaired.emplace_back(lossy_utf8(part));
    const auto* p = reinterpret_cast<const Byte*>(part.data());
    for (size_t i = 0, size = 0; i < part.size(); i += size, ++length) {
      max_char = std::max(max_char, decode(p + i, size));
    }
  }
  // The exact greatest character sets the str's kind, as the interpreter's own decoder
  // would: strs of different kinds never compare equal.
  PyObject* str = PyUnicode_New(static_cast<Py_ssize_t>(length), static_cast<Py_UCS4>(max_char));
  if (!str) return nullptr;
  void* data = PyUnicode_DATA(str);
  switch (PyUnicode_KIND(str)) {
    case PyUnicode_1BYTE_KIND: {
      auto* out = static_cast<Py_UCS1*>(data);
      for (const std::string_view part : valid) {
        if (max_char < 0x80) {
          std::memcpy(out, part.data(), part.size());
          out += part.size();
        } else {
          out = store(part, out);
        }
      }
      break;
    }
    case PyUnicode_2BYTE_KIND: {
      auto* out = static_cast<Py_UCS2*>(data);
      for (const std::string_view part : valid) out = store(part, out);
      break;
    }
    default: {
      auto* out = static_cast<Py_UCS4*>(data);
      for (const std::string_view part : valid) out = store(part, out);
      break;
    }
  }
  return str;
}

PyObject* text(std::string_view utf8) {
#ifdef PYPY_VERSION
  // Built in place rather than decoded by the interpreter: PyPy keeps, and never frees, a
  // copy of each str beyond Latin-1 that it hands from the interpreter to C, so a decoded
  // text leaked on every call. A str made here starts on the C side and has no such copy.
  return joined_text({&utf8, 1});
#else
  return PyUnicode_DecodeUTF8(utf8.data(), static_cast<Py_ssize_t>(utf8.size()), "replace");
#endif
}

PyObject* path_text(std::string_view bytes) {
  // Only a name that is not UTF-8 needs the interpreter's surrogateescape decoder; every
  // other one takes the in-place build that keeps PyPy from leaking it.
  if (is_valid_utf8(bytes)) return text(bytes);
  return PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), "surrogateescape");
}

}  // namespace varnel::bind
