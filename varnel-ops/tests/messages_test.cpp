/*
 * Tests how a message prompt is built from an optional diff and a task text, how a model's reply
 * is read into a title and body, and how a commit message is formatted. The prompt tests pin the
 * exact section tags and the cut applied to a diff over the token limit. The reply tests give the
 * order in which readings are tried and show that deep nesting or very long replies still end in a
 * reading.
 */
#include "varnel/ops/messages.hpp"

#include <gtest/gtest.h>

#include "ops_testing.hpp"
#include "varnel/engine/tokens.hpp"
#include "varnel/ops/commit.hpp"

namespace varnel::ops {
namespace {

using test_aids::ok;

// Builds piece repeated times; zero times gives an empty string.
std::string repeat(std::string_view piece, size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// The diff keeps its own trailing newline, so a blank line comes before its closing tag; with no
// diff only the task section is built.
TEST(MessagePromptTest, SectionsAndTheTaskAlone) {
  EXPECT_EQ(build_message_prompt("diff --git a/x b/x\n", "the task"),
            "<vn:diff>\ndiff --git a/x b/x\n\n</vn:diff>\n\n<vn:task>\nthe task\n</vn:task>");
  EXPECT_EQ(build_message_prompt(std::nullopt, kCommitTask), "<vn:task>\n" + std::string(kCommitTask) + "\n</vn:task>");
}

TEST(MessagePromptTest, ADiffOverTheTokenLimitKeepsItsFirst420000Characters) {
  // " the" is one token of four characters: 120000 of them fill the limit exactly.
  const std::string at_limit = repeat(" the", 120000);
  ASSERT_EQ(count_tokens(at_limit), 120000u);
  // A diff exactly at the limit is kept whole, with no truncation note.
  EXPECT_EQ(build_message_prompt(at_limit, "t"), "<vn:diff>\n" + at_limit + "\n</vn:diff>\n\n<vn:task>\nt\n</vn:task>");

  // Characters, not bytes: the kept part is 420000 two-byte characters.
  const std::string wide = repeat("é", 420000);
  // over holds 420000 é followed by 120000 tokens, past the limit. What is kept is exactly the é
  // run, so the cut counts characters, and the note follows after a blank line.
  const std::string over = wide + repeat(" the", 120000);
  EXPECT_EQ(build_message_prompt(over, "t"), "<vn:diff>\n" + wide +
                                                 "\n\n[...diff truncated to fit context limit...]\n</vn:diff>\n\n"
                                                 "<vn:task>\nt\n</vn:task>");
}

// Both tasks open with a fixed first line, end in a period and a newline, and hold the three
// section headings.
TEST(MessagePromptTest, TaskTextsOpenAsWrittenAndEndWithANewline) {
  EXPECT_TRUE(kCommitTask.starts_with("Generate a commit message for the staged changes.\n"));
  EXPECT_TRUE(kPrTask.starts_with("Generate a PR title and body for the changes on this branch.\n"));
  for (std::string_view task : {kCommitTask, kPrTask}) {
    EXPECT_TRUE(task.ends_with(".\n"));
    for (std::string_view section : {"\n## Output format\n", "\n## Title style\n", "\n## Body style\n"}) {
      EXPECT_NE(task.find(section), std::string_view::npos) << section;
    }
  }
}

// Readings are tried in order. First the whole reply as JSON, either an object with string title
// and body in any key order, extra keys ignored, or a two-string array. Then a json fence, then
// the first brace pair. Last come plain lines, with the first line as the title and the rest as
// the body. A missing body, a repeated key, a one-element array or a non-string title fails every
// JSON reading and becomes a one-line title.
TEST(MessageReplyTest, ReadingsInOrder) {
  const std::pair<std::string, MessagePayload> cases[] = {
      {R"({"title": "fix parser", "body": ""})", {"fix parser", ""}},
      {" \n{\"body\": \"why\", \"title\": \"t\", \"extra\": [1]}\n", {"t", "why"}},
      {R"(["t", "b"])", {"t", "b"}},
      {"Here it is:\n```json\n{\"title\": \"fenced\", \"body\": \"b\"}\n```\nDone.", {"fenced", "b"}},
      {"Sure! {\"title\": \"braced\", \"body\": \"b\"} Hope that helps.", {"braced", "b"}},
      // A fence that does not hold a message gives way to the braces.
      {"```json\nnot json\n```\n{\"title\": \"x\", \"body\": \"y\"}", {"x", "y"}},
      {"```json {\"title\": \"unclosed\", \"body\": \"\"}", {"unclosed", ""}},
      // Plain lines: blank lines of the body stay; "\r" before "\n" goes.
      {"summary line\n\ndetails", {"summary line", "\ndetails"}},
      {"a\r\nb\r\nc", {"a", "b\nc"}},
      {"only a title", {"only a title", ""}},
      {R"({"title": "no body"})", {R"({"title": "no body"})", ""}},
      {R"({"title": "a", "body": "b", "title": "c"})", {R"({"title": "a", "body": "b", "title": "c"})", ""}},
      {R"(["one"])", {R"(["one"])", ""}},
      {R"({"title": 1, "body": "b"})", {R"({"title": 1, "body": "b"})", ""}},
  };
  for (const auto& [reply, payload] : cases) EXPECT_EQ(ok(read_message_reply(reply)), payload) << reply;

  // A reply that is empty or only whitespace, the ideographic space U+3000 included, is a parse
  // error.
  for (std::string_view empty : {"", " \n\t ", "\u3000"}) {
    EXPECT_EQ(read_message_reply(empty).error().display(), "parse error: empty message output");
  }
}

TEST(MessageReplyTest, HostileRepliesEndInAReading) {
  // 100000 levels of nesting: read without recursion, found wanting, taken as plain lines.
  const std::string arrays = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_EQ(ok(read_message_reply(arrays)), (MessagePayload{arrays, ""}));
  const std::string objects = repeat("{\"a\":", 100000) + "1" + std::string(100000, '}');
  EXPECT_EQ(ok(read_message_reply(objects)).title, objects);
  // ...and a message whose ignored key holds such a value is still read.
  EXPECT_EQ(ok(read_message_reply("{\"deep\": " + arrays + ", \"title\": \"t\", \"body\": \"b\"}")),
            (MessagePayload{"t", "b"}));

  // 10 MB of prose around a fenced message.
  const std::string prose = repeat("lorem ipsum { dolor } sit amet\n", 340000);
  EXPECT_EQ(ok(read_message_reply(prose + "```json\n{\"title\": \"t\", \"body\": \"b\"}\n```\n" + prose)),
            (MessagePayload{"t", "b"}));
}

// The prefix is vn, then the parent tasks in order, then the task and a colon. The title is kept
// untrimmed. A body that is blank once trimmed is dropped; any other body follows a blank line
// exactly as given.
TEST(CommitMessageTest, PrefixTitleAndBody) {
  const std::tuple<std::string, std::vector<std::string>, std::string, std::string, std::string> cases[] = {
      {"commit", {}, "fix parser", "", "vn commit: fix parser"},
      {"commit", {}, "fix parser", " \n\t", "vn commit: fix parser"},
      {"implement", {"ship", "review"}, "add x", "", "vn ship review implement: add x"},
      {"commit", {}, "t", "why\n- a\n", "vn commit: t\n\nwhy\n- a\n"},
      {"commit", {}, " untrimmed ", "\nbody ", "vn commit:  untrimmed \n\n\nbody "},
  };
  for (const auto& [task, parents, title, body, message] : cases) {
    EXPECT_EQ(format_commit_message(task, parents, title, body), message);
  }
}

}  // namespace
}  // namespace varnel::ops
