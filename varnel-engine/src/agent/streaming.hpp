#pragma once
// The streaming mode of launch_agent.

#include <unistd.h>

#include <expected>
#include <optional>
#include <string_view>

#include "varnel/engine/agent.hpp"
#include "varnel/engine/engine_error.hpp"
#include "varnel/engine/process.hpp"

namespace varnel::agent {

// Where a streaming run shows the agent's lines: the caller's stdout and stderr, except
// in tests.
struct EchoTargets {
  int out = STDOUT_FILENO;
  int err = STDERR_FILENO;
};

// Starts `command` with stdout and stderr on pipes and stdin inherited, shows each line
// on `echo` as it arrives (per `rendering`) and captures it, and waits for the command.
// With `input`, stdin is a pipe instead, written on a thread of its own and closed after
// the last byte. Every thread is joined and every pipe closed before it returns.
std::expected<AgentOutput, EngineError> run_streaming(const process::Command& command, EventRendering rendering,
                                                      EchoTargets echo = {},
                                                      std::optional<std::string_view> input = std::nullopt);

}  // namespace varnel::agent
