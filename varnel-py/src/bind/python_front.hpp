#pragma once
// Under PyPy a few of the module's entries are Python functions in front of C: they hand C
// the text's UTF-8 or take C's back through PyPy's own foreign-function interface, whose
// calls its JIT makes directly, where the C extension layer copies or converts. This runs
// such a function's source.

#include "bind/python.hpp"  // defines PYPY_VERSION under PyPy

#ifdef PYPY_VERSION

#include <initializer_list>

namespace varnel::bind {

struct FrontGlobal {
  const char* name;
  PyObject* value;  // borrowed
};

// Runs `source` in the globals of a module of its own named `module_name` (PyPy's JIT
// reads a module's globals as constants, where every read of a plain dict's is a lookup),
// which hold the builtins, each of `given`, and `_library_path`: the file of the loaded
// module that holds `symbol`, or None where it cannot be told. Returns the global `name`
// that the source defines (a new reference), or nullptr with a Python error set.
PyObject* python_front(const char* module_name, const char* source, const void* symbol,
                       std::initializer_list<FrontGlobal> given, const char* name);

}  // namespace varnel::bind

#endif
