// The engine's result classes, each over the engine record its operation returns.
#include "bind/bind.hpp"
#include "engine/registry.hpp"
#include "varnel/engine/agent.hpp"
#include "varnel/engine/land.hpp"
#include "varnel/engine/rebase.hpp"
#include "varnel/engine/worktrees.hpp"

namespace varnel::py {

// Registers PyLaunchResult over AgentOutput, exposing standard_output and standard_error under the
// Python names stdout and stderr; py_launch_agent and run_step return this record.
bool add_launch_result_class(PyObject* module) {
  return bind::ResultClass<AgentOutput>("PyLaunchResult")
      .property<&AgentOutput::exit_code>("exit_code")
      .property<&AgentOutput::standard_output>("stdout")
      .property<&AgentOutput::standard_error>("stderr")
      .add_to(module);
}

// Registers the three git result classes in order (rebase, branch info, land), stopping at the
// first add_to that fails. These are the records that py_git_rebase, py_git_create_branch and
// py_git_land return.
bool add_git_result_classes(PyObject* module) {
  return bind::ResultClass<RebaseOutcome>("PyRebaseResult")
             .property<&RebaseOutcome::success>("success")
             .property<&RebaseOutcome::conflicts>("conflicts")
             .property<&RebaseOutcome::new_head>("new_head")
             .add_to(module) &&
         bind::ResultClass<BranchInfo>("PyBranchInfo")
             .property<&BranchInfo::old_branch>("old_branch")
             .property<&BranchInfo::old_head>("old_head")
             .property<&BranchInfo::new_branch>("new_branch")
             .add_to(module) &&
         bind::ResultClass<LandOutcome>("PyLandResult")
             .property<&LandOutcome::merged_commit>("merged_commit")
             .property<&LandOutcome::branch_deleted>("branch_deleted")
             .add_to(module);
}

}  // namespace varnel::py
