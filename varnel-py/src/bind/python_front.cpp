/*
 * Only under PyPy: makes a module of its own, puts the builtins, the caller's values and the path
 * of the library holding a given symbol into its globals, runs Python source there and returns the
 * function that the source defines.
 */
#include "bind/python_front.hpp"

#ifdef PYPY_VERSION

#include <dlfcn.h>

#include "bind/ref.hpp"
#include "bind/text_conversion.hpp"
#include "bind/values.hpp"

namespace varnel::bind {

PyObject* python_front(const char* module_name, const char* source, const void* symbol,
                       std::initializer_list<FrontGlobal> given, const char* name) {
  if (!module_name) return nullptr;
  Ref home = Ref::steal(PyModule_New(module_name));
  PyObject* globals = home ? PyModule_GetDict(home.get()) : nullptr;  // borrowed
  Dl_info info{};
  // When dladdr fails or reports no file name, _library_path is None.
  const bool found = dladdr(symbol, &info) != 0 && info.dli_fname;
  Ref library = Ref::steal(found ? path_text(info.dli_fname) : none());
  // The builtins module rather than PyEval_GetBuiltins(), whose dict PyPy makes over for
  // C: 0.6-0.8 ms, a tenth of importing this module and counting once.
  Ref builtins = Ref::steal(PyImport_ImportModule("builtins"));
  if (!globals || !library || !builtins || PyDict_SetItemString(globals, "__builtins__", builtins.get()) < 0 ||
      PyDict_SetItemString(globals, "_library_path", library.get()) < 0) {
    return nullptr;
  }
  for (const FrontGlobal& global : given) {
    if (!global.value || PyDict_SetItemString(globals, global.name, global.value) < 0) return nullptr;
  }
  Ref ran = Ref::steal(PyRun_String(source, Py_file_input, globals, globals));
  if (!ran) return nullptr;
  PyObject* function = PyDict_GetItemString(globals, name);  // borrowed
  if (!function) PyErr_Format(PyExc_RuntimeError, "%s was not defined", name);
  // The dict lookup gives a borrowed reference, so borrow-then-release hands the caller its own
  // reference. The function's globals keep the module's dict alive after `home` is dropped.
  return Ref::borrow(function).release();
}

}  // namespace varnel::bind

#endif
