#pragma once
// The small git questions and actions the workflows share. Each runs in `repo` (a
// repository or worktree path) as its working directory.

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "varnel/ops/ops_error.hpp"
#include "varnel/ops/programs.hpp"

namespace varnel::ops {

// tool_available("gh").
bool gh_available();

// The main checkout of the repository `repo` belongs to; `repo` itself when git cannot
// tell.
std::filesystem::path main_checkout(const std::filesystem::path& repo);

// The default branch of the repository `repo` belongs to, as its main checkout names it.
OpsResult<std::string> default_branch_of(const std::filesystem::path& repo);

// Git "git command failed: git <args...>" (as command_line shows a command), keeping
// `standard_error` for callers.
OpsError git_command_failed(const Args& args, std::string standard_error);

// The branch checked out in `repo`; Other "not on a branch" for a detached HEAD.
OpsResult<std::string> checked_out_branch(const std::filesystem::path& repo);

// True iff the index differs from HEAD (`git diff --cached --quiet` exits non-zero).
OpsResult<bool> has_staged_changes(const std::filesystem::path& repo);

// True only if refs/heads/<name> exists. Never fails.
bool branch_exists(const std::filesystem::path& repo, std::string_view name);

// Syncs `branch` in `repo` with origin (the engine's sync of the main branch). A sync that
// refuses is Other: "{branch} has commits that origin/{branch} lacks; sync aborted" when the
// branch holds work not on origin (a local land not yet pushed), otherwise "working tree
// dirty; sync aborted".
OpsResult<void> sync_with_origin(const std::filesystem::path& repo, std::string_view branch);

// Checks out `branch` (Other "failed to checkout {}" when git refuses), then
// sync_with_origin(repo, branch).
OpsResult<void> checkout_and_sync(const std::filesystem::path& repo, std::string_view branch);

// How many commits origin's default branch has that HEAD lacks; 0 when git cannot tell
// (no remote-tracking branch, unreadable output).
OpsResult<int32_t> commits_behind_default(const std::filesystem::path& repo);

// True when HEAD has commits that origin's branch of the same name lacks (as last seen),
// and when origin has no such branch or HEAD is detached.
OpsResult<bool> has_unpushed_commits(const std::filesystem::path& repo);

// Pushes the checked-out branch to the branch of the same name on origin, whatever
// push.default and the upstream say; `-u` when the branch has no upstream yet. When origin
// refuses it as not a fast-forward (the branch was amended or rebased here), one forced
// push follows that replaces only what this repository has integrated
// (--force-with-lease with --force-if-includes): a teammate's commit that was fetched but
// never built on is never overwritten. Any other refusal is the error, as is a refused
// forced push (Git, reporting the plain push and both pushes' standard error). A detached
// HEAD is Other "not on a branch".
OpsResult<void> push_branch(const std::filesystem::path& repo);

// A rebase that a workflow here started and an interruption left stopped in `worktree` is
// aborted, so that the workflow starts over from the branch as it was. A rebase anyone
// else started (or went on with) is left as it is and refused: Other "a rebase is under
// way in {worktree}; finish it (git rebase --continue) or drop it (git rebase --abort),
// then run again". Nothing runs when no rebase is under way.
OpsResult<void> abort_interrupted_rebase(const std::filesystem::path& worktree);

// One entry branch.<branch>.<key> of a repository's configuration.
struct BranchConfigEntry {
  std::string branch;
  std::string key;  // as asked for
  std::string value;
};

// The entries branch.<branch>.<key> of the configuration of `repo` for each of `keys` (plain
// lower-case words), in git's order, read with one git; none when there are none. Only a
// git that cannot be started fails.
OpsResult<std::vector<BranchConfigEntry>> branch_config_entries(const std::filesystem::path& repo,
                                                                std::initializer_list<std::string_view> keys);

// Sets branch.<branch>.<key> to `value` in the configuration of `repo`.
OpsResult<void> set_branch_config(const std::filesystem::path& repo, std::string_view branch, std::string_view key,
                                  std::string_view value);

// Whether origin has `branch`. True when origin cannot be asked (the deletion is then
// tried and tells); false when there is no origin.
bool origin_may_have(const std::filesystem::path& repo, std::string_view branch);

// Drops refs/remotes/origin/<branch>, which a deletion on origin that was cut short can
// leave behind. Every failure is ignored.
void forget_remote_tracking_branch(const std::filesystem::path& repo, std::string_view branch);

// `git push origin --delete <branch>`, checked.
OpsResult<void> delete_remote_branch(const std::filesystem::path& repo, std::string_view branch);

// Opens `url` in the user's browser. Every failure is ignored.
void open_url(std::string_view url);

// A count as git prints it: optional surrounding white space, an optional sign and decimal
// digits that fit a signed 32-bit integer. Nothing otherwise.
std::optional<int32_t> parse_count(std::string_view text);

}  // namespace varnel::ops
