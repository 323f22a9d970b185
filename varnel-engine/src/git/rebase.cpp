#include "varnel/engine/rebase.hpp"

#include <system_error>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "git/git_dir.hpp"
#include "git/runner.hpp"
#include "varnel/engine/run_checked.hpp"
#include "varnel/engine/text.hpp"

namespace varnel {

namespace fs = std::filesystem;

namespace {

// Read from the file system so that no git command is added to the rebase.
bool rebase_in_progress(const fs::path& worktree) {
  const auto git_dir = git_dir_of(worktree);
  std::error_code ec;
  return git_dir && (fs::exists(*git_dir / "rebase-merge", ec) || fs::exists(*git_dir / "rebase-apply", ec));
}

// The output's non-blank lines without their terminators; the paths are not trimmed.
std::vector<std::string> non_blank_lines(std::string_view text) {
  std::vector<std::string> kept;
  for (std::string_view line : lines(text)) {
    if (!trim(line).empty()) kept.emplace_back(line);
  }
  return kept;
}

}  // namespace

GitResult<RebaseOutcome> git_rebase(const fs::path& worktree, std::string_view onto,
                                    std::optional<std::string_view> base_commit) {
  GitArgs args = base_commit ? GitArgs{"rebase", "--onto", std::string(onto), std::string(*base_commit)}
                             : GitArgs{"rebase", std::string(onto)};
  const std::string command = command_line("git", args);
  if (auto refused = refuse_option_like(command, {onto, base_commit.value_or("")})) {
    return std::unexpected(std::move(*refused));
  }
  // Aborting a rebase the user had already started would throw away their resolutions.
  const bool already_rebasing = rebase_in_progress(worktree);

  auto out = run_git_output_with(worktree, args, {{"GIT_REFLOG_ACTION", std::string(kRebaseReflogAction)}});
  if (!out) return std::unexpected(std::move(out.error()));
  if (out->status.success()) {
    auto head = run_git(worktree, {"rev-parse", "HEAD"});
    if (!head) return std::unexpected(std::move(head.error()));
    return RebaseOutcome{true, std::nullopt, std::string(trim(*head)), {}};
  }

  auto diff = run_git(worktree, {"diff", "--name-only", "--diff-filter=U"});
  if (!diff) return std::unexpected(std::move(diff.error()));
  std::vector<std::string> conflicts = non_blank_lines(*diff);
  if (!already_rebasing) {
    auto abort = run_git_output(worktree, {"rebase", "--abort"});
    if (!abort) return std::unexpected(std::move(abort.error()));
  }
  RebaseOutcome outcome{false, std::nullopt, std::nullopt, lossy_utf8(out->err)};
  if (!conflicts.empty()) outcome.conflicts = std::move(conflicts);
  return outcome;
}

GitResult<std::optional<StoppedRebase>> git_stopped_rebase(const fs::path& worktree) {
  const auto git_dir = git_dir_of(worktree);
  if (!git_dir) return std::nullopt;
  std::optional<std::string> head_name;
  bool stopped = false;
  for (const char* state : {"rebase-merge", "rebase-apply"}) {
    std::error_code ec;
    if (!fs::exists(*git_dir / state, ec)) continue;
    stopped = true;
    head_name = git_dir_line(*git_dir / state, "head-name");
    break;
  }
  if (!stopped) return std::nullopt;

  StoppedRebase rebase;
  constexpr std::string_view kHeads = "refs/heads/";
  if (head_name && head_name->starts_with(kHeads)) rebase.branch = head_name->substr(kHeads.size());
  // Every step of a rebase writes HEAD's reflog under its action; anything done since (a
  // commit, a `rebase --continue` of someone's own) writes under another.
  auto latest = run_git_output(worktree, {"reflog", "show", "-1", "--format=%gs", "HEAD"});
  if (!latest) return std::unexpected(std::move(latest.error()));
  const std::string subject = lossy_utf8(latest->out);
  rebase.started_here = latest->status.success() && trim(subject).starts_with(fmt::format("{} (", kRebaseReflogAction));
  return rebase;
}

}  // namespace varnel
