/*
 * Turns configuration and step requests into prompts and launches the agent with them. run_step
 * resolves the root, loads its config, builds a ContextRequest, gathers and formats the prompt
 * through gather_prompt, then launches with the options from configured_options.
 * configured_context_request builds the request described by the configuration alone, always in
 * auto mode. run_configured_agent launches an already built prompt headless and with permission
 * prompts skipped.
 */
#include "varnel/engine/step_runner.hpp"

#include <system_error>

namespace varnel {
namespace {

// What every configured run shares: the root as the working directory (none when it is
// empty), the configured chrome, the variant from the model text, raw output.
AgentLaunchOptions configured_options(const Config& config, const std::filesystem::path& root) {
  AgentLaunchOptions options;
  if (!root.empty()) options.cwd = root;
  options.chrome = config.chrome;
  options.stream = false;
  options.event_rendering = EventRendering::Raw;
  return options;
}

}  // namespace

std::expected<std::string, EngineError> gather_prompt(const ContextRequest& request) {
  auto components = gather_context(request);
  // A gathering error is passed on unchanged, and no prompt is formatted.
  if (!components) return std::unexpected(std::move(components.error()));
  return components->format();
}

ContextRequest configured_context_request(const std::filesystem::path& repo, const Config& config) {
  ContextRequest request;
  request.repo_root = repo;
  // When no directions are configured, the request gets an empty list rather than an error.
  request.directions = config.direction.value_or(std::vector<std::string>{});
  request.run_mode = "auto";
  request.area = config.area;
  request.vndocs = config.vndocs;
  request.diff_files = config.diff_files;
  request.diff = config.diff;
  request.clipboard = config.paste;
  return request;
}

std::expected<AgentOutput, EngineError> run_configured_agent(const Config& config, const std::filesystem::path& repo,
                                                             std::string_view prompt) {
  AgentLaunchOptions options = configured_options(config, repo);
  options.headless = true;
  options.skip_permissions = true;
  return launch_agent(config.agent_model, prompt, options);
}

std::expected<AgentOutput, EngineError> run_step(const StepRequest& step) {
  std::filesystem::path root;
  if (step.repo_root) {
    root = *step.repo_root;
  } else {
    std::error_code ignored;  // an unknown current directory leaves the root empty
    root = std::filesystem::current_path(ignored);
  }
  // The config is read from the resolved root, even when that root is empty.
  const Config config = load_config_or_default(root);

  ContextRequest request;
  request.repo_root = root;
  request.step = step.step;
  request.directions = step.directions;
  // Only a headless step sets auto mode. Otherwise run_mode stays as ContextRequest sets it.
  if (step.headless) request.run_mode = "auto";
  request.area = config.area;
  request.vndocs = config.vndocs;
  request.diff_files = config.diff_files;
  request.diff = config.diff;
  // The clipboard follows the step request here, not config.paste as in
  // configured_context_request. Wave and message are not set.
  request.clipboard = step.clipboard;
  auto prompt = gather_prompt(request);
  if (!prompt) return std::unexpected(std::move(prompt.error()));

  AgentLaunchOptions options = configured_options(config, root);
  options.headless = step.headless;
  // Permission prompts are skipped only when the config's yolo is set, whereas
  // run_configured_agent always skips them.
  options.skip_permissions = config.yolo;
  // A model named by the step overrides the configured agent model.
  return launch_agent(step.model ? *step.model : config.agent_model, *prompt, options);
}

}  // namespace varnel
