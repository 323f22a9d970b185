#include <fmt/format.h>
#include <fmt/ranges.h>

#include "agent/events.hpp"
#include "agent/streaming.hpp"
#include "varnel/engine/agent.hpp"
#include "varnel/engine/model.hpp"
#include "varnel/engine/text.hpp"

namespace varnel {
namespace {

// Linux refuses to start a program with an argument of this many bytes or more
// (MAX_ARG_STRLEN counts the terminating NUL), so larger prompts go in on stdin.
constexpr size_t kArgumentLimit = 131072;

using agent::Clock;
using agent::timed_event;

std::expected<AgentOutput, EngineError> run_interactive(const process::Command& command) {
  const auto t = Clock::now();
  auto child = process::spawn_inherited(command);
  if (!child) return std::unexpected(agent::start_failure(command, child.error()));
  timed_event(log::Level::Debug, "agent spawned (interactive)", t);
  auto status = child->wait();
  if (!status) return std::unexpected(EngineError::io(status.error().message));
  timed_event(log::Level::Debug, "agent interactive completed", t);
  return AgentOutput{status->code_or(1), {}, {}, status->signal};
}

std::expected<AgentOutput, EngineError> run_batch(const process::Command& command,
                                                  std::optional<std::string_view> input) {
  const auto t = Clock::now();
  auto captured = process::run_captured(command, input);
  if (!captured) return std::unexpected(agent::start_failure(command, captured.error()));
  timed_event(log::Level::Debug, "agent batch completed", t);
  return AgentOutput{captured->status.code_or(1), lossy_utf8(captured->out), lossy_utf8(captured->err),
                     captured->status.signal};
}

}  // namespace

std::expected<AgentOutput, EngineError> launch_agent(std::string_view model, std::string_view prompt,
                                                     const AgentLaunchOptions& options) {
  const auto t0 = Clock::now();
  const ModelSpec spec = parse_model(model);
  AgentLaunchOptions o = options;
  if (!o.model_variant) o.model_variant = spec.variant;

  std::vector<std::string> argv = build_agent_command(spec.backend, o);
  if (argv.empty()) return std::unexpected(EngineError::execution_failed("Empty command"));
  const bool via_stdin = prompt.size() >= kArgumentLimit;
  if (via_stdin && !o.headless) {
    // The terminal is the agent's in a session, so its stdin cannot carry the prompt.
    return std::unexpected(EngineError::execution_failed(fmt::format(
        "prompt of {} bytes is too large for an interactive session: a program argument holds at most {} bytes; "
        "a headless run (auto) passes it on standard input",
        prompt.size(), kArgumentLimit - 1)));
  }
  timed_event(log::Level::Debug, "launch_agent prepared command", t0);

  process::Command command;
  command.program = std::move(argv.front());
  command.args.assign(std::make_move_iterator(argv.begin() + 1), std::make_move_iterator(argv.end()));
  if (log::enabled(log::Level::Debug)) {
    // Logged before the prompt is added: prompts can be large and private.
    log::emit({"varnel_engine::agent",
               log::Level::Debug,
               "spawning agent command",
               {{"program", command.program},
                {"args", fmt::format("{}", command.args)},
                {"prompt_via", std::string(prompt.empty() ? "none"
                                           : via_stdin    ? "stdin"
                                                          : "argument")}}});
  }
  // One final argument, whatever it holds ("-x", newlines); an empty prompt adds none.
  // Headless agents read a prompt from stdin when they are given none as an argument.
  std::optional<std::string_view> input;
  if (via_stdin) {
    input = prompt;
  } else if (!prompt.empty()) {
    command.args.emplace_back(prompt);
  }
  if (o.cwd) command.cwd = o.cwd->native();
  if (spec.backend == "gemini" && o.system_prompt_file) {
    command.env.emplace_back("GEMINI_SYSTEM_MD", lossy_utf8(o.system_prompt_file->native()));
  }

  if (!o.headless) {
    command.inherit_stdin = true;
    return run_interactive(command);
  }
  if (!o.stream) return run_batch(command, input);
  return agent::run_streaming(command, o.event_rendering, {}, input);
}

}  // namespace varnel
