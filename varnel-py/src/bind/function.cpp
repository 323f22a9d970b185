/*
 * Builds each function's call state, and rewords argument errors the way Python words them for its
 * own functions. make_function_state turns the parameter list into a PyArg_ParseTupleAndKeywords
 * format, a null-ended keyword array and a text-signature doc. register_function points a
 * PyMethodDef into that state, so the state must outlive the function object. On each call,
 * check_keywords runs before the parser, and prefix_argument_error runs after a converter fails.
 */
#include "bind/function.hpp"

#include "bind/module.hpp"
#include "bind/ref.hpp"

namespace varnel::bind::detail {

// Example: Text{"repo"} followed by DefaultedText{"main_branch", "main"} gives the format
// "O|O:py_git_sync_main", the keywords {"repo", "main_branch", null} and the doc
// py_git_sync_main(repo, main_branch="main").
FunctionState* make_function_state(const char* name, const std::vector<ParamInfo>& params) {
  auto* state = new FunctionState;
  state->name = name;
  std::string signature;
  bool defaults = false;
  for (const ParamInfo& param : params) {
    // The '|' is written once, before the first defaulted parameter. The parser treats everything
    // after it as optional, so every later parameter must have a default too.
    if (param.has_default && !defaults) {
      state->format += '|';
      defaults = true;
    } else if (!param.has_default && defaults) {
      PyErr_Format(PyExc_SystemError, "%s: parameter '%s' without a default follows one with a default", name,
                   param.name);
      delete state;
      return nullptr;
    }
    state->format += 'O';
    state->keywords.push_back(const_cast<char*>(param.name));
    if (!signature.empty()) signature += ", ";
    signature += param.signature;
  }
  state->keywords.push_back(nullptr);
  // The name after ':' is what the interpreter's call errors name ("f() missing ...").
  state->format += ':';
  state->format += name;
  // The "--" line after name(...) is the form from which the interpreter takes __text_signature__,
  // which is what inspect.signature reads.
  state->doc = state->name + "(" + signature + ")\n--\n\n";
  return state;
}

bool register_function(PyObject* module, FunctionState& state, PyCFunctionWithKeywords call) {
  state.def.ml_name = state.name.c_str();
  // The def is typed as a PyCFunction. METH_VARARGS | METH_KEYWORDS makes the interpreter call it
  // with the three arguments that `call` really takes.
  state.def.ml_meth = reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(call));
  state.def.ml_flags = METH_VARARGS | METH_KEYWORDS;
  state.def.ml_doc = state.doc.c_str();
  Ref module_name = Ref::steal(PyObject_GetAttrString(module, "__name__"));
  if (!module_name) return false;
  return add_member(module, state.def.ml_name, Ref::steal(PyCFunction_NewEx(&state.def, module, module_name.get())));
}

bool check_keywords(const FunctionState& state, PyObject* args, PyObject* kwargs) {
  if (!kwargs) return true;
  const Py_ssize_t positional = PyTuple_GET_SIZE(args);
  const auto params = static_cast<Py_ssize_t>(state.keywords.size()) - 1;  // keywords ends with null
  Py_ssize_t pos = 0;
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  while (PyDict_Next(kwargs, &pos, &key, &value)) {
    if (!PyUnicode_Check(key)) {
      PyErr_Format(PyExc_TypeError, "%s() keywords must be strings", state.name.c_str());
      return false;
    }
    Py_ssize_t index = 0;
    while (index < params && PyUnicode_CompareWithASCIIString(key, state.keywords[index]) != 0) ++index;
    if (index == params) {
      PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", state.name.c_str(), key);
      return false;
    }
    // A keyword is a duplicate when its parameter's position is already covered. Example: f("a",
    // repo="b") has positional 1, and repo is index 0, so 0 < 1 raises "multiple values for
    // argument 'repo'".
    if (index < positional) {
      PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%s'", state.name.c_str(),
                   state.keywords[index]);
      return false;
    }
  }
  return true;
}

void prefix_argument_error(const char* name) {
  PyObject* raised_as = PyExc_TypeError;
  if (PyErr_ExceptionMatches(PyExc_UnicodeError)) {
    raised_as = PyExc_ValueError;
  } else if (!PyErr_ExceptionMatches(PyExc_TypeError)) {
    return;
  }
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  Ref owned_type = Ref::steal(type);
  Ref cause = Ref::steal(value);
  Ref owned_traceback = Ref::steal(traceback);
  if (owned_traceback) PyException_SetTraceback(cause.get(), owned_traceback.get());

  Ref text = Ref::steal(PyObject_Str(cause.get()));
  Ref message = text ? Ref::steal(PyUnicode_FromFormat("argument '%s': %U", name, text.get())) : Ref();
  Ref error = message ? Ref::steal(PyObject_CallFunctionObjArgs(raised_as, message.get(), nullptr)) : Ref();
  if (!error) return;  // the failure to build the message is the exception now
  PyException_SetCause(error.get(), cause.release());
  PyErr_SetObject(raised_as, error.get());
}

}  // namespace varnel::bind::detail
