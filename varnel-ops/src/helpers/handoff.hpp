#pragma once
// The steps that the pull-request, land and next-branch workflows share when they hand a
// branch on.

#include <filesystem>
#include <string>
#include <string_view>

#include "varnel/ops/ops_error.hpp"
#include "varnel/ops/reporter.hpp"

namespace varnel::ops {

// The commit workflow as a hand-off runs it: everything staged, no lint, a generated
// message, pushed; a draft pull request opened when asked and none is open.
OpsResult<bool> commit_and_push(const std::filesystem::path& repo, bool create_draft_pr, Reporter& reporter);

// Rebase with recovery onto origin's `default_branch`, then push.
OpsResult<void> rebase_onto_default(const std::filesystem::path& repo, std::string_view default_branch,
                                    Reporter& reporter);

// The main checkout of `repo` (`repo` itself when that cannot be told) and its default branch.
struct RootBranch {
  std::filesystem::path root;
  std::string default_branch;
};
OpsResult<RootBranch> root_default_branch(const std::filesystem::path& repo);

}  // namespace varnel::ops
