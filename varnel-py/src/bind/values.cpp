/*
 * Builds new Python objects for text lists, None and bools, and checks that a descriptor's self is
 * exactly a result class's type before its record is read.
 */
#include "bind/values.hpp"

namespace varnel::bind {

PyObject* text_list(const std::vector<std::string>& texts) {
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(texts.size())));
  if (!list) return nullptr;
  for (size_t i = 0; i < texts.size(); ++i) {
    PyObject* item = text(texts[i]);
    // Returning here drops the partly filled list through its Ref; unfilled slots are still null.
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
  // Only an exact type match passes. A null type, for a class not yet created, always fails and is
  // shown as "?".
  if (type && Py_TYPE(self) == type) return self;
  PyErr_Format(PyExc_TypeError, "descriptor '%s' for '%s' objects doesn't apply to a '%.200s' object", member,
               type ? type->tp_name : "?", Py_TYPE(self)->tp_name);
  return nullptr;
}

}  // namespace varnel::bind
