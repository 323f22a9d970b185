#include <fmt/format.h>

#include "helpers/agent_run.hpp"
#include "varnel/engine/config.hpp"
#include "varnel/engine/git.hpp"
#include "varnel/engine/step_runner.hpp"
#include "varnel/engine/text.hpp"
#include "varnel/engine/worktrees.hpp"
#include "varnel/ops/git_helpers.hpp"
#include "varnel/ops/messages.hpp"
#include "varnel/ops/programs.hpp"

namespace varnel::ops {
namespace {

constexpr std::string_view kJsonInstruction = "\n\nReturn JSON with keys: title, body. No extra text.";

// The diff git prints for `args`, or nothing when git fails or prints only white space.
// Colour, external diff and textconv programs of the user's configuration are switched
// off: the diff goes to an agent, and reading it must not run anything else.
OpsResult<std::optional<std::string>> read_diff(const std::filesystem::path& repo, std::string range_or_cached) {
  auto output =
      run_captured(repo, "git", {"diff", "--no-color", "--no-ext-diff", "--no-textconv", std::move(range_or_cached)});
  if (!output) return failure_of(output);
  if (!output->success() || trim(output->out).empty()) return std::nullopt;
  return std::move(output->out);
}

}  // namespace

OpsResult<MessagePayload> generate_message(const std::filesystem::path& repo, std::string_view prompt) {
  const Config config = load_config_or_default(repo);
  std::string text;
  text.reserve(prompt.size() + kJsonInstruction.size());
  text.append(prompt).append(kJsonInstruction);
  auto output = run_agent(config, repo, text);
  if (!output) return failure_of(output);
  return read_message_reply(output->standard_output);
}

OpsResult<MessagePayload> generate_commit_message(const std::filesystem::path& repo) {
  auto diff = read_diff(repo, "--cached");
  if (!diff) return failure_of(diff);
  return generate_message(repo, build_message_prompt(*diff, kCommitTask));
}

OpsResult<MessagePayload> generate_pr_message(const std::filesystem::path& repo) {
  auto branch = default_branch_of(repo);
  if (!branch) return failure_of(branch);
  auto diff = read_diff(repo, fmt::format("origin/{}...HEAD", *branch));
  if (!diff) return failure_of(diff);
  return generate_pr_message_from_diff(repo, *diff);
}

OpsResult<MessagePayload> generate_pr_message_from_diff(const std::filesystem::path& repo,
                                                        std::optional<std::string_view> diff) {
  auto message = generate_message(repo, build_message_prompt(diff, kPrTask));
  if (!message) return message;
  return fit_github_limits(std::move(*message));
}

}  // namespace varnel::ops
