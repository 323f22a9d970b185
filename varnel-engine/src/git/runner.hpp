#pragma once
// The git layer's own runners, beside the public ones of varnel/engine/git.hpp, and the
// guard against option-like names that every unit of the layer applies.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "varnel/engine/git.hpp"

namespace varnel {

// As run_git, but a failure carries `command` as its command text.
GitResult<std::string> run_git_as(const std::filesystem::path& dir, const GitArgs& args, std::string command);

// As run_git_output, with `env` set for git over the caller's environment.
GitResult<process::Output> run_git_output_with(const std::filesystem::path& dir, const GitArgs& args,
                                               std::vector<std::pair<std::string, std::string>> env);

// As run_git_output, with `input` written to git's standard input.
GitResult<process::Output> run_git_output_fed(const std::filesystem::path& dir, const GitArgs& args,
                                              std::string_view input);

// Ref, remote and revision names never begin with "-", but git would read such an
// argument as an option, and some options (--upload-pack, --receive-pack, --exec) run
// commands. Returns the command failure `command` for the first such name, if any, so
// that the command is never run.
std::optional<GitError> refuse_option_like(std::string_view command, std::initializer_list<std::string_view> names);

}  // namespace varnel
