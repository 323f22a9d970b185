#include "varnel/engine/run_checked.hpp"

#include <fmt/format.h>

#include "varnel/engine/text.hpp"

namespace varnel {

std::expected<process::Output, CommandError> run_checked(const process::Command& command) {
  CommandError error;
  error.program = lossy_utf8(command.program);
  for (const auto& arg : command.args) error.args.push_back(lossy_utf8(arg));

  process::Command captured = command;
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

std::string command_line_text(const CommandError& error) { return command_line(error.program, error.args); }

std::string command_line(std::string_view program, const std::vector<std::string>& args) {
  constexpr size_t kShownCharacters = 200;
  std::string text = lossy_utf8(program);
  for (const std::string& arg : args) {
    const std::string shown = lossy_utf8(arg);
    const std::string_view kept = utf8_prefix_chars(shown, kShownCharacters);
    text.append(" ").append(kept);
    if (kept.size() < shown.size()) text.append("…");
  }
  return text;
}

std::string CommandError::display() const {
  std::string text = fmt::format("{}: {}", message, command_line_text(*this));
  const std::string_view shown = trim(standard_error);
  if (!shown.empty()) text.append("\n").append(shown);
  return text;
}

std::string CommandError::detail() const { return std::string(trim(standard_error)); }

}  // namespace varnel
