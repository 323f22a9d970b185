/*
 * Starts git and gh as child processes and turns their outcome into GitResult values. Every runner
 * goes through run, which adds the no-prompt environment, captures output, and maps a failed start
 * or a death by signal to an error. judge and run_git_as then treat a nonzero exit as a command
 * failure and otherwise return stdout as lossy UTF-8, while the *_output variants leave the exit
 * status to their caller. git_command places "-C <dir>" before the arguments; the _in variants and
 * gh pass dir inside the Command instead.
 */
#include "git/runner.hpp"

#include <span>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "varnel/engine/git.hpp"
#include "varnel/engine/interrupts.hpp"
#include "varnel/engine/run_checked.hpp"
#include "varnel/engine/text.hpp"

namespace varnel {

namespace {

// git and gh never wait for an answer on the terminal: a credential they cannot get from a
// helper or an agent is a failure with their own message.
const std::vector<std::pair<std::string, std::string>> kNoPrompts{{"GIT_TERMINAL_PROMPT", "0"},
                                                                  {"GH_PROMPT_DISABLED", "1"}};

// shown drops a leading "-C <dir>" pair so that messages name the command as typed, e.g. {"-C",
// "/r", "status"} becomes "git status". It is called only when building an error.
GitResult<process::Output> run(process::Command command, std::optional<std::string_view> input = std::nullopt) {
  // Appended after any environment the caller set, such as run_git_output_with's
  // GIT_REFLOG_ACTION, so the child gets both.
  command.env.insert(command.env.end(), kNoPrompts.begin(), kNoPrompts.end());
  auto shown = [&command] {
    std::span<const std::string> args = command.args;
    if (args.size() >= 2 && args[0] == "-C") args = args.subspan(2);
    return command_line(command.program, {args.begin(), args.end()});
  };
  auto out = process::run_captured(command, input);
  // A start that fails after SIGINT was seen is reported as interrupted rather than as an I/O
  // error.
  if (!out) {
    if (process::interrupted())
      return std::unexpected(GitError::interrupted("interrupted: " + shown() + " not started"));
    return std::unexpected(GitError::io(std::move(out.error().message)));
  }
  // Killed (most often by the Ctrl-C that reached the whole process group), it answered
  // nothing: its silence must not pass for "no branch" or "not clean".
  if (const int signal = out->status.signal; signal != 0) {
    return std::unexpected(
        GitError::interrupted(fmt::format("interrupted: {} ended by {}", shown(), process::signal_name(signal))));
  }
  // A nonzero exit status is passed through unjudged; judge, run_git_as or the caller decides what
  // it means.
  return std::move(*out);
}

GitResult<std::string> judge(GitResult<process::Output> out, std::string_view program, const GitArgs& args) {
  if (!out) return std::unexpected(std::move(out.error()));
  if (!out->status.success()) {
    // Uses the caller's args, not the built command's, so the "-C <dir>" pair never appears in the
    // message.
    return std::unexpected(GitError::command_failed(command_line(program, args), lossy_utf8(out->err)));
  }
  return lossy_utf8(out->out);
}

}  // namespace

namespace {

process::Command git_command(const std::filesystem::path& dir, const GitArgs& args) {
  process::Command command{"git", {}, {}, {}, false};
  command.args.reserve(args.size() + 2);
  command.args.push_back("-C");
  // The native bytes are passed unchanged, so a directory whose name is not UTF-8 still reaches
  // git as the same path.
  command.args.push_back(dir.native());
  command.args.insert(command.args.end(), args.begin(), args.end());
  return command;
}

}  // namespace

GitResult<process::Output> run_git_output(const std::filesystem::path& dir, const GitArgs& args) {
  return run(git_command(dir, args));
}

GitResult<process::Output> run_git_output_with(const std::filesystem::path& dir, const GitArgs& args,
                                               std::vector<std::pair<std::string, std::string>> env) {
  process::Command command = git_command(dir, args);
  // Replaces the built command's environment with the caller's list; run then appends kNoPrompts
  // to it.
  command.env = std::move(env);
  return run(std::move(command));
}

GitResult<process::Output> run_git_output_fed(const std::filesystem::path& dir, const GitArgs& args,
                                              std::string_view input) {
  return run(git_command(dir, args), input);
}

GitResult<std::string> run_git(const std::filesystem::path& dir, const GitArgs& args) {
  return judge(run_git_output(dir, args), "git", args);
}

GitResult<process::Output> run_git_output_in(const std::filesystem::path& dir, const GitArgs& args) {
  return run(process::Command{"git", args, dir.native(), {}, false});
}

GitResult<std::string> run_git_in(const std::filesystem::path& dir, const GitArgs& args) {
  return judge(run_git_output_in(dir, args), "git", args);
}

// The caller's text replaces the generated command line in the failure, so callers can show a form
// such as "git fetch origin main".
GitResult<std::string> run_git_as(const std::filesystem::path& dir, const GitArgs& args, std::string command) {
  auto out = run_git_output(dir, args);
  if (!out) return std::unexpected(std::move(out.error()));
  if (!out->status.success()) {
    return std::unexpected(GitError::command_failed(std::move(command), lossy_utf8(out->err)));
  }
  return lossy_utf8(out->out);
}

std::optional<GitError> refuse_option_like(std::string_view command, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    // Only the first character counts: "--exec=x" is refused while "a-b" passes. An empty name
    // also passes, which callers rely on for an absent base commit.
    if (name.starts_with('-')) {
      return GitError::command_failed(std::string(command),
                                      fmt::format("refusing to pass '{}' where a name is expected\n", name));
    }
  }
  return std::nullopt;
}

GitResult<process::Output> run_gh_output(const std::filesystem::path& dir, const GitArgs& args) {
  return run(process::Command{"gh", args, dir.native(), {}, false});
}

GitResult<std::string> run_gh(const std::filesystem::path& dir, const GitArgs& args) {
  return judge(run_gh_output(dir, args), "gh", args);
}

}  // namespace varnel
