/*
 * Builds the agent prompt for a message: the diff wrapped in vn:diff tags when one is given, then
 * the task in vn:task tags.
 */
#include <fmt/format.h>

#include "varnel/engine/text.hpp"
#include "varnel/engine/tokens.hpp"
#include "varnel/ops/messages.hpp"

namespace varnel::ops {
namespace {

constexpr uint64_t kMaxDiffTokens = 120000;
constexpr size_t kKeptDiffChars = 420000;
constexpr std::string_view kTruncationMarker = "\n\n[...diff truncated to fit context limit...]";

}  // namespace

std::string build_message_prompt(std::optional<std::string_view> diff, std::string_view task) {
  std::string prompt;
  if (diff) {
    // Over the token limit the diff is cut to its first 420000 characters plus the marker; the
    // kept part's tokens are not counted again.
    if (count_tokens(*diff) > kMaxDiffTokens) {
      prompt =
          fmt::format("<vn:diff>\n{}{}\n</vn:diff>\n\n", utf8_prefix_chars(*diff, kKeptDiffChars), kTruncationMarker);
    } else {
      prompt = fmt::format("<vn:diff>\n{}\n</vn:diff>\n\n", *diff);
    }
  }
  prompt += fmt::format("<vn:task>\n{}\n</vn:task>", task);
  return prompt;
}

}  // namespace varnel::ops
