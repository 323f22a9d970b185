#include "bind/values.hpp"

#include <cstdint>
#include <cstring>
#include <string>

#include "varnel/engine/text.hpp"

namespace varnel::bind {
#ifdef PYPY_VERSION
namespace {

// Calls `emit(code_point)` for each character of well-formed UTF-8 `s`.
template <class Emit>
void for_each_code_point(std::string_view s, Emit&& emit) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    const uint32_t b0 = *p;
    if (b0 < 0x80) {
      emit(b0);
      p += 1;
    } else if (b0 < 0xE0) {
      emit(((b0 & 0x1Fu) << 6) | (p[1] & 0x3Fu));
      p += 2;
    } else if (b0 < 0xF0) {
      emit(((b0 & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu));
      p += 3;
    } else {
      emit(((b0 & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu));
      p += 4;
    }
  }
}

template <class Unit>
void store(std::string_view utf8, void* data) {
  auto* out = static_cast<Unit*>(data);
  for_each_code_point(utf8, [&](uint32_t c) { *out++ = static_cast<Unit>(c); });
}

// A str filled in place from well-formed UTF-8.
PyObject* text_from_valid(std::string_view utf8) {
  Py_ssize_t length = 0;
  uint32_t max_char = 0;
  for (const char byte : utf8) {
    // Every byte but a continuation byte starts a character.
    if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) ++length;
  }
  if (static_cast<size_t>(length) != utf8.size()) {
    for_each_code_point(utf8, [&](uint32_t c) { max_char = c > max_char ? c : max_char; });
  } else {
    max_char = 0x7F;
  }
  PyObject* str = PyUnicode_New(length, static_cast<Py_UCS4>(max_char));
  if (!str) return nullptr;
  void* data = PyUnicode_DATA(str);
  switch (PyUnicode_KIND(str)) {
    case PyUnicode_1BYTE_KIND:
      if (max_char < 0x80) {
        std::memcpy(data, utf8.data(), utf8.size());
      } else {
        store<Py_UCS1>(utf8, data);
      }
      break;
    case PyUnicode_2BYTE_KIND:
      store<Py_UCS2>(utf8, data);
      break;
    default:
      store<Py_UCS4>(utf8, data);
      break;
  }
  return str;
}

}  // namespace
#endif

PyObject* text(std::string_view utf8) {
#ifdef PYPY_VERSION
  // Built in place rather than decoded by the interpreter: PyPy keeps, and never frees, a
  // copy of each str beyond Latin-1 that it hands from the interpreter to C, so a decoded
  // text leaked on every call. A str made here starts on the C side and has no such copy.
  if (is_valid_utf8(utf8)) return text_from_valid(utf8);
  return text_from_valid(lossy_utf8(utf8));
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

PyObject* text_list(const std::vector<std::string>& texts) {
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(texts.size())));
  if (!list) return nullptr;
  for (size_t i = 0; i < texts.size(); ++i) {
    PyObject* item = text(texts[i]);
    if (!item) return nullptr;
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);
  }
  return list.release();
}

PyObject* none() { Py_RETURN_NONE; }

PyObject* boolean(bool value) {
  if (value) Py_RETURN_TRUE;
  Py_RETURN_FALSE;
}

const void* record_or_type_error(PyObject* self, PyTypeObject* type, const char* member) {
  if (type && Py_TYPE(self) == type) return self;
  PyErr_Format(PyExc_TypeError, "descriptor '%s' for '%s' objects doesn't apply to a '%.200s' object", member,
               type ? type->tp_name : "?", Py_TYPE(self)->tp_name);
  return nullptr;
}

}  // namespace varnel::bind
