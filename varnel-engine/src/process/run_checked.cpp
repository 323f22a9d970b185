/*
 * Runs a command with output captured and turns both a failure to start it and an unsuccessful
 * exit into a CommandError naming the program and its arguments; only an unsuccessful exit adds
 * its standard error and exit code.
 */
#include "varnel/engine/run_checked.hpp"

#include "varnel/engine/text.hpp"

namespace varnel {

std::expected<process::Output, CommandError> run_checked(const process::Command& command) {
  CommandError error;
  error.program = lossy_utf8(command.program);
  for (const auto& arg : command.args) error.args.push_back(lossy_utf8(arg));

  process::Command captured = command;
  // With stdin neither inherited nor piped, the child's standard input is opened on /dev/null, so
  // it cannot wait on the caller's terminal.
  captured.inherit_stdin = false;
  auto output = process::run_captured(captured);
  if (!output) {
    error.message = output.error().message;
    return std::unexpected(std::move(error));
  }
  if (!output->status.success()) {
    error.standard_error = lossy_utf8(output->err);
    error.message = "command failed";
    error.exit_code = output->status.code;
    return std::unexpected(std::move(error));
  }
  return std::move(*output);
}

}  // namespace varnel
