/*
 * Exposes launch_agent to Python as py_launch_agent. It fills AgentLaunchOptions from the call's
 * arguments and returns the AgentOutput or EngineError for the kit to convert; AgentOutput is the
 * record that results.cpp registers as PyLaunchResult.
 */
#include "bind/bind.hpp"
#include "engine/registry.hpp"
#include "varnel/engine/agent.hpp"

namespace varnel::py {
namespace {

std::expected<AgentOutput, EngineError> py_launch_agent(std::string model, std::string prompt, bool headless,
                                                        bool stream, bool skip_permissions,
                                                        std::optional<std::string> model_variant, bool chrome,
                                                        std::optional<std::string> cwd) {
  AgentLaunchOptions options;
  options.model_variant = std::move(model_variant);
  // cwd is set only when given; otherwise the options keep their default.
  if (cwd) options.cwd = std::move(*cwd);
  options.headless = headless;
  options.stream = stream;
  options.skip_permissions = skip_permissions;
  options.chrome = chrome;
  // Rendering is always Raw for Python callers, and no argument changes it.
  options.event_rendering = EventRendering::Raw;
  return launch_agent(model, prompt, options);
}

}  // namespace

bool add_launch_agent_function(PyObject* engine) {
  // The Python argument "auto", which defaults to true, fills the headless parameter.
  return bind::add_function<py_launch_agent>(engine, "py_launch_agent", bind::Text{"model"}, bind::Text{"prompt"},
                                             bind::Flag{"auto", true}, bind::Flag{"stream", false},
                                             bind::Flag{"skip_permissions", false}, bind::OptionalText{"model_variant"},
                                             bind::Flag{"chrome", false}, bind::OptionalText{"cwd"});
}

}  // namespace varnel::py
