#pragma once
// The parameter kinds of the module's functions. Each kind names its parameter,
// knows its default, and converts the bound Python object (null when omitted) into
// the C++ value handed to the wrapper. On failure a converter returns false with a
// Python exception set; the caller prefixes TypeErrors and encoding errors with the
// parameter name.

#include "bind/python.hpp"

#include <optional>
#include <string>
#include <vector>

#include "bind/text_conversion.hpp"

namespace varnel::bind {

// How a str becomes the bytes the engine is given.
enum class TextForm {
  // UTF-8. A NUL is refused with ValueError, since the text would be cut short where it
  // becomes a program argument, a path or an environment value; so is a lone surrogate.
  // A parameter named as a path (repo, repo_root, worktree, cwd, path, old_path,
  // new_path) takes the Path form instead.
  Checked,
  // As os.fsencode: lone surrogates made from undecodable bytes become those bytes again,
  // so a directory whose name is not UTF-8 can be named. A NUL is refused, and so is the
  // empty text, which programs would take for the current directory.
  Path,
  // UTF-8 with NUL as an ordinary character, for texts that are only parsed.
  WithNul,
  // As WithNul, with surrogates read by the one rule of text_conversion.hpp: a pair is
  // the character it encodes, a lone one U+FFFD.
  Tokens,
};

// A required str (subclasses accepted).
struct Text {
  using value_type = std::string;
  const char* name = nullptr;
  TextForm form = TextForm::Checked;

  static constexpr bool has_default = false;
  bool convert(PyObject* object, std::string& out) const;
  std::string signature() const;
};

// A required str (subclasses accepted) in the Tokens form, for a function that only
// reads it: a prompt of megabytes is not copied to be counted.
struct TokenText {
  using value_type = Utf8Text;
  const char* name = nullptr;

  static constexpr bool has_default = false;
  bool convert(PyObject* object, Utf8Text& out) const;
  std::string signature() const;
};

// A str, or None / omitted for absent.
struct OptionalText {
  using value_type = std::optional<std::string>;
  const char* name = nullptr;
  TextForm form = TextForm::Checked;

  static constexpr bool has_default = true;
  bool convert(PyObject* object, std::optional<std::string>& out) const;
  std::string signature() const;
};

// A str with a default used when omitted; an explicit None is refused like any non-str.
struct DefaultedText {
  using value_type = std::string;
  const char* name = nullptr;
  const char* fallback = nullptr;
  TextForm form = TextForm::Checked;

  static constexpr bool has_default = true;
  bool convert(PyObject* object, std::string& out) const;
  std::string signature() const;
};

// A bool (or a NumPy boolean scalar, through its truth value); nothing else, not even 1.
struct Flag {
  using value_type = bool;
  const char* name = nullptr;
  bool fallback = false;

  static constexpr bool has_default = true;
  bool convert(PyObject* object, bool& out) const;
  std::string signature() const;
};

// A sequence of str (a list, a tuple), or None / omitted for absent. A str itself is
// refused rather than split into characters. Items take the Checked form.
struct TextList {
  using value_type = std::optional<std::vector<std::string>>;
  const char* name = nullptr;

  static constexpr bool has_default = true;
  bool convert(PyObject* object, std::optional<std::vector<std::string>>& out) const;
  std::string signature() const;
};

// Copies the bytes of a str, in `form`, into `out`. TypeError for a non-str;
// ValueError naming `name` for a refused NUL; UnicodeEncodeError for what `form`
// cannot encode.
bool extract_text(PyObject* object, std::string& out, const char* name, TextForm form);

}  // namespace varnel::bind
