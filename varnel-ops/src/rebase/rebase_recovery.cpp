#include "varnel/ops/rebase_recovery.hpp"

#include <fmt/format.h>

#include "varnel/engine/config.hpp"
#include "varnel/engine/rebase.hpp"
#include "varnel/engine/remote.hpp"
#include "varnel/engine/step_runner.hpp"
#include "varnel/engine/text.hpp"
#include "varnel/ops/git_helpers.hpp"
#include "varnel/ops/programs.hpp"

namespace varnel::ops {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kOriginPrefix = "origin/";

// Runs the agent on the conflicts; the caller retries the rebase.
OpsResult<void> hand_conflicts_to_agent(const fs::path& repo, const std::vector<std::string>& conflicts) {
  const Config config = load_config_or_default(repo);
  auto context = gather_prompt(configured_context_request(repo, config));
  if (!context) return std::unexpected(OpsError::core(std::move(context.error())));
  std::string task = fmt::format(fmt::runtime(kConflictTask), fmt::join(conflicts, "\n"));
  std::string prompt = fmt::format("{}\n\n<vn:task>\n{}\n</vn:task>", *context, task);
  auto output = run_configured_agent(config, repo, prompt);
  if (!output) return std::unexpected(OpsError::agent_failed(output.error().display()));
  if (output->exit_code != 0) return std::unexpected(OpsError::agent_failed(output->standard_error));
  return {};
}

}  // namespace

OpsResult<void> rebase_with_recovery(const fs::path& repo, const RebaseOptions& options, Reporter& reporter) {
  const std::string& onto = options.onto;
  if (onto.starts_with(kOriginPrefix)) {
    // Without the fetch the rebase uses whatever origin's branch was last seen as.
    (void)git_fetch(repo, "origin", std::string_view(onto).substr(kOriginPrefix.size()));
  }

  reporter.info(fmt::format("Rebasing onto {}...", onto));
  auto first = git_rebase(repo, onto);
  if (!first) return std::unexpected(OpsError::git(std::move(first.error())));
  if (!first->success) {
    if (!first->conflicts) return std::unexpected(OpsError::other("rebase failed"));
    if (auto fixed = hand_conflicts_to_agent(repo, *first->conflicts); !fixed) return fixed;
    (void)run_status(repo, "git", {"status"});
    reporter.info(fmt::format("Retrying rebase onto {}...", onto));
    auto second = git_rebase(repo, onto);
    if (!second) return std::unexpected(OpsError::git(std::move(second.error())));
    if (!second->success) return std::unexpected(OpsError::other("rebase failed"));
  }
  if (options.push) return push_branch(repo);
  return {};
}

}  // namespace varnel::ops
