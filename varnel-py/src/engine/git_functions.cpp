// engine.git: thin wrappers over the git layer, one operation each.
#include "bind/bind.hpp"
#include "engine/registry.hpp"
#include "varnel/engine/git.hpp"
#include "varnel/engine/land.hpp"
#include "varnel/engine/rebase.hpp"
#include "varnel/engine/remote.hpp"
#include "varnel/engine/worktrees.hpp"

namespace varnel::py {
namespace {

using bind::DefaultedText;
using bind::Flag;
using bind::OptionalText;
using bind::Text;

// With no base_commit, the two-argument git_rebase runs; otherwise the commit is passed as a third
// argument.
GitResult<RebaseOutcome> py_git_rebase(std::string worktree, std::string onto, std::optional<std::string> base_commit) {
  return base_commit ? git_rebase(worktree, onto, *base_commit) : git_rebase(worktree, onto);
}

// force_with_lease is passed through unchanged, and Python callers get false unless they set it.
GitResult<void> py_git_push(std::string worktree, bool force_with_lease) {
  return git_push(worktree, force_with_lease);
}

GitResult<void> py_git_push_with_upstream(std::string worktree, std::string remote, std::string branch) {
  return git_push_with_upstream(worktree, remote, branch);
}

// Returns a BranchInfo, which results.cpp registers as PyBranchInfo so the kit can turn it into an
// instance.
GitResult<BranchInfo> py_git_create_branch(std::string worktree, std::string name) {
  return git_create_branch(worktree, name);
}

// Maps the Python strategy name onto git_land's merge_commit flag: "squash" or "squash_merge" give
// false, and "local" or "local_merge" give true. Anything else, for example "rebase", fails with
// "Invalid land strategy" before git_land is called.
std::expected<LandOutcome, bind::Failure> py_git_land(std::string worktree, std::string strategy,
                                                      std::string main_branch) {
  bool merge_commit;
  if (strategy == "squash" || strategy == "squash_merge") {
    merge_commit = false;
  } else if (strategy == "local" || strategy == "local_merge") {
    merge_commit = true;
  } else {
    return std::unexpected(bind::Failure{"Invalid land strategy"});
  }
  auto outcome = git_land(worktree, merge_commit, main_branch);
  // Unlike the other wrappers, which hand back the git layer's result as is, this one turns the
  // engine error into a bind::Failure carrying its display() text, so both kinds of failure reach
  // Python in the same form.
  if (!outcome) return std::unexpected(bind::Failure{outcome.error().display()});
  return std::move(*outcome);
}

// Like the one-line wrappers below, this passes its arguments straight through and returns the git
// layer's GitResult unchanged for the kit to convert.
GitResult<std::string> py_git_get_default_branch(std::string repo) { return git_get_default_branch(repo); }

// The result is a GitResult<bool>, so a failed check is an error, distinct from a false answer.
GitResult<bool> py_git_is_clean(std::string repo) { return git_is_clean(repo); }

GitResult<void> py_git_stage_all(std::string repo) { return git_stage_all(repo); }

GitResult<void> py_git_commit(std::string repo, std::string message) { return git_commit(repo, message); }

GitResult<void> py_git_delete_remote_branch(std::string repo, std::string remote, std::string branch) {
  return git_delete_remote_branch(repo, remote, branch);
}

GitResult<void> py_git_delete_local_branch(std::string repo, std::string branch) {
  return git_delete_local_branch(repo, branch);
}

GitResult<bool> py_git_pr_exists(std::string repo) { return git_pr_exists(repo); }

GitResult<std::string> py_git_pr_create_draft(std::string repo) { return git_pr_create_draft(repo); }

GitResult<void> py_git_pr_merge_squash_auto(std::string repo) { return git_pr_merge_squash_auto(repo); }

// main_branch defaults to "main" at registration, as it does for py_git_land.
GitResult<bool> py_git_sync_main(std::string repo, std::string main_branch) { return git_sync_main(repo, main_branch); }

GitResult<void> py_git_worktree_remove(std::string repo, std::string path) { return git_worktree_remove(repo, path); }

GitResult<void> py_git_worktree_move(std::string repo, std::string old_path, std::string new_path) {
  return git_worktree_move(repo, old_path, new_path);
}

// All four strings are forwarded in the same order, and none is checked here.
GitResult<void> py_git_worktree_add(std::string repo, std::string path, std::string branch, std::string start_point) {
  return git_worktree_add(repo, path, branch, start_point);
}

GitResult<std::string> py_git_rev_parse(std::string repo, std::string refspec) { return git_rev_parse(repo, refspec); }

}  // namespace

// Registers the wrappers in this order; the && chain stops at the first add_function that returns
// false and reports that failure to build_engine_module.
bool add_git_functions(PyObject* git) {
  using bind::add_function;
  // Each spec list names the Python arguments in the wrapper's parameter order. OptionalText fills
  // a std::optional parameter, Flag fills a bool with its default, and DefaultedText fills a
  // string with its default.
  return add_function<py_git_rebase>(git, "py_git_rebase", Text{"worktree"}, Text{"onto"},
                                     OptionalText{"base_commit"}) &&
         add_function<py_git_push>(git, "py_git_push", Text{"worktree"}, Flag{"force_with_lease", false}) &&
         add_function<py_git_push_with_upstream>(git, "py_git_push_with_upstream", Text{"worktree"}, Text{"remote"},
                                                 Text{"branch"}) &&
         add_function<py_git_create_branch>(git, "py_git_create_branch", Text{"worktree"}, Text{"name"}) &&
         add_function<py_git_land>(git, "py_git_land", Text{"worktree"}, Text{"strategy"},
                                   DefaultedText{"main_branch", "main"}) &&
         add_function<py_git_get_default_branch>(git, "py_git_get_default_branch", Text{"repo"}) &&
         add_function<py_git_is_clean>(git, "py_git_is_clean", Text{"repo"}) &&
         add_function<py_git_stage_all>(git, "py_git_stage_all", Text{"repo"}) &&
         add_function<py_git_commit>(git, "py_git_commit", Text{"repo"}, Text{"message"}) &&
         add_function<py_git_delete_remote_branch>(git, "py_git_delete_remote_branch", Text{"repo"}, Text{"remote"},
                                                   Text{"branch"}) &&
         add_function<py_git_delete_local_branch>(git, "py_git_delete_local_branch", Text{"repo"}, Text{"branch"}) &&
         add_function<py_git_pr_exists>(git, "py_git_pr_exists", Text{"repo"}) &&
         add_function<py_git_pr_create_draft>(git, "py_git_pr_create_draft", Text{"repo"}) &&
         add_function<py_git_pr_merge_squash_auto>(git, "py_git_pr_merge_squash_auto", Text{"repo"}) &&
         add_function<py_git_sync_main>(git, "py_git_sync_main", Text{"repo"}, DefaultedText{"main_branch", "main"}) &&
         add_function<py_git_worktree_remove>(git, "py_git_worktree_remove", Text{"repo"}, Text{"path"}) &&
         add_function<py_git_worktree_move>(git, "py_git_worktree_move", Text{"repo"}, Text{"old_path"},
                                            Text{"new_path"}) &&
         add_function<py_git_worktree_add>(git, "py_git_worktree_add", Text{"repo"}, Text{"path"}, Text{"branch"},
                                           Text{"start_point"}) &&
         add_function<py_git_rev_parse>(git, "py_git_rev_parse", Text{"repo"}, Text{"refspec"});
}

}  // namespace varnel::py
