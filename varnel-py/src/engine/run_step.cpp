/*
 * Exposes run_step to Python under the name run_step. It copies the call's arguments into a
 * StepRequest and returns the AgentOutput, registered as PyLaunchResult, or an EngineError.
 */
#include "bind/bind.hpp"
#include "engine/registry.hpp"
#include "varnel/engine/step_runner.hpp"

namespace varnel::py {
namespace {

std::expected<AgentOutput, EngineError> py_run_step(std::string step, std::optional<std::string> repo_root,
                                                    std::optional<std::vector<std::string>> directions, bool headless,
                                                    bool clipboard, std::optional<std::string> model) {
  StepRequest request;
  request.step = std::move(step);
  // repo_root is set only when given, so the request otherwise keeps its default; omitted
  // directions become an empty list.
  if (repo_root) request.repo_root = std::move(*repo_root);
  request.directions = std::move(directions).value_or(std::vector<std::string>{});
  request.headless = headless;
  request.clipboard = clipboard;
  request.model = std::move(model);
  return run_step(request);
}

}  // namespace

bool add_run_step_function(PyObject* engine) {
  // Unlike the other engine functions, this one is registered without the py_ prefix, and its
  // "auto" flag, which defaults to true, fills headless.
  return bind::add_function<py_run_step>(engine, "run_step", bind::Text{"step"}, bind::OptionalText{"repo_root"},
                                         bind::TextList{"directions"}, bind::Flag{"auto", true},
                                         bind::Flag{"clipboard", false}, bind::OptionalText{"model"});
}

}  // namespace varnel::py
