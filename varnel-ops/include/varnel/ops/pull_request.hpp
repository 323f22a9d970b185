#pragma once
// Bringing the current branch's pull request up to date: pending work committed and
// pushed, the branch rebased when behind, then the pull request created or its title and
// body rewritten by an agent.

#include <filesystem>
#include <string>

#include "varnel/ops/ops_error.hpp"
#include "varnel/ops/reporter.hpp"

namespace varnel::ops {

struct PrOptions {
  bool refresh = false;  // rewrite title and body even when nothing new was pushed
  bool lint = true;      // lint (with one agent fix) first
};

struct PrOutcome {
  std::string url;       // as gh reports it
  bool created = false;  // a new pull request was made
  bool updated = false;  // the open one was rewritten; neither: it was left as it was
};

// A rebase of its own that an interrupted run left stopped is started over; a pull request
// an interrupted run created is found by its head branch and never made twice.
OpsResult<PrOutcome> create_or_update_pr(const std::filesystem::path& repo, const PrOptions& options,
                                         Reporter& reporter);

}  // namespace varnel::ops
