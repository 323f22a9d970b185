#pragma once
// Where a worktree's own git directory is, found as git finds it, for reading the state
// git keeps there (a rebase or merge under way) without starting git.

#include <filesystem>
#include <optional>
#include <string>

namespace varnel {

// The git directory of the worktree holding `dir`: the nearest ".git" upwards, either the
// directory itself or a file "gitdir: <path>". Nothing when there is none.
std::optional<std::filesystem::path> git_dir_of(const std::filesystem::path& dir);

// The first line of the file `name` in `git_dir`, without its terminator; nothing when it
// cannot be read.
std::optional<std::string> git_dir_line(const std::filesystem::path& git_dir, const char* name);

}  // namespace varnel
