// Titles and bodies made to fit what GitHub takes, before any gh command carries them.
#include <string>

#include "varnel/engine/text.hpp"
#include "varnel/ops/messages.hpp"

namespace varnel::ops {
namespace {

// A program argument holds at most this many bytes on Linux (its NUL makes 131072).
constexpr size_t kArgumentBytes = 131071;

bool longer_than(std::string_view text, size_t characters) {
  return utf8_prefix_chars(text, characters).size() < text.size();
}

// The characters of `text` that are counted as `utf8_prefix_chars` counts them.
size_t characters_in(std::string_view text) {
  size_t count = 0;
  for (std::string_view rest = text; !rest.empty(); ++count) rest.remove_prefix(utf8_prefix_chars(rest, 1).size());
  return count;
}

}  // namespace

MessagePayload fit_github_limits(MessagePayload message) {
  if (longer_than(message.title, kGitHubTitleCharacters) || message.title.size() > kArgumentBytes) {
    message.title = std::string(utf8_prefix_chars(message.title, kGitHubTitleCharacters - 1)) + "…";
  }
  if (longer_than(message.body, kGitHubBodyCharacters) || message.body.size() > kArgumentBytes) {
    const std::string_view note = kCutBodyNote;
    std::string_view kept = utf8_prefix_chars(message.body, kGitHubBodyCharacters - characters_in(note));
    kept = utf8_prefix(kept, kArgumentBytes - note.size());
    message.body = std::string(kept) + std::string(note);
  }
  return message;
}

}  // namespace varnel::ops
