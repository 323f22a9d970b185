#pragma once
// Running a named step: configuration, gathering, rendering and one agent run. Its two
// halves serve callers that build prompts of their own (the workflows): gather_prompt
// renders what a request gathers, and run_configured_agent hands a prompt to the
// configured agent.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "varnel/engine/agent.hpp"
#include "varnel/engine/config.hpp"
#include "varnel/engine/engine_error.hpp"
#include "varnel/engine/gather.hpp"

namespace varnel {

struct StepRequest {
  std::string step;
  std::optional<std::filesystem::path> repo_root;  // the current directory when absent
  std::vector<std::string> directions;             // the configured `direction` is not used
  bool headless = true;                            // run mode "auto" (`auto` in Python); else interactive
  bool clipboard = false;                          // the configured `paste` is not used
  std::optional<std::string> model;                // overrides the configured agent_model
};

// Runs `request.step` in its repository: loads the configuration (the defaults on any
// problem), gathers with the configured area, vndocs, diff_files and diff, renders, and
// runs the model in the root with `yolo` as skip_permissions and the configured chrome.
// Of the configuration only agent_model, area, vndocs, diff_files, diff, yolo and chrome
// are read. A gathering error is returned before any agent starts; an agent's non-zero
// exit is its result, not an error.
std::expected<AgentOutput, EngineError> run_step(const StepRequest& request);

// gather_context, then the rendered prompt text.
std::expected<std::string, EngineError> gather_prompt(const ContextRequest& request);

// What a workflow gathers when it hands work to an agent: root `repo`, the configuration's
// `direction` list (none when absent), its area, and vndocs, diff_files, diff and `paste`
// for the clipboard; run mode "auto"; no step, wave, reference files or message.
ContextRequest configured_context_request(const std::filesystem::path& repo, const Config& config);

// Runs the configured agent (agent_model, its variant included) on `prompt` in `repo`,
// headless, not streaming, with permissions skipped and the configured chrome: the way
// every workflow runs an agent. Errors are launch_agent's; the exit code is the caller's
// to judge.
std::expected<AgentOutput, EngineError> run_configured_agent(const Config& config, const std::filesystem::path& repo,
                                                             std::string_view prompt);

}  // namespace varnel
