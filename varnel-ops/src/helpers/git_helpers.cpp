#include "varnel/ops/git_helpers.hpp"

#include <charconv>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "varnel/engine/git.hpp"
#include "varnel/engine/remote.hpp"
#include "varnel/engine/text.hpp"
#include "varnel/engine/worktrees.hpp"
#include "varnel/ops/programs.hpp"

namespace varnel::ops {

bool gh_available() { return tool_available("gh"); }

OpsResult<bool> has_staged_changes(const std::filesystem::path& repo) {
  auto status = run_status(repo, "git", {"diff", "--cached", "--quiet"});
  if (!status) return std::unexpected(std::move(status.error()));
  return !status->success();
}

bool branch_exists(const std::filesystem::path& repo, std::string_view name) {
  auto output = run_captured(repo, "git", {"show-ref", "--verify", fmt::format("refs/heads/{}", name)});
  return output && output->success();
}

OpsResult<void> sync_with_origin(const std::filesystem::path& repo, std::string_view branch) {
  auto synced = git_sync_main(repo, branch);
  if (!synced) return std::unexpected(OpsError::git(std::move(synced.error())));
  if (*synced) return {};
  // The sync says only that it refused; a clean tree that origin's copy does not contain is
  // the local work it kept.
  auto clean = git_is_clean(repo);
  if (clean && *clean) {
    auto contained = run_status(repo, "git", {"merge-base", "--is-ancestor", "HEAD", fmt::format("origin/{}", branch)});
    if (contained && contained->code == 1) {
      return std::unexpected(
          OpsError::other(fmt::format("{0} has commits that origin/{0} lacks; sync aborted", branch)));
    }
  }
  return std::unexpected(OpsError::other("working tree dirty; sync aborted"));
}

OpsResult<void> checkout_and_sync(const std::filesystem::path& repo, std::string_view branch) {
  // No branch name starts with "-"; git would take one for an option.
  if (branch.starts_with('-')) return std::unexpected(OpsError::other(fmt::format("failed to checkout {}", branch)));
  auto status = run_status(repo, "git", {"checkout", std::string(branch)});
  if (!status) return std::unexpected(std::move(status.error()));
  if (!status->success()) return std::unexpected(OpsError::other(fmt::format("failed to checkout {}", branch)));
  return sync_with_origin(repo, branch);
}

std::optional<int32_t> parse_count(std::string_view text) {
  text = trim(text);
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    // "+-3" is not a count.
    if (text.starts_with('-')) return std::nullopt;
  }
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

OpsResult<int32_t> commits_behind_default(const std::filesystem::path& repo) {
  const auto root = git_main_repo_root(repo).value_or(repo);
  auto branch = git_get_default_branch(root);
  if (!branch) return std::unexpected(OpsError::git(std::move(branch.error())));
  auto output = run_captured(repo, "git", {"rev-list", "--count", fmt::format("HEAD..origin/{}", *branch)});
  if (!output) return std::unexpected(std::move(output.error()));
  if (!output->success()) return 0;
  return parse_count(output->out).value_or(0);
}

OpsResult<bool> has_unpushed_commits(const std::filesystem::path& repo) {
  auto output = run_captured(repo, "git", {"rev-list", "--count", "@{u}..HEAD"});
  if (!output) return std::unexpected(std::move(output.error()));
  if (!output->success()) return true;
  return parse_count(output->out).value_or(0) > 0;
}

OpsResult<void> push_branch(const std::filesystem::path& repo) {
  auto upstream = run_captured(repo, "git", {"rev-parse", "--abbrev-ref", "--symbolic-full-name", "@{upstream}"});
  if (!upstream) return std::unexpected(std::move(upstream.error()));
  if (upstream->success()) {
    if (git_push(repo, false)) return {};
    // The remote moved on (an amended or rebased branch): one forced push that still
    // refuses to overwrite work we have not seen.
    auto forced = git_push(repo, true);
    if (!forced) return std::unexpected(OpsError::git(std::move(forced.error())));
    return {};
  }
  auto branch = git_current_branch(repo);
  if (!branch) return std::unexpected(OpsError::git(std::move(branch.error())));
  if (!*branch) return std::unexpected(OpsError::other("not on a branch"));
  auto pushed = git_push_with_upstream(repo, "origin", **branch);
  if (!pushed) return std::unexpected(OpsError::git(std::move(pushed.error())));
  return {};
}

OpsResult<void> delete_remote_branch(const std::filesystem::path& repo, std::string_view branch) {
  const Args args{"push", "origin", "--delete", std::string(branch)};
  // A name read as an option could be --receive-pack=<command>.
  if (branch.starts_with('-')) {
    return std::unexpected(
        OpsError::command_failed(fmt::format("git {}", fmt::join(args, " ")),
                                 fmt::format("refusing to pass '{}' where a name is expected", branch)));
  }
  auto done = run_checked(repo, "git", args);
  if (!done) return std::unexpected(std::move(done.error()));
  return {};
}

void open_url(std::string_view url) { xdg_open(url); }

}  // namespace varnel::ops
