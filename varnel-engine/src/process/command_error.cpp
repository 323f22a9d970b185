/*
 * Renders a failed command as text for messages. command_line joins the program and its arguments
 * with spaces, replaces invalid UTF-8, and cuts each argument at 200 characters with "…". display
 * adds the trimmed standard error on its own line only when some remains.
 */
#include "varnel/engine/command_error.hpp"

#include <fmt/format.h>

#include "varnel/engine/text.hpp"

namespace varnel {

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
  const std::string_view shown = trim(standard_error);
  if (shown.empty()) return fmt::format("{}: {}", message, command_line_text(*this));
  return fmt::format("{}: {}\n{}", message, command_line_text(*this), shown);
}

std::string CommandError::detail() const { return std::string(trim(standard_error)); }

}  // namespace varnel
