#pragma once
// Committing a working tree in one call: stage, lint with an agent fix, write the message
// with an agent unless one is given, commit, push, open a draft pull request.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "varnel/ops/ops_error.hpp"
#include "varnel/ops/reporter.hpp"

namespace varnel::ops {

struct CommitOptions {
  std::string task = "commit";            // recorded in a generated message
  std::vector<std::string> flow_parents;  // recorded before the task
  std::optional<std::string> message;     // used verbatim; no message is generated
  bool add = true;                        // stage everything first
  bool lint = true;
  bool push = false;            // also when there is nothing to commit
  bool create_draft_pr = true;  // after a push, when no pull request is open
};

// Returns true iff a commit was made. Every failing step stops the workflow; what was
// done before it (staging, the commit) stays.
OpsResult<bool> commit_workflow(const std::filesystem::path& repo, const CommitOptions& options, Reporter& reporter);

// "vn <parents...> <task>: <title>", then a blank line and the body when the body holds
// more than white space.
std::string format_commit_message(std::string_view task, const std::vector<std::string>& flow_parents,
                                  std::string_view title, std::string_view body);

}  // namespace varnel::ops
