// Agent event lines: parsing any line and rendering its events never fails, the rendered
// text stays valid UTF-8, colour only wraps a line, and details are cut on a character
// boundary.

#include "varnel/engine/stream.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "check.hpp"
#include "varnel/engine/text.hpp"

namespace {

using varnel::fuzz::escaped;
namespace stream = varnel::stream;

// Renders each event twice, plain and coloured. Text events must come out unchanged on stdout in
// both modes. Tool calls and summaries must go only to stderr, and their coloured form must be
// exactly the plain line wrapped in one ANSI code and a reset.
void check_event(const stream::StreamEvent& event) {
  const auto plain = stream::render_stream_event(event, false);
  const auto coloured = stream::render_stream_event(event, true);
  FUZZ_CHECK(varnel::is_valid_utf8(plain.out) && varnel::is_valid_utf8(plain.err), "rendered bytes '{}' '{}'",
             escaped(plain.out), escaped(plain.err));
  if (const auto* text = std::get_if<stream::Text>(&event)) {
    FUZZ_CHECK(!text->text.empty(), "an empty text event");
    FUZZ_CHECK(plain.out == text->text && plain.err.empty() && coloured.out == plain.out && coloured.err.empty(),
               "text rendering of '{}'", escaped(text->text));
    return;
  }
  FUZZ_CHECK(plain.out.empty() && coloured.out.empty() && !plain.err.empty(), "a tool or summary line goes to stderr");
  // Tool lines are expected in ANSI 90 (bright black); summaries switch this to 31 (red) when
  // failed or 32 (green) otherwise.
  std::string_view code = "90";
  if (const auto* tool = std::get_if<stream::ToolCall>(&event)) {
    FUZZ_CHECK(plain.err.starts_with("-> " + tool->name), "tool line '{}'", escaped(plain.err));
  } else {
    // Any event that is neither Text nor ToolCall is taken to be a Summary here.
    const auto& summary = std::get<stream::Summary>(event);
    FUZZ_CHECK(plain.err.starts_with(summary.failed ? "failed" : "ok"), "summary '{}'", escaped(plain.err));
    code = summary.failed ? "31" : "32";
  }
  // Example: a failed summary whose plain line is "failed" must render coloured as
  // "\x1b[31mfailed\x1b[0m", with the text between the codes untouched.
  const std::string wrapped = fmt::format("\x1b[{}m{}\x1b[0m", code, plain.err);
  FUZZ_CHECK(coloured.err == wrapped, "coloured '{}' of '{}'", escaped(coloured.err), escaped(plain.err));
}

// A detail of up to 60 bytes must come back unchanged. A longer one must become a prefix of the
// input of at most 60 bytes, followed by "...".
void check_truncation(std::string_view text) {
  const std::string cut = stream::truncate_detail(text);
  if (text.size() <= 60) {
    FUZZ_CHECK(cut == text, "a short detail was changed: '{}'", escaped(text));
    return;
  }
  FUZZ_CHECK(cut.ends_with("..."), "no ellipsis: '{}'", escaped(cut));
  // Drops the three-byte ellipsis to recover the prefix that was kept.
  const std::string_view kept = std::string_view(cut).substr(0, cut.size() - 3);
  FUZZ_CHECK(kept.size() <= 60 && text.starts_with(kept), "cut '{}' of '{}'", escaped(cut), escaped(text));
  // Only valid UTF-8 input is held to a character-boundary cut. Example: 59 ASCII bytes followed
  // by a four-byte character: a cut at 60 would split that character, so the kept prefix is 59
  // bytes.
  if (varnel::is_valid_utf8(text)) {
    // The nearest boundary is at most three bytes back.
    FUZZ_CHECK(kept.size() >= 57 && varnel::is_valid_utf8(kept), "cut '{}' of '{}'", escaped(cut), escaped(text));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  // Truncation is checked on the raw line before parsing, so every input reaches it, including
  // lines that parse to nothing.
  check_truncation(line);
  const auto outcome = stream::parse_stream_line(line);
  using Kind = stream::ParseOutcome::Kind;
  // Only an Events outcome may carry events, and it must carry at least one.
  if (outcome.kind != Kind::Events) {
    FUZZ_CHECK(outcome.events.empty(), "events outside an Events outcome");
    return 0;
  }
  FUZZ_CHECK(!outcome.events.empty(), "an Events outcome without events");
  for (const auto& event : outcome.events) check_event(event);
  return 0;
}
