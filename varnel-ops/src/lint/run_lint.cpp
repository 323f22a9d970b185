/*
 * Runs the configured lint command through sh when one is set. Otherwise it runs ruff's check and
 * then its format check over whichever of src/ and tests/ hold Python files.
 */
#include "varnel/ops/lint.hpp"
#include "varnel/ops/programs.hpp"

namespace varnel::ops {

OpsResult<LintOutcome> run_lint(const std::filesystem::path& repo, const std::optional<std::string>& lint_check) {
  if (lint_check) {
    auto status = run_status(repo, "sh", {"-c", *lint_check});
    if (!status) return failure_of(status);
    return status->success() ? LintOutcome::Passed : LintOutcome::Failed;
  }
  // Without ruff, or with neither directory holding Python, nothing runs and the step is Skipped,
  // not Failed.
  if (!tool_available("ruff")) return LintOutcome::Skipped;
  Args targets;
  for (const char* dir : {"src", "tests"}) {
    if (contains_python_files(repo / dir)) targets.push_back(std::string(dir) + "/");
  }
  if (targets.empty()) return LintOutcome::Skipped;

  Args check{"check"};
  check.insert(check.end(), targets.begin(), targets.end());
  auto checked = run_status(repo, "ruff", check);
  if (!checked) return failure_of(checked);
  // A failed check returns before the format check runs.
  if (!checked->success()) return LintOutcome::Failed;

  Args format{"format", "--check"};
  format.insert(format.end(), targets.begin(), targets.end());
  auto formatted = run_status(repo, "ruff", format);
  if (!formatted) return failure_of(formatted);
  return formatted->success() ? LintOutcome::Passed : LintOutcome::Failed;
}

}  // namespace varnel::ops
