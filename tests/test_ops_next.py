"""py_next_branch with real git, a bare origin, the stateful fake gh and a fake agent."""
import inspect
import re

import pytest

from support.gh import FakeGh
from varnel import ops

WORDS = r"[a-z]+-[a-z]+"


def test_signature_and_result_class():
    assert str(inspect.signature(ops.py_next_branch)) == (
        "(repo, block=False, create_pr=False, rebase=True, wave_name=None)")
    assert ops.py_next_branch.__doc__ is None


def config(tree, text):
    tree.write(".vn/config.yaml", text)
    tree.commit("config")


def test_hands_the_pull_request_to_auto_merge_and_starts_a_named_branch(flow):
    tree = flow.worktree("feat")
    flow.gh.add("feat")
    tree.write("pending.txt", "mine\n")
    result = ops.py_next_branch(str(tree))
    assert type(result) is ops.PyNextResult
    # The default pattern "{user}.{name}.{timestamp}.{words}", named after the worktree.
    assert re.fullmatch(r"varnel-test\.feat\.\d{8}_\d{4}\." + WORDS, result.new_branch), result.new_branch
    assert tree.branch() == result.new_branch
    assert tree.git("rev-parse", "--abbrev-ref", "@{upstream}") == "origin/" + result.new_branch
    assert flow.origin_file("feat", "pending.txt") == "mine"
    assert flow.gh.pr(1)["autoMergeRequest"]["mergeMethod"] == "SQUASH"
    assert flow.gh.pr(1)["title"] == "add the work"


def test_a_taken_name_gets_random_words_appended(flow):
    tree = flow.worktree("feat")
    config(tree, "branch_names:\n  schema: '{name}'\n")
    tree.git("branch", "wave")
    result = ops.py_next_branch(str(tree), wave_name="wave", rebase=False)
    assert re.fullmatch(r"wave\." + WORDS, result.new_branch), result.new_branch
    assert tree.branch() == result.new_branch


def test_refuses_the_default_branch(flow):
    with pytest.raises(RuntimeError) as caught:
        ops.py_next_branch(str(flow.repo))
    assert caught.value.args == ("cannot run next from main",)
    assert flow.gh.calls == [] and flow.repo.git("branch", "--list") == "* main"


def test_after_a_merged_pull_request_the_new_branch_starts_from_synced_main(flow):
    tree = flow.worktree("feat")
    tree.commit("work", **{"w.txt": "w\n"})
    tree.git("push", "-q")
    flow.repo.git("checkout", "-q", "--detach")  # main must be free to check out in the worktree
    number = flow.gh.add("feat", title="the work")["number"]
    merged = flow.gh.merge_on_origin(number, flow.repo.origin)
    result = ops.py_next_branch(str(tree))
    assert tree.branch() == result.new_branch
    assert tree.head() == merged
    assert tree.git("rev-parse", "main") == merged


def test_block_waits_for_the_merge(fakes, flow):
    tree = flow.worktree("feat")
    flow.gh = FakeGh(fakes, on_auto_merge="MERGED")
    flow.gh.add("feat")
    assert ops.py_next_branch(str(tree), block=True).new_branch

    tree = flow.worktree("other")
    flow.gh = FakeGh(fakes, on_auto_merge="CLOSED")
    flow.gh.add("other")
    with pytest.raises(RuntimeError) as caught:
        ops.py_next_branch(str(tree), block=True)
    assert caught.value.args == ("PR closed without merge",)
    assert tree.branch() == "other"


def test_create_pr_creates_enables_auto_merge_and_does_not_wait(flow):
    tree = flow.worktree("feat")
    tree.commit("work", **{"w.txt": "w\n"})
    tree.git("push", "-q")
    flow.gh.fail("pr create", times=1)  # the commit step's draft fails: no pull request yet
    result = ops.py_next_branch(str(tree), create_pr=True, block=True)
    assert tree.branch() == result.new_branch
    pr = flow.gh.pr(1)
    assert (pr["headRefName"], pr["state"], pr["autoMergeRequest"]["mergeMethod"]) == ("feat", "OPEN", "SQUASH")


def test_a_refused_auto_merge_creates_no_branch_and_keeps_the_work(flow):
    tree = flow.worktree("feat")
    flow.gh.add("feat")
    tree.write("pending.txt", "mine\n")
    flow.gh.fail("pr merge", stderr="not allowed")
    with pytest.raises(RuntimeError) as caught:
        ops.py_next_branch(str(tree))
    assert caught.value.args == ("failed to enable auto-merge",)
    assert tree.branch() == "feat"
    assert tree.git("for-each-ref", "--format=%(refname:short)", "refs/heads").split() == ["feat", "main"]
    assert flow.origin_file("feat", "pending.txt") == "mine"


def test_run_again_gives_the_branch_it_started_until_work_is_done_there(flow):
    tree = flow.worktree("feat")
    flow.gh.add("feat")
    first = ops.py_next_branch(str(tree)).new_branch
    prs, branches = flow.gh.prs, tree.git("for-each-ref", "--format=%(refname:short)", "refs/heads")
    # Nothing happened on the new branch: it is handed back, and nothing else is made.
    assert ops.py_next_branch(str(tree)).new_branch == first
    assert flow.gh.prs == prs and tree.git("for-each-ref", "--format=%(refname:short)", "refs/heads") == branches
    tree.commit("more", **{"more.txt": "more\n"})
    second = ops.py_next_branch(str(tree)).new_branch
    assert second != first and tree.branch() == second
    assert [p["headRefName"] for p in flow.gh.prs] == ["feat", first]
