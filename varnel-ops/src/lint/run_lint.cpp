#include "varnel/ops/lint.hpp"
#include "varnel/ops/programs.hpp"

namespace varnel::ops {

OpsResult<LintOutcome> run_lint(const std::filesystem::path& repo, const std::optional<std::string>& lint_check) {
  if (lint_check) {
    auto status = run_status(repo, "sh", {"-c", *lint_check});
    if (!status) return std::unexpected(std::move(status.error()));
    return status->success() ? LintOutcome::Passed : LintOutcome::Failed;
  }
  if (!tool_available("ruff")) return LintOutcome::Skipped;
  Args targets;
  for (const char* dir : {"src", "tests"}) {
    if (contains_python_files(repo / dir)) targets.push_back(std::string(dir) + "/");
  }
  if (targets.empty()) return LintOutcome::Skipped;

  Args check{"check"};
  check.insert(check.end(), targets.begin(), targets.end());
  auto checked = run_status(repo, "ruff", check);
  if (!checked) return std::unexpected(std::move(checked.error()));
  if (!checked->success()) return LintOutcome::Failed;

  Args format{"format", "--check"};
  format.insert(format.end(), targets.begin(), targets.end());
  auto formatted = run_status(repo, "ruff", format);
  if (!formatted) return std::unexpected(std::move(formatted.error()));
  return formatted->success() ? LintOutcome::Passed : LintOutcome::Failed;
}

}  // namespace varnel::ops
