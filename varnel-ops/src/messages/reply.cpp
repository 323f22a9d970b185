/*
 * Turns an agent's reply into a title and body. It tries, in order, the whole reply as JSON, the
 * first json-fenced block, and the span from the first opening brace to the last closing one, then
 * falls back to plain lines.
 */
#include "helpers/strict_json.hpp"
#include "varnel/engine/text.hpp"
#include "varnel/ops/messages.hpp"

namespace varnel::ops {
namespace {

constexpr std::string_view kFenceOpen = "```json";
constexpr std::string_view kFenceClose = "```";

// {"title": ..., "body": ...} with both strings (other keys ignored), or ["title", "body"].
std::optional<MessagePayload> read_payload(std::string_view text) {
  auto value = parse_strict_json(text);
  if (!value) return std::nullopt;
  if (value->is_array()) {
    if (value->size() != 2 || !(*value)[0].is_string() || !(*value)[1].is_string()) return std::nullopt;
    return MessagePayload{(*value)[0].get<std::string>(), (*value)[1].get<std::string>()};
  }
  if (!value->is_object()) return std::nullopt;
  const auto title = value->find("title");
  const auto body = value->find("body");
  if (title == value->end() || !title->is_string() || body == value->end() || !body->is_string()) {
    return std::nullopt;
  }
  return MessagePayload{title->get<std::string>(), body->get<std::string>()};
}

// Gives the text between the opening json fence and the next closing fence after it, trimmed; an
// unclosed fence gives nothing.
std::optional<std::string_view> fenced_block(std::string_view text) {
  const size_t open = text.find(kFenceOpen);
  if (open == std::string_view::npos) return std::nullopt;
  const size_t start = open + kFenceOpen.size();
  const size_t close = text.find(kFenceClose, start);
  if (close == std::string_view::npos) return std::nullopt;
  return trim(text.substr(start, close - start));
}

// Gives the trimmed span from the first opening brace to the last closing one; for "a } b {" the
// last closing brace comes before the first opening one, so nothing is returned.
std::optional<std::string_view> outer_braces(std::string_view text) {
  const size_t first = text.find('{');
  const size_t last = text.rfind('}');
  if (first == std::string_view::npos || last == std::string_view::npos || last <= first) return std::nullopt;
  return trim(text.substr(first, last - first + 1));
}

}  // namespace

OpsResult<MessagePayload> read_message_reply(std::string_view reply) {
  const std::string_view text = trim(reply);
  // A reply of only white space is an error rather than an empty title.
  if (text.empty()) return std::unexpected(OpsError::parse("empty message output"));
  if (auto payload = read_payload(text)) return std::move(*payload);
  if (auto block = fenced_block(text)) {
    if (auto payload = read_payload(*block)) return std::move(*payload);
  }
  if (auto braces = outer_braces(text)) {
    if (auto payload = read_payload(*braces)) return std::move(*payload);
  }

  // Plain lines: the first is the title, the rest (blank ones included) the body.
  const Lines all = lines(text);
  auto line = all.begin();
  if (line == all.end()) return std::unexpected(OpsError::parse("empty message output"));
  MessagePayload payload{std::string(*line), {}};
  // first keeps a newline from going before the second line: for the lines "t", "", "x" the title
  // is "t" and the body is "\nx".
  for (bool first = true; ++line != all.end(); first = false) {
    if (!first) payload.body += '\n';
    payload.body += *line;
  }
  return payload;
}

}  // namespace varnel::ops
