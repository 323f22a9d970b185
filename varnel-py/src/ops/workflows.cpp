// ops: the workflow functions, one workflow core each, always with the silent reporter.
#include "bind/bind.hpp"
#include "ops/registry.hpp"
#include "varnel/ops/commit.hpp"
#include "varnel/ops/reporter.hpp"

namespace varnel::py {
namespace {

using bind::DefaultedText;
using bind::Flag;
using bind::OptionalText;
using bind::Text;
using bind::TextList;

varnel::ops::OpsResult<bool> py_commit_workflow(std::string repo, bool add, bool lint, bool push, bool create_draft_pr,
                                                std::string task, std::optional<std::vector<std::string>> flow_parents,
                                                std::optional<std::string> message) {
  varnel::ops::SilentReporter reporter;
  const varnel::ops::CommitOptions options{std::move(task),
                                           std::move(flow_parents).value_or(std::vector<std::string>{}),
                                           std::move(message),
                                           add,
                                           lint,
                                           push,
                                           create_draft_pr};
  return varnel::ops::commit_workflow(repo, options, reporter);
}

}  // namespace

// py_create_or_update_pr, py_land, py_next_branch, py_rebase_with_recovery and
// py_abandon_branch follow py_commit_workflow as their workflows arrive.
bool add_ops_functions(PyObject* ops) {
  using bind::add_function;
  return add_function<py_commit_workflow>(ops, "py_commit_workflow", Text{"repo"}, Flag{"add", true},
                                          Flag{"lint", true}, Flag{"push", false}, Flag{"create_draft_pr", true},
                                          DefaultedText{"task", "commit"}, TextList{"flow_parents"},
                                          OptionalText{"message"});
}

}  // namespace varnel::py
