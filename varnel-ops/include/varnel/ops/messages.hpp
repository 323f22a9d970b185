#pragma once
// Commit messages and pull-request titles and bodies, written by the configured agent from
// a diff. The agent's reply is read as JSON when it can be (whole, in a fenced json block,
// or between the first "{" and the last "}") and otherwise as plain lines.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "varnel/ops/ops_error.hpp"

namespace varnel::ops {

struct MessagePayload {
  std::string title;
  std::string body;

  bool operator==(const MessagePayload&) const = default;
};

// The task texts the agent is given after the diff.
extern const std::string_view kCommitTask;
extern const std::string_view kPrTask;

// The diff between <vn:diff> tags (cut to its first 420000 characters, with a note saying
// so, when it counts more than 120000 tokens), then the task between <vn:task> tags.
std::string build_message_prompt(std::optional<std::string_view> diff, std::string_view task);

// Reads an agent's reply as a title and body. Parse "empty message output" when the reply
// is only white space; text that is not JSON is never an error.
OpsResult<MessagePayload> read_message_reply(std::string_view reply);

// Runs the configured agent headless on `prompt` plus the JSON instruction, and reads its
// reply. An agent that fails or exits non-zero is AgentFailed.
OpsResult<MessagePayload> generate_message(const std::filesystem::path& repo, std::string_view prompt);

// What GitHub takes of a pull request's title and body, in characters.
inline constexpr size_t kGitHubTitleCharacters = 256;
inline constexpr size_t kGitHubBodyCharacters = 65536;
// Closes a body that had to be cut.
inline constexpr std::string_view kCutBodyNote = "\n\n…(cut: the generated text was longer than GitHub takes)";

// `message` as GitHub takes it, cut at a character boundary where it is longer: a title to
// 255 characters and "…", a body to what fits with kCutBodyNote after it. Neither is then
// longer than one program argument may be (131071 bytes), so gh can always be started.
MessagePayload fit_github_limits(MessagePayload message);

// From the staged changes.
OpsResult<MessagePayload> generate_commit_message(const std::filesystem::path& repo);
// From the branch's changes against origin's default branch; for a pull request, so cut
// to GitHub's limits (fit_github_limits).
OpsResult<MessagePayload> generate_pr_message(const std::filesystem::path& repo);
// From a given diff (a pull request's own).
OpsResult<MessagePayload> generate_pr_message_from_diff(const std::filesystem::path& repo,
                                                        std::optional<std::string_view> diff);

}  // namespace varnel::ops
