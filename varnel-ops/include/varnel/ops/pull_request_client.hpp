#pragma once
// The pull-request client: every `gh pr` command the workflows run, in `repo` as the
// working directory, so that the checked-out branch picks the pull request. Which account,
// host and repository gh talks to is gh's own business. Only flags that gh has offered for
// years are used.
//
// A query that gh answers with a non-zero exit is an answer (no pull request), not an error.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "varnel/ops/ops_error.hpp"
#include "varnel/ops/programs.hpp"
#include "varnel/ops/reporter.hpp"

namespace varnel::ops {

// One pull request as `gh pr list --json url,state,isDraft,number` reports it.
struct GhPr {
  std::string url;
  std::string state;  // "OPEN", "CLOSED" or "MERGED"; compared in upper case
  bool is_draft = false;
  uint64_t number = 0;

  bool operator==(const GhPr&) const = default;
};

// A state in the form states are compared in: ASCII upper case, so "open" is "OPEN".
std::string upper_state(std::string_view state);

// Reads a JSON array of pull requests. Nothing when the text is not exactly one JSON
// value, is not an array of objects, or an object lacks "url", "state" or "number", has
// one of the wrong type, or repeats a key.
std::optional<std::vector<GhPr>> read_pr_list(std::string_view json);

// The first open pull request whose head is the checked-out branch, or nothing; a detached
// HEAD is Other "not on a branch". Unreadable output counts as no pull request.
OpsResult<std::optional<GhPr>> find_open_pr(const std::filesystem::path& repo);
// The first open pull request whose head is `branch`: found by its head, since gh would
// read a branch name made of digits as a pull request's number.
OpsResult<std::optional<GhPr>> find_open_pr_of(const std::filesystem::path& repo, std::string_view branch);
OpsResult<bool> has_open_pr(const std::filesystem::path& repo);

// The current branch's pull request number, or nothing.
OpsResult<std::optional<uint64_t>> pr_number(const std::filesystem::path& repo);
// The state of pull request `number` as gh prints it, or nothing.
OpsResult<std::optional<std::string>> pr_state(const std::filesystem::path& repo, uint64_t number);
// The current branch's pull request address, or nothing on any failure.
std::optional<std::string> pr_view_url(const std::filesystem::path& repo);
// The current branch's pull request diff, untrimmed, or nothing.
OpsResult<std::optional<std::string>> pr_diff(const std::filesystem::path& repo);

// Creates a pull request into `base`; returns the address gh prints.
OpsResult<std::string> pr_create(const std::filesystem::path& repo, std::string_view title, std::string_view body,
                                 std::string_view base);
OpsResult<void> pr_edit(const std::filesystem::path& repo, uint64_t number, std::string_view title,
                        std::string_view body);
// Edits the current branch's pull request.
OpsResult<void> pr_edit_current(const std::filesystem::path& repo, std::string_view title, std::string_view body);
OpsResult<void> pr_ready(const std::filesystem::path& repo, uint64_t number);
// Closes pull request `number`; a refusal is CommandFailed "gh pr close".
OpsResult<void> pr_close(const std::filesystem::path& repo, uint64_t number);
// Marks the current branch's pull request ready for review; failures are ignored, but for
// an interruption.
OpsResult<void> pr_ready_current(const std::filesystem::path& repo);
// gh's arguments that queue a squash merge of pull request `number` (the current branch's
// when absent) with `subject`; "--body" only when `body` holds more than white space.
Args squash_auto_merge_args(std::optional<uint64_t> number, std::string_view subject, std::string_view body);
// Queues a squash merge of the current branch's pull request (squash_auto_merge_args).
OpsResult<void> pr_merge_squash_auto(const std::filesystem::path& repo, std::string_view subject,
                                     std::string_view body);

// The branch a new pull request of the checked-out branch should target: "main" when the
// branch was started from "main" or from a branch whose pull request has merged, the
// parent branch when it was started from another branch, else the default branch.
OpsResult<std::string> pr_base_branch(const std::filesystem::path& repo);

// Opens a draft pull request for the checked-out branch unless gh is missing or one is
// open already. A refusal by gh is reported through `reporter` and is not an error.
OpsResult<void> ensure_draft_pr(const std::filesystem::path& repo, Reporter& reporter);

}  // namespace varnel::ops
