#include <gtest/gtest.h>

#include "varnel/ops/errors.hpp"
#include "varnel/ops/git_helpers.hpp"

namespace varnel::ops {
namespace {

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

TEST(ParseCountTest, AcceptsOnlyASignedDecimalThatFitsInt32) {
  const std::pair<std::string, std::optional<int32_t>> cases[] = {
      {"3\n", 3},
      {"  0 ", 0},
      {"+7", 7},
      {"-2", -2},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", std::nullopt},
      {"", std::nullopt},
      {"\n", std::nullopt},
      {"+", std::nullopt},
      {"+-1", std::nullopt},
      {"3 4", std::nullopt},
      {"0x10", std::nullopt},
      {"12abc", std::nullopt},
      {"fatal: bad revision", std::nullopt},
  };
  for (const auto& [text, count] : cases) EXPECT_EQ(parse_count(text), count) << '"' << text << '"';
}

}  // namespace
}  // namespace varnel::ops
