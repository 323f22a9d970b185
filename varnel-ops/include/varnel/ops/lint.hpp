#pragma once
// Linting before a commit or a landing: the repository's own command (`lint_check`) or,
// by default, ruff on src/ and tests/. The lint programs write straight to the user's
// terminal; only their exit status is read.

#include <filesystem>
#include <optional>
#include <string>

#include "varnel/ops/ops_error.hpp"
#include "varnel/ops/reporter.hpp"

namespace varnel::ops {

enum class LintOutcome {
  Passed,
  Failed,
  Skipped,  // no lint tool, or nothing to lint; counts as success
};

// Runs `lint_check` through `sh -c`, or else `ruff check` and then `ruff format --check` on
// whichever of src/ and tests/ hold Python files. Io when a lint program cannot be started.
OpsResult<LintOutcome> run_lint(const std::filesystem::path& repo, const std::optional<std::string>& lint_check);

// True iff `dir` (symbolic links followed) holds a regular file named *.py at any depth.
// Ends on cycles of symbolic links; unreadable directories count as empty. Never fails.
bool contains_python_files(const std::filesystem::path& dir);

// Lints `repo`; on failure lets the configured agent fix the problems once with the "lint"
// step, then lints again. LintFailed when it still fails. On success, true iff the agent
// ran (and so may have changed files).
OpsResult<bool> lint_with_fix(const std::filesystem::path& repo, Reporter& reporter);

}  // namespace varnel::ops
