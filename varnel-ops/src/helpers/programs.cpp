#include "varnel/ops/programs.hpp"

#include <fmt/format.h>

#include "varnel/engine/interrupts.hpp"
#include "varnel/engine/run_checked.hpp"
#include "varnel/engine/text.hpp"

namespace varnel::ops {
namespace {

// No child reads the terminal: stdin is /dev/null, and git and gh fail with their own
// message where they would ask for a credential or a choice.
process::Command command_in(const std::filesystem::path& dir, std::string_view program, const Args& args) {
  process::Command command{std::string(program), args, dir.native(), {}, false};
  if (program == "git" || program == "gh") command.env = {{"GIT_TERMINAL_PROMPT", "0"}, {"GH_PROMPT_DISABLED", "1"}};
  return command;
}

// Once Ctrl-C has come, nothing more starts.
std::optional<OpsError> refused_after_interrupt(std::string_view program, const Args& args) {
  if (!process::interrupted()) return std::nullopt;
  return OpsError::interrupted(fmt::format("interrupted: {} not started", command_line(program, args)));
}

// A child ended by a signal answered nothing: its silence is no "no pull request" and no
// "lint failed".
std::optional<OpsError> ended_by_signal(std::string_view program, const Args& args, const process::ExitStatus& status) {
  if (status.signal == 0) return std::nullopt;
  return OpsError::interrupted(
      fmt::format("interrupted: {} ended by {}", command_line(program, args), process::signal_name(status.signal)));
}

}  // namespace

OpsResult<process::ExitStatus> run_status(const std::filesystem::path& dir, std::string_view program,
                                          const Args& args) {
  if (auto refused = refused_after_interrupt(program, args)) return std::unexpected(std::move(*refused));
  auto status = process::run_inherited(command_in(dir, program, args));
  if (!status) return std::unexpected(OpsError::io(std::move(status.error().message)));
  if (auto interrupted = ended_by_signal(program, args, *status)) return std::unexpected(std::move(*interrupted));
  return *status;
}

OpsResult<Captured> run_captured(const std::filesystem::path& dir, std::string_view program, const Args& args) {
  if (auto refused = refused_after_interrupt(program, args)) return std::unexpected(std::move(*refused));
  auto output = process::run_captured(command_in(dir, program, args));
  if (!output) return std::unexpected(OpsError::io(std::move(output.error().message)));
  if (auto interrupted = ended_by_signal(program, args, output->status)) {
    return std::unexpected(std::move(*interrupted));
  }
  return Captured{output->status, lossy_utf8(output->out), lossy_utf8(output->err)};
}

OpsResult<std::string> run_checked(const std::filesystem::path& dir, std::string_view program, const Args& args) {
  if (auto refused = refused_after_interrupt(program, args)) return std::unexpected(std::move(*refused));
  auto output = process::run_captured(command_in(dir, program, args));
  // A program that cannot start fails like one that exits non-zero, with nothing on its
  // standard error.
  if (!output) return std::unexpected(OpsError::command_failed(command_line(program, args), ""));
  if (auto interrupted = ended_by_signal(program, args, output->status)) {
    return std::unexpected(std::move(*interrupted));
  }
  if (!output->status.success()) {
    return std::unexpected(
        OpsError::command_failed(command_line(program, args), std::string(trim(lossy_utf8(output->err)))));
  }
  return lossy_utf8(output->out);
}

std::string stderr_text(const Captured& output) { return std::string(trim(output.err)); }

bool tool_available(std::string_view name) {
  auto output = process::run_captured(process::Command{std::string(name), {"--version"}, {}, {}, false});
  return output && output->status.success();
}

}  // namespace varnel::ops
