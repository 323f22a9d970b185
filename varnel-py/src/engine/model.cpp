/*
 * Exposes parse_model as py_parse_model, returning the spec's backend and optional variant as a
 * pair that the kit converts for Python.
 */
#include "varnel/engine/model.hpp"

#include "bind/bind.hpp"
#include "engine/registry.hpp"

namespace varnel::py {
namespace {

std::pair<std::string, std::optional<std::string>> py_parse_model(std::string model) {
  ModelSpec spec = parse_model(model);
  return {std::move(spec.backend), std::move(spec.variant)};
}

}  // namespace

bool add_parse_model_function(PyObject* engine) {
  return bind::add_function<py_parse_model>(engine, "py_parse_model", bind::Text{"model", bind::TextForm::WithNul});
}

}  // namespace varnel::py
