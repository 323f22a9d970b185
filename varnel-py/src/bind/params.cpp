/*
 * Converts each bound Python argument into the C++ value its parameter kind hands to the wrapper.
 * Every string-valued kind goes through extract_text, which encodes by TextForm (a Checked
 * parameter named as a path becomes Path) and then applies the NUL and empty-path refusals.
 * TokenText calls token_utf8_of_str directly instead. A null object means the argument was
 * omitted; the defaulted kinds turn that into their fallback or an empty optional. On failure a
 * Python exception is left set, for the caller to prefix with the parameter name.
 */
#include "bind/params.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

#include "bind/ref.hpp"

namespace varnel::bind {
namespace {

bool refuse(PyObject* object, const char* target) {
  PyErr_Format(PyExc_TypeError, "'%.200s' object cannot be converted to '%s'", Py_TYPE(object)->tp_name, target);
  return false;
}

// NumPy's boolean scalar, recognised by its type name so that NumPy need not be
// loaded; the type is "numpy.bool_" in NumPy 1 and "numpy.bool" in NumPy 2.
bool is_numpy_bool(PyObject* object) {
  // Only these two exact names match, so a subclass of NumPy's boolean, having a name of its own,
  // is refused.
  const char* name = Py_TYPE(object)->tp_name;
  return std::strcmp(name, "numpy.bool_") == 0 || std::strcmp(name, "numpy.bool") == 0;
}

// The parameter names the surface uses for file system paths, and for nothing else.
TextForm form_for(const char* name, TextForm form) {
  // Only the Checked form is moved to Path. A parameter given WithNul or Tokens explicitly keeps
  // that form even when its name is in this list.
  static constexpr std::string_view path_names[] = {"repo", "repo_root", "worktree", "cwd",
                                                    "path", "old_path",  "new_path"};
  if (form == TextForm::Checked && std::ranges::find(path_names, std::string_view(name)) != std::end(path_names)) {
    return TextForm::Path;
  }
  return form;
}

}  // namespace

bool TokenText::convert(PyObject* object, Utf8Text& out) const {
  if (!PyUnicode_Check(object)) return refuse(object, "str");
  return token_utf8_of_str(object, out);
}

std::string TokenText::signature() const { return name; }

bool extract_text(PyObject* object, std::string& out, const char* name, TextForm form) {
  if (!PyUnicode_Check(object)) return refuse(object, "str");
  form = form_for(name, form);
  // The token text is copied into `out` here, because a std::string must hold its own bytes beyond
  // the call.
  if (form == TextForm::Tokens) {
    Utf8Text text;
    if (!token_utf8_of_str(object, text)) return false;
    out.assign(text.view());
    return true;
  }
  if (!(form == TextForm::Path ? fsencoded(object, out) : utf8_of_str(object, out))) return false;
  // The name goes into the message here because prefix_argument_error rewraps only TypeError and
  // encoding errors, not this ValueError. Example: "a\0b" passed as repo takes the Path form and
  // gives "argument 'repo': embedded null character".
  if ((form == TextForm::Checked || form == TextForm::Path) && out.find('\0') != std::string::npos) {
    PyErr_Format(PyExc_ValueError, "argument '%s': embedded null character", name);
    return false;
  }
  // git -C "" and a child started in "" both act on the current directory: an empty path
  // would silently name whatever directory the caller happens to be in.
  if (form == TextForm::Path && out.empty()) {
    PyErr_Format(PyExc_ValueError, "argument '%s': empty path", name);
    return false;
  }
  return true;
}

bool Text::convert(PyObject* object, std::string& out) const { return extract_text(object, out, name, form); }

std::string Text::signature() const { return name; }

bool OptionalText::convert(PyObject* object, std::optional<std::string>& out) const {
  if (!object || object == Py_None) {
    out.reset();
    return true;
  }
  return extract_text(object, out.emplace(), name, form);
}

std::string OptionalText::signature() const { return std::string(name) + "=None"; }

bool DefaultedText::convert(PyObject* object, std::string& out) const {
  if (!object) {
    // Only an omitted argument falls back. An explicit None reaches extract_text and is refused as
    // a non-str.
    out = fallback;
    return true;
  }
  return extract_text(object, out, name, form);
}

std::string DefaultedText::signature() const { return std::string(name) + "=\"" + fallback + "\""; }

bool Flag::convert(PyObject* object, bool& out) const {
  if (!object) {
    out = fallback;
    return true;
  }
  // Only the two bool singletons pass here. An int such as 1, or any other truthy object, is
  // refused below.
  if (PyBool_Check(object)) {
    out = object == Py_True;
    return true;
  }
  if (is_numpy_bool(object)) {
    const int truth = PyObject_IsTrue(object);
    if (truth < 0) return false;
    out = truth != 0;
    return true;
  }
  return refuse(object, "bool");
}

std::string Flag::signature() const { return std::string(name) + (fallback ? "=True" : "=False"); }

bool TextList::convert(PyObject* object, std::optional<std::vector<std::string>>& out) const {
  if (!object || object == Py_None) {
    out.reset();
    return true;
  }
  // A str is checked first because it would pass the sequence check and be split into
  // one-character items.
  if (PyUnicode_Check(object)) {
    PyErr_SetString(PyExc_TypeError, "Can't extract `str` to `Vec`");
    return false;
  }
  if (!PySequence_Check(object)) return refuse(object, "Sequence");
  const Py_ssize_t size = PySequence_Size(object);
  if (size < 0) return false;
  auto& items = out.emplace();
  items.reserve(static_cast<size_t>(size));
  for (Py_ssize_t i = 0; i < size; ++i) {
    Ref item = Ref::steal(PySequence_GetItem(object, i));
    // Each item goes to extract_text under the list's own name, so a refusal names the list.
    if (!item || !extract_text(item.get(), items.emplace_back(), name, TextForm::Checked)) return false;
  }
  return true;
}

std::string TextList::signature() const { return std::string(name) + "=None"; }

}  // namespace varnel::bind
