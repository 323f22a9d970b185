#include "bind/errors.hpp"

#include "bind/ref.hpp"
#include "bind/values.hpp"

namespace varnel::bind {

void raise_runtime_error(std::string_view text, std::string_view detail) {
  Ref message = Ref::steal(bind::text(text));
  if (!message) return;
  // Raised as a plain message and then normalised, so that the interpreter itself makes
  // the instance: one built from C keeps a copy of a large non-Latin-1 message alive
  // under PyPy.
  PyErr_SetObject(PyExc_RuntimeError, message.get());
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  Ref error = Ref::steal(value);
  // The detail is an extra: failing to attach it still raises the error itself.
  Ref standard_error = detail.empty() ? Ref::borrow(Py_None) : Ref::steal(bind::text(detail));
  if (!standard_error || PyObject_SetAttrString(error.get(), "stderr", standard_error.get()) != 0) {
    PyErr_Clear();
  } else if (!detail.empty() && PyObject_HasAttrString(error.get(), "add_note")) {
    Ref noted = Ref::steal(PyObject_CallMethod(error.get(), "add_note", "O", standard_error.get()));
    if (!noted) PyErr_Clear();
  }
  PyErr_Restore(type, error.release(), traceback);
  raise_pending_interrupt();
}

void raise_pending_interrupt() {
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  if (PyErr_CheckSignals() == 0) {
    PyErr_Restore(type, value, traceback);
    return;
  }
  // The handler raised (KeyboardInterrupt, as a rule): that is what the caller sees, with
  // the error as its context, so the traceback shows why the call stopped, then the
  // interrupt. Interpreters differ in when they would run the handler themselves; one
  // of them drops the error on the way.
  PyObject* interrupt_type = nullptr;
  PyObject* interrupt = nullptr;
  PyObject* interrupt_traceback = nullptr;
  PyErr_Fetch(&interrupt_type, &interrupt, &interrupt_traceback);
  PyErr_NormalizeException(&interrupt_type, &interrupt, &interrupt_traceback);
  if (interrupt && value) {
    PyException_SetContext(interrupt, value);  // takes the reference
  } else {
    Py_XDECREF(value);
  }
  Py_XDECREF(type);
  Py_XDECREF(traceback);
  PyErr_Restore(interrupt_type, interrupt, interrupt_traceback);
}

void raise_internal_fault(const char* where, const std::exception* fault) {
  if (dynamic_cast<const std::bad_alloc*>(fault)) {
    PyErr_NoMemory();
    return;
  }
  // A fault here is a bug of ours, not a failed operation: SystemError keeps it apart
  // from the RuntimeErrors that report what an operation could not do.
  PyErr_Format(PyExc_SystemError, "internal error in %s: %s", where, fault ? fault->what() : "unknown exception");
}

}  // namespace varnel::bind
