// ops: the workflow functions, one workflow core each, always with the silent reporter, so
// that no call prints progress or waits for an answer.
#include "bind/bind.hpp"
#include "ops/registry.hpp"
#include "ops/results.hpp"
#include "varnel/ops/abandon.hpp"
#include "varnel/ops/commit.hpp"
#include "varnel/ops/land.hpp"
#include "varnel/ops/next.hpp"
#include "varnel/ops/pull_request.hpp"
#include "varnel/ops/rebase_recovery.hpp"
#include "varnel/ops/reporter.hpp"

namespace varnel::py {
namespace {

using bind::DefaultedText;
using bind::Flag;
using bind::OptionalText;
using bind::Text;
using bind::TextList;
using varnel::ops::OpsResult;
using varnel::ops::SilentReporter;

// Runs commit_workflow with options built from the call's arguments.
OpsResult<bool> py_commit_workflow(std::string repo, bool add, bool lint, bool push, bool create_draft_pr,
                                   std::string task, std::optional<std::vector<std::string>> flow_parents,
                                   std::optional<std::string> message) {
  // Each wrapper makes its own SilentReporter, which lives only for the duration of that call.
  SilentReporter reporter;
  // The options are const and fully built before the call, and an omitted flow_parents becomes an
  // empty list.
  const varnel::ops::CommitOptions options{.task = std::move(task),
                                           .flow_parents = std::move(flow_parents).value_or(std::vector<std::string>{}),
                                           .message = std::move(message),
                                           .add = add,
                                           .lint = lint,
                                           .push = push,
                                           .create_draft_pr = create_draft_pr};
  // commit_workflow's bool result, or its error, passes straight back to the kit for conversion.
  return varnel::ops::commit_workflow(repo, options, reporter);
}

// Forwards refresh and lint as an options aggregate and returns the PrOutcome itself, which
// ops/results.cpp registers as PyPrResult.
OpsResult<varnel::ops::PrOutcome> py_create_or_update_pr(std::string repo, bool refresh, bool lint) {
  SilentReporter reporter;
  return varnel::ops::create_or_update_pr(repo, {.refresh = refresh, .lint = lint}, reporter);
}

// Whatever ops::land returns on success is discarded, and success is reported only as merged=true;
// a failure's error is moved into the unexpected unchanged.
OpsResult<ops_results::LandResult> py_land(std::string repo, bool strict, bool local, bool create_pr,
                                           std::optional<std::string> worktree, bool lint) {
  SilentReporter reporter;
  const varnel::ops::LandOptions options{
      .worktree = std::move(worktree), .strict = strict, .local = local, .create_pr = create_pr, .lint = lint};
  // The if-initialiser keeps landed scoped to this check.
  if (auto landed = varnel::ops::land(repo, options, reporter); !landed) {
    return std::unexpected(std::move(landed.error()));
  }
  return ops_results::LandResult{true};
}

OpsResult<ops_results::NextResult> py_next_branch(std::string repo, bool block, bool create_pr, bool rebase,
                                                  std::optional<std::string> wave_name) {
  SilentReporter reporter;
  // wave_name may be absent and is moved into the options unchanged.
  const varnel::ops::NextOptions options{
      .wave_name = std::move(wave_name), .block = block, .create_pr = create_pr, .rebase = rebase};
  // The branch name that next_branch returns becomes NextResult.new_branch, and an error returns
  // before any result is made.
  auto name = varnel::ops::next_branch(repo, options, reporter);
  if (!name) return std::unexpected(std::move(name.error()));
  return ops_results::NextResult{std::move(*name)};
}

OpsResult<ops_results::RebaseResult> py_rebase_with_recovery(std::string repo, std::string onto, bool push) {
  SilentReporter reporter;
  // As in py_land, success becomes success=true, so this path never yields a RebaseResult with
  // success false.
  auto rebased = varnel::ops::rebase_with_recovery(repo, {.onto = std::move(onto), .push = push}, reporter);
  if (!rebased) return std::unexpected(std::move(rebased.error()));
  return ops_results::RebaseResult{true};
}

OpsResult<void> py_abandon_branch(std::string repo, std::optional<std::string> branch, bool force) {
  SilentReporter reporter;
  // Passes the workflow's void result straight back.
  return varnel::ops::abandon_branch(repo, {.branch = std::move(branch), .force = force}, reporter);
}

}  // namespace

// Registers the six workflows in the order registry.hpp lists; the && chain stops at the first
// add_function that fails.
bool add_ops_functions(PyObject* ops) {
  using bind::add_function;
  // The defaults set here are what Python callers get: add, lint and create_draft_pr default to
  // true, push to false, and task to "commit".
  return add_function<py_commit_workflow>(ops, "py_commit_workflow", Text{"repo"}, Flag{"add", true},
                                          Flag{"lint", true}, Flag{"push", false}, Flag{"create_draft_pr", true},
                                          DefaultedText{"task", "commit"}, TextList{"flow_parents"},
                                          OptionalText{"message"}) &&
         add_function<py_create_or_update_pr>(ops, "py_create_or_update_pr", Text{"repo"}, Flag{"refresh", false},
                                              Flag{"lint", true}) &&
         add_function<py_land>(ops, "py_land", Text{"repo"}, Flag{"strict", false}, Flag{"local", false},
                               Flag{"create_pr", false}, OptionalText{"worktree"}, Flag{"lint", true}) &&
         add_function<py_next_branch>(ops, "py_next_branch", Text{"repo"}, Flag{"block", false},
                                      Flag{"create_pr", false}, Flag{"rebase", true}, OptionalText{"wave_name"}) &&
         add_function<py_rebase_with_recovery>(ops, "py_rebase_with_recovery", Text{"repo"}, Text{"onto"},
                                               Flag{"push", true}) &&
         add_function<py_abandon_branch>(ops, "py_abandon_branch", Text{"repo"}, OptionalText{"branch"},
                                         Flag{"force", false});
}

}  // namespace varnel::py
