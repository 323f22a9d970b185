/*
 * Runs the lint check, and if it fails asks the agent once to fix it, using a prompt gathered for
 * the lint step, then checks again. The result is true only when a fix was made and the second
 * check passed.
 */
#include "helpers/agent_run.hpp"
#include "varnel/engine/config.hpp"
#include "varnel/engine/step_runner.hpp"
#include "varnel/ops/lint.hpp"

namespace varnel::ops {

OpsResult<bool> lint_with_fix(const std::filesystem::path& repo, Reporter& /*reporter*/) {
  const Config config = load_config_or_default(repo);
  auto first = run_lint(repo, config.lint_check);
  if (!first) return failure_of(first);
  // Passed and Skipped both return false: only a failed check calls the agent.
  if (*first != LintOutcome::Failed) return false;

  ContextRequest request = configured_context_request(repo, config);
  request.step = "lint";
  auto prompt = gather_prompt(request);
  if (!prompt) return failure_of(prompt);
  if (auto fixed = run_agent(config, repo, *prompt); !fixed) return failure_of(fixed);

  // One fix attempt only: a second failure is the user's to look at.
  auto second = run_lint(repo, config.lint_check);
  if (!second) return failure_of(second);
  if (*second == LintOutcome::Failed) return std::unexpected(OpsError::lint_failed());
  return true;
}

}  // namespace varnel::ops
