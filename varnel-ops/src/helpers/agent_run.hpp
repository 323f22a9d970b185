#pragma once
// Running the configured agent for a workflow step (a message, a lint fix, a conflict).

#include <filesystem>
#include <string_view>

#include "varnel/engine/agent.hpp"
#include "varnel/engine/config.hpp"
#include "varnel/ops/ops_error.hpp"

namespace varnel::ops {

// Runs `config`'s agent headless in `repo` with `prompt`. The output of an agent that
// exited 0; AgentFailed when it could not start (the engine's text, with a detail naming
// the program) or exited non-zero (its standard error); Interrupted when a signal ended it.
OpsResult<AgentOutput> run_agent(const Config& config, const std::filesystem::path& repo, std::string_view prompt);

}  // namespace varnel::ops
