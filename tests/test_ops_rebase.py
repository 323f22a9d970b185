"""py_rebase_with_recovery with real git, a bare origin and a fake agent: one agent run on
conflicts, one retry, never a loop."""
import inspect
import os

import pytest

from support.workflow import prompt_of
from varnel import engine, ops

TASK = ("<vn:task>\nResolve git rebase conflicts.\n\nConflicts:\na.txt\nb.txt\n\n"
        "Fix conflicts and ensure the rebase can be retried.\n</vn:task>")
# What an agent that resolves the conflicts does: the rebase itself, keeping the branch's side.
RESOLVE = "git -c core.editor=true rebase -q -X theirs origin/main >/dev/null 2>&1"


def engine_rebases(log, tree):
    """The rebases the workflow started (not their aborts)."""
    return [a[3:] for a in log.argvs if a[:3] == ["-C", str(tree.path), "rebase"] and a[3:] != ["--abort"]]


@pytest.fixture
def conflicted(flow):
    """A branch `feat` in a worktree and main on origin, both changing a.txt and b.txt."""
    flow.repo.commit("base", **{"a.txt": "base\n", "b.txt": "base\n"})
    flow.repo.git("push", "-q")
    tree = flow.worktree("feat")
    tree.commit("feat side", **{"a.txt": "feat\n", "b.txt": "feat\n"})
    tree.git("push", "-q")
    flow.repo.commit("main side", **{"a.txt": "main\n", "b.txt": "main\n"})
    flow.repo.git("push", "-q")
    return tree


def test_signature_and_result():
    assert str(inspect.signature(ops.py_rebase_with_recovery)) == "(repo, onto, push=True)"
    assert ops.py_rebase_with_recovery.__doc__ is None


def test_clean_rebase_fetches_origin_branch_and_pushes_only_when_asked(flow):
    tree = flow.worktree("feat")
    tree.commit("feat", **{"f.txt": "f\n"})
    tree.git("push", "-q")
    pushed = tree.head()
    flow.repo.commit("main moves", **{"m.txt": "m\n"})
    flow.repo.git("push", "-q")
    flow.repo.git("update-ref", "refs/remotes/origin/main", "HEAD~1")  # stale until fetched
    log = flow.log_git()

    result = ops.py_rebase_with_recovery(str(tree), "origin/main", push=False)
    assert type(result) is ops.PyRebaseResult and result.success is True
    assert not isinstance(result, engine.PyRebaseResult)
    assert ["-C", str(tree.path), "fetch", "origin", "main"] in log.argvs
    assert tree.git("rev-parse", "HEAD~1") == flow.repo.head()
    assert flow.gh.calls == [] and flow.agent.calls == []
    assert tree.git("rev-parse", "origin/feat") == pushed  # not pushed

    assert ops.py_rebase_with_recovery(str(tree), "main").success
    assert len([a for a in log.argvs if a[2:3] == ["fetch"]]) == 1  # no fetch for a local branch
    assert flow.origin_has("feat") and tree.git("ls-remote", "origin", "feat").split()[0] == tree.head()


def test_conflicts_go_to_the_agent_once_and_the_rebase_is_retried_once(flow, conflicted):
    context = engine.py_gather_context(str(conflicted), run_mode="auto").format()
    flow.answer(stdout="resolved\n", script=RESOLVE)
    log = flow.log_git()

    assert ops.py_rebase_with_recovery(str(conflicted), "origin/main").success
    assert len(flow.agent.calls) == 1
    assert prompt_of(flow.agent.calls[0]) == context + "\n\n" + TASK
    assert flow.agent.calls[0].cwd == str(conflicted)
    assert [a for a in log.argvs if a == ["status"]] == [["status"]]
    assert engine_rebases(log, conflicted) == [["origin/main"], ["origin/main"]]
    # Rebased on main and pushed over the diverged remote branch.
    assert conflicted.git("rev-parse", "HEAD~1") == flow.repo.head()
    assert conflicted.git("ls-remote", "origin", "feat").split()[0] == conflicted.head()


def test_unresolved_conflicts_fail_after_exactly_one_agent_run(flow, conflicted):
    conflicted.write("notes.txt", "mine, not committed\n")
    before = conflicted.head()
    log = flow.log_git()
    with pytest.raises(RuntimeError) as caught:
        ops.py_rebase_with_recovery(str(conflicted), "origin/main")
    assert caught.value.args == ("rebase failed",)
    assert len(flow.agent.calls) == 1
    assert len(engine_rebases(log, conflicted)) == 2
    # Nothing lost: the branch and the uncommitted file are as they were.
    assert conflicted.head() == before
    assert (conflicted.path / "notes.txt").read_text() == "mine, not committed\n"


@pytest.mark.parametrize("onto, dirty", [("origin/main", True), ("origin/", False), ("no-such-branch", False)])
def test_a_rebase_that_fails_without_conflicts_runs_no_agent(flow, conflicted, onto, dirty):
    if dirty:
        conflicted.write("a.txt", "edited, not committed\n")  # git refuses to rebase a dirty tree
    with pytest.raises(RuntimeError) as caught:
        ops.py_rebase_with_recovery(str(conflicted), onto)
    assert caught.value.args == ("rebase failed",)
    assert flow.agent.calls == []
    if dirty:
        assert (conflicted.path / "a.txt").read_text() == "edited, not committed\n"


def test_a_failing_agent_stops_before_the_retry(flow, conflicted):
    flow.answer(stdout="", stderr="out of credits", exit_code=2)
    log = flow.log_git()
    with pytest.raises(RuntimeError) as caught:
        ops.py_rebase_with_recovery(str(conflicted), "origin/main")
    assert caught.value.args[0].startswith("agent failed: out of credits")
    assert len(engine_rebases(log, conflicted)) == 1
    assert ["status"] not in log.argvs


def test_a_rebase_someone_else_left_stopped_is_refused_untouched(flow, conflicted):
    conflicted.git("rebase", "origin/main", check=False)  # stops on the conflicts
    conflicted.write("a.txt", "resolved by hand\n")
    with pytest.raises(RuntimeError) as caught:
        ops.py_rebase_with_recovery(str(conflicted), "origin/main")
    assert caught.value.args == ("a rebase is under way in {}; finish it (git rebase --continue) or drop it "
                                 "(git rebase --abort), then run again".format(conflicted.path),)
    assert (conflicted.path / "a.txt").read_text() == "resolved by hand\n"
    assert os.path.isdir(conflicted.git("rev-parse", "--path-format=absolute", "--git-path", "rebase-merge"))
    assert flow.agent.calls == []
