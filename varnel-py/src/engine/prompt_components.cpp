#include <utility>

#include "bind/bind.hpp"
#include "engine/registry.hpp"
#include "varnel/engine/prompt.hpp"

#ifdef PYPY_VERSION
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "bind/python_front.hpp"
#include "varnel/engine/text.hpp"

// Frees what _format_utf8 below hands out; called by the Python format through PyPy's
// foreign-function interface.
extern "C" [[gnu::visibility("default")]] void varnel_release_text(uintptr_t text) noexcept {
  std::free(reinterpret_cast<void*>(text));
}
#endif

namespace varnel::py {
namespace {

#ifdef PYPY_VERSION
void format_through_bytes(PyObject* type);
#endif

// The str is built from the prompt's parts: the joined text is never made in C++.
TextParts format(const PromptComponents& components) {
#ifdef PYPY_VERSION
  // The first call puts the Python format in place (see below), so that importing the
  // module does not wait for it; this one returns the str made here.
  static bool replaced = false;
  if (!std::exchange(replaced, true))
    format_through_bytes(reinterpret_cast<PyObject*>(bind::class_of<PromptComponents>));
#endif
  return components.format_parts();
}
uint64_t token_count(const PromptComponents& components) { return components.token_count(); }
bind::PathText repo_root(const PromptComponents& components) { return {components.repo_root}; }

#ifdef PYPY_VERSION
// Under PyPy, format is a Python function that makes its str from the prompt's UTF-8
// itself. A str made in C (or handed out by C) keeps a copy of its text on the C side
// until the collector finds the str dead, which with the large nursery PyPy picks on a
// machine with a large cache happens seldom: a loop of format() on a 100 kB prompt
// levelled off at 660 MB resident, where making strs of that size in Python levels off
// at 240 MB. Here C writes the text to memory of its own, the function copies it into a
// bytes through PyPy's foreign-function interface (which makes no object on the C side),
// C frees it, and the str is decoded from the bytes. Where that interface cannot be
// loaded, the C method stays.
constexpr const char* kFormatOfUtf8 = R"(
def _load_format():
    if _library_path is None:
        raise ImportError("the module's file is not known")
    import _cffi_backend as backend
    ffi = backend.FFI()
    char_p = ffi.typeof("char *")
    release = backend.load_library(_library_path).load_function(
        backend.new_function_type((ffi.typeof("uintptr_t"),), backend.new_void_type(), 0), "varnel_release_text")
    utf8_of = _format_utf8

    def format(self):
        address = 0
        try:
            address, size = utf8_of(self)
            return ffi.unpack(ffi.cast(char_p, address), size).decode("utf-8")
        finally:
            if address:
                release(address)

    return format

format = _load_format()
)";

// The prompt of a PyPromptComponents as well-formed UTF-8 in memory from malloc, handed
// out as (address, size) for varnel_release_text to free.
PyObject* format_utf8(PyObject*, PyObject* self) {
  const PromptComponents* components = bind::record_of<PromptComponents>(self, "format");
  if (!components) return nullptr;
  return bind::guarded("format", [&]() -> PyObject* {
    const TextParts parts = components->format_parts();
    std::deque<std::string> repaired;
    std::vector<std::string_view> valid;
    size_t size = 0;
    for (std::string_view part : parts.parts()) {
      if (!is_valid_utf8(part)) part = repaired.emplace_back(lossy_utf8(part));
      valid.push_back(part);
      size += part.size();
    }
    char* text = static_cast<char*>(std::malloc(size ? size : 1));
    if (!text) return PyErr_NoMemory();
    char* at = text;
    for (const std::string_view part : valid)
      at = static_cast<char*>(std::memcpy(at, part.data(), part.size())) + part.size();
    PyObject* result = Py_BuildValue("(Kn)", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(text)),
                                     static_cast<Py_ssize_t>(size));
    if (!result) std::free(text);
    return result;
  });
}

PyMethodDef format_utf8_def = {"_format_utf8", format_utf8, METH_O, nullptr};

// Puts the Python format in place of the class's C method. Where it cannot be made, the
// C method stays; any error is cleared, and an error already set is kept.
void format_through_bytes(PyObject* type) {
  PyObject *type_of_error, *error, *traceback;
  PyErr_Fetch(&type_of_error, &error, &traceback);
  bind::Ref of_utf8 = bind::Ref::steal(PyCFunction_NewEx(&format_utf8_def, nullptr, nullptr));
  bind::Ref module = bind::Ref::steal(PyObject_GetAttrString(type, "__module__"));
  const char* module_name = module ? PyUnicode_AsUTF8(module.get()) : nullptr;
  bind::Ref function =
      bind::Ref::steal(of_utf8 && module_name ? bind::python_front(module_name, kFormatOfUtf8,
                                                                   reinterpret_cast<const void*>(&varnel_release_text),
                                                                   {{"_format_utf8", of_utf8.get()}}, "format")
                                              : nullptr);
  if (!function || PyObject_SetAttrString(type, "format", function.get()) < 0) PyErr_Clear();
  PyErr_Restore(type_of_error, error, traceback);
}
#endif

}  // namespace

bool add_prompt_components_class(PyObject* engine) {
  return bind::ResultClass<PromptComponents>("PyPromptComponents")
      .property<&PromptComponents::run_mode>("run_mode")
      .property<&repo_root>("repo_root")
      .property<&PromptComponents::clipboard>("clipboard")
      .property<&PromptComponents::wave>("wave")
      .method<token_count>("token_count")
      .method<format>("format")
      .add_to(engine);
}

}  // namespace varnel::py
