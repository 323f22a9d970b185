#include "varnel/engine/tokens.hpp"

#include "bind/bind.hpp"
#include "engine/registry.hpp"

#ifdef PYPY_VERSION
#include <string_view>

#include "bind/python_front.hpp"
#endif

namespace varnel::py {
namespace {

uint64_t py_count_tokens(bind::Utf8Text text) { return count_tokens(text.view()); }

#ifdef PYPY_VERSION
// PyPy gives every str beyond Latin-1 that reaches C a wide copy of its own, and never
// frees it: counting a prompt through the C function kept four bytes per character for
// good, and making the copy cost more than the count. Under PyPy the function is a Python
// one that encodes the text itself and hands C its UTF-8 bytes; every other call (a str
// subclass, a wrong type, wrong arguments) goes on to the C function, whose errors stay
// the module's own.
//
// The bytes go to C through PyPy's own foreign-function interface where it can load this
// module's varnel_count_utf8: its JIT calls that directly, where a call through the C
// extension layer costs more than counting a short prompt. A count of 0 (which no text
// has) says the direct call failed; the C extension function then counts, and reports
// the failure as it would.
constexpr const char* kCountTokensOfStr = R"(
def _load_count_utf8(path):
    try:
        import _cffi_backend as ffi
        signature = ffi.new_function_type(
            (ffi.new_pointer_type(ffi.new_primitive_type("char")), ffi.new_primitive_type("size_t")),
            ffi.new_primitive_type("unsigned long long"), 0)
        library = ffi.load_library(path)
        return library, library.load_function(signature, "varnel_count_utf8")
    except Exception:
        return None, None

_library, _count_utf8_direct = _load_count_utf8(_library_path) if _library_path else (None, None)

def _load_utf8_of():
    # PyPy keeps a str as UTF-8, each surrogate in its three-byte form: the bytes that
    # encoding with surrogatepass would make, which __pypy__ hands over without a copy
    # (a copy of a prompt cost more than a twentieth of counting it, and its allocations
    # set off collections that made counting twice as slow at times). The form is PyPy's
    # own to change, so it is checked first; encoding remains the way where it differs.
    def encoded(text):
        return text.encode("utf-8", "surrogatepass")
    try:
        from __pypy__ import utf8content
        sample = "a\u00e9\u20ac\U0001f600\ud800\udc00\udfff"
        if type(utf8content(sample)) is bytes and utf8content(sample) == encoded(sample):
            return utf8content
    except Exception:
        pass
    return encoded

_utf8_of = _load_utf8_of()

def py_count_tokens(*args, **kwargs):
    if len(args) == 1 and not kwargs:
        text = args[0]
    elif not args and len(kwargs) == 1:
        text = kwargs.get("text")
    else:
        text = None
    if type(text) is str:
        data = _utf8_of(text)
        if _count_utf8_direct is not None:
            count = _count_utf8_direct(data, len(data))
            if count:
                return count
        return _count_utf8(data)
    return _count_str(*args, **kwargs)

py_count_tokens.__wrapped__ = _count_str
)";

uint64_t count_utf8_bytes(std::string_view text) {
  return bind::has_surrogate(text) ? count_tokens(bind::resolve_surrogates(text)) : count_tokens(text);
}

PyObject* count_utf8(PyObject*, PyObject* bytes) {
  char* data = nullptr;
  Py_ssize_t size = 0;
  if (PyBytes_AsStringAndSize(bytes, &data, &size) < 0) return nullptr;
  return bind::guarded("py_count_tokens", [&]() -> PyObject* {
    return PyLong_FromUnsignedLongLong(count_utf8_bytes({data, static_cast<size_t>(size)}));
  });
}

PyMethodDef count_utf8_def = {"_count_utf8", count_utf8, METH_O, nullptr};

}  // namespace
}  // namespace varnel::py

// The direct entry of the Python function above: the count of UTF-8 `data` encoded with
// surrogatepass, or 0 when counting failed (the one failure is running out of memory).
extern "C" [[gnu::visibility("default")]] uint64_t varnel_count_utf8(const char* data, size_t size) noexcept {
  try {
    return varnel::py::count_utf8_bytes({data, size});
  } catch (...) {
    return 0;
  }
}

namespace varnel::py {
namespace {

// Replaces the module's py_count_tokens with the Python function above.
bool count_through_bytes(PyObject* engine) {
  bind::Ref of_str = bind::Ref::steal(PyObject_GetAttrString(engine, "py_count_tokens"));
  bind::Ref of_utf8 = bind::Ref::steal(PyCFunction_NewEx(&count_utf8_def, nullptr, nullptr));
  if (!of_str || !of_utf8) return false;
  bind::Ref function = bind::Ref::steal(
      bind::python_front(PyModule_GetName(engine), kCountTokensOfStr, reinterpret_cast<const void*>(&varnel_count_utf8),
                         {{"_count_str", of_str.get()}, {"_count_utf8", of_utf8.get()}}, "py_count_tokens"));
  return function && PyObject_SetAttrString(engine, "py_count_tokens", function.get()) == 0;
}
#endif

}  // namespace

bool add_count_tokens_function(PyObject* engine) {
  if (!bind::add_function<py_count_tokens>(engine, "py_count_tokens", bind::TokenText{"text"})) {
    return false;
  }
#ifdef PYPY_VERSION
  return count_through_bytes(engine);
#else
  return true;
#endif
}

}  // namespace varnel::py
