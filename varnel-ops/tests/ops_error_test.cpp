/*
 * Checks how ops errors are built and shown. A GitResult converts into an OpsResult that holds its
 * value or the whole GitError. Each OpsError variant renders a fixed prefix with any wrapped
 * error's own text inside it.
 */
#include "varnel/ops/ops_error.hpp"

#include <gtest/gtest.h>

namespace varnel::ops {
namespace {

TEST(OpsErrorTest, GitResultsBecomeOpsResultsKeepingTheGitErrorWhole) {
  EXPECT_EQ(from_git(GitResult<int>(3)).value_or(0), 3);
  const auto failed = from_git(GitResult<void>(std::unexpected(GitError::command_failed("git push", "rejected\n"))));
  ASSERT_FALSE(failed);
  // The wrapped command_failed display names only the command. The stderr stays apart in detail(),
  // trimmed from "rejected\n" to "rejected".
  EXPECT_EQ(failed.error().display(), "git error: git command failed: git push");
  EXPECT_EQ(failed.error().detail(), "rejected");
}

// Unlike the git variant, OpsError::command_failed puts its detail after a newline in the display,
// and keeps that newline even when the detail is empty; other shows its text with no prefix.
TEST(OpsErrorTest, EveryVariantDisplaysItsTextWithTheWrappedErrorInside) {
  const std::pair<OpsError, std::string> cases[] = {
      {OpsError::git(GitError::command_failed("git push", "rejected\n")), "git error: git command failed: git push"},
      {OpsError::git(GitError::io("No such file or directory")), "git error: io error: No such file or directory"},
      {OpsError::core(EngineError::execution_failed("Empty command")), "core error: execution failed: Empty command"},
      {OpsError::load(LoadError::step_not_found("deploy")), "load error: step not found: deploy"},
      {OpsError::io("Permission denied"), "io error: Permission denied"},
      {OpsError::command_failed("gh pr edit 7", "no pull request"), "command failed: gh pr edit 7\nno pull request"},
      {OpsError::command_failed("gh", ""), "command failed: gh\n"},
      {OpsError::agent_failed("quota exceeded"), "agent failed: quota exceeded"},
      {OpsError::parse("empty message output"), "parse error: empty message output"},
      {OpsError::lint_failed(), "lint failed"},
      {OpsError::other("not on a branch"), "not on a branch"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(error.display(), text);
}

}  // namespace
}  // namespace varnel::ops
