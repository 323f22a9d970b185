#include "varnel/ops/rebase_recovery.hpp"

#include <fmt/format.h>

#include "helpers/agent_run.hpp"
#include "varnel/engine/config.hpp"
#include "varnel/engine/interrupts.hpp"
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
  if (!context) return failure_of(context);
  std::string task = fmt::format(fmt::runtime(kConflictTask), fmt::join(conflicts, "\n"));
  std::string prompt = fmt::format("{}\n\n<vn:task>\n{}\n</vn:task>", *context, task);
  if (auto fixed = run_agent(config, repo, prompt); !fixed) return failure_of(fixed);
  return {};
}

}  // namespace

OpsResult<void> rebase_with_recovery(const fs::path& repo, const RebaseOptions& options, Reporter& reporter) {
  const process::InterruptScope interrupts;  // Ctrl-C stops the chain at once
  // A rebase of ours that an interruption left stopped is started over.
  if (auto recovered = abort_interrupted_rebase(repo); !recovered) return recovered;
  const std::string& onto = options.onto;
  if (onto.starts_with(kOriginPrefix)) {
    // Without the fetch the rebase uses whatever origin's branch was last seen as; a fetch
    // that fails leaves that, one that was interrupted stops here.
    auto fetched = git_fetch(repo, "origin", std::string_view(onto).substr(kOriginPrefix.size()));
    if (!fetched && fetched.error().kind == GitError::Kind::Interrupted) {
      return failure_of(fetched);
    }
  }

  reporter.info(fmt::format("Rebasing onto {}...", onto));
  auto first = git_rebase(repo, onto);
  if (!first) return failure_of(first);
  if (!first->success) {
    if (!first->conflicts) return std::unexpected(OpsError::other("rebase failed", first->standard_error));
    if (auto fixed = hand_conflicts_to_agent(repo, *first->conflicts); !fixed) return fixed;
    if (auto shown = run_status(repo, "git", {"status"}); !shown && shown.error().interruption()) {
      return failure_of(shown);
    }
    reporter.info(fmt::format("Retrying rebase onto {}...", onto));
    auto second = git_rebase(repo, onto);
    if (!second) return failure_of(second);
    if (!second->success) return std::unexpected(OpsError::other("rebase failed", second->standard_error));
  }
  if (options.push) return push_branch(repo);
  return {};
}

}  // namespace varnel::ops
