#include "varnel/engine/tokens.hpp"
#include "bind/bind.hpp"
#include "engine/registry.hpp"

#ifdef PYPY_VERSION
#include <string>
#include <string_view>

#include "varnel/engine/text.hpp"
#endif

namespace varnel::py {
namespace {

uint64_t py_count_tokens(std::string text) { return count_tokens(text); }

#ifdef PYPY_VERSION
// PyPy gives every str beyond Latin-1 that reaches C a wide copy of its own, and never
// frees it: counting a prompt through the C function kept four bytes per character for
// good, and making the copy cost more than the count. Under PyPy the function is a Python
// one that encodes the text itself and hands C its UTF-8 bytes; every other call (a str
// subclass, a wrong type, wrong arguments) goes on to the C function, whose errors stay
// the module's own.
constexpr const char* kCountTokensOfStr = R"(
def py_count_tokens(*args, **kwargs):
    if len(args) == 1 and not kwargs:
        text = args[0]
    elif not args and len(kwargs) == 1:
        text = kwargs.get("text")
    else:
        text = None
    if type(text) is str:
        return _count_utf8(text.encode("utf-8", "surrogatepass"))
    return _count_str(*args, **kwargs)

py_count_tokens.__wrapped__ = _count_str
)";

// A str encoded with surrogatepass holds each surrogate code point as ED A0..BF xx. A
// high one followed by a low one becomes the character of the pair and any other one
// U+FFFD, as the C function reads a str with lone surrogates.
std::string join_surrogates(std::string_view bytes) {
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
    const uint32_t high = value_at(i);
    if (high < 0xDC00 && surrogate_at(i + 3) && value_at(i + 3) >= 0xDC00) {
      const uint32_t c = 0x10000 + ((high - 0xD800) << 10) + (value_at(i + 3) - 0xDC00);
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
      i += 6;
    } else {
      out += "\xEF\xBF\xBD";
      i += 3;
    }
  }
  return out;
}

PyObject* count_utf8(PyObject*, PyObject* bytes) {
  char* data = nullptr;
  Py_ssize_t size = 0;
  if (PyBytes_AsStringAndSize(bytes, &data, &size) < 0) return nullptr;
  const std::string_view text(data, static_cast<size_t>(size));
  const uint64_t count = is_valid_utf8(text) ? count_tokens(text) : count_tokens(join_surrogates(text));
  return PyLong_FromUnsignedLongLong(count);
}

PyMethodDef count_utf8_def = {"_count_utf8", count_utf8, METH_O, nullptr};

// Replaces the module's py_count_tokens with the Python function above.
bool count_through_bytes(PyObject* engine) {
  bind::Ref of_str = bind::Ref::steal(PyObject_GetAttrString(engine, "py_count_tokens"));
  bind::Ref of_utf8 = bind::Ref::steal(PyCFunction_NewEx(&count_utf8_def, nullptr, nullptr));
  const char* module_name = PyModule_GetName(engine);
  bind::Ref name = bind::Ref::steal(module_name ? PyUnicode_FromString(module_name) : nullptr);
  bind::Ref globals = bind::Ref::steal(PyDict_New());
  if (!of_str || !of_utf8 || !name || !globals) return false;
  if (PyDict_SetItemString(globals.get(), "__name__", name.get()) < 0 ||
      PyDict_SetItemString(globals.get(), "__builtins__", PyEval_GetBuiltins()) < 0 ||
      PyDict_SetItemString(globals.get(), "_count_str", of_str.get()) < 0 ||
      PyDict_SetItemString(globals.get(), "_count_utf8", of_utf8.get()) < 0) {
    return false;
  }
  bind::Ref done = bind::Ref::steal(PyRun_String(kCountTokensOfStr, Py_file_input, globals.get(), globals.get()));
  if (!done) return false;
  PyObject* function = PyDict_GetItemString(globals.get(), "py_count_tokens");
  return function && PyObject_SetAttrString(engine, "py_count_tokens", function) == 0;
}
#endif

}  // namespace

bool add_count_tokens_function(PyObject* engine) {
  if (!bind::add_function<py_count_tokens>(engine, "py_count_tokens", bind::Text{"text", bind::TextForm::Tokens})) {
    return false;
  }
#ifdef PYPY_VERSION
  return count_through_bytes(engine);
#else
  return true;
#endif
}

}  // namespace varnel::py
