/*
 * Maps the engine's run of the configured agent onto OpsError, checking in order. A failure to
 * start becomes AgentFailed with the engine's display text and detail. A signal becomes
 * Interrupted, even if an exit code was also set. A non-zero exit becomes AgentFailed carrying the
 * agent's standard error. Only an exit of 0 returns the output.
 */
#include "helpers/agent_run.hpp"

#include <fmt/format.h>

#include "varnel/engine/interrupts.hpp"
#include "varnel/engine/step_runner.hpp"

namespace varnel::ops {

OpsResult<AgentOutput> run_agent(const Config& config, const std::filesystem::path& repo, std::string_view prompt) {
  auto output = run_configured_agent(config, repo, prompt);
  if (!output) {
    OpsError failed = OpsError::agent_failed(output.error().display());
    failed.standard_error = output.error().detail();
    return std::unexpected(std::move(failed));
  }
  if (output->signal != 0) {
    return std::unexpected(OpsError::interrupted(fmt::format(
        "interrupted: the agent {} ended by {}", config.agent_model, process::signal_name(output->signal))));
  }
  if (output->exit_code != 0) {
    OpsError failed = OpsError::agent_failed(output->standard_error);
    failed.standard_error = std::move(output->standard_error);
    return std::unexpected(std::move(failed));
  }
  return std::move(*output);
}

}  // namespace varnel::ops
