"""py_abandon_branch: the pull request closed, the remote and local branch deleted, the
worktree removed; refused while work would be lost unless forced."""
import inspect

import pytest

from varnel import ops


def refused(text, *args, **kwargs):
    with pytest.raises(RuntimeError) as caught:
        ops.py_abandon_branch(*args, **kwargs)
    assert caught.value.args == (text,)


def test_signature():
    assert str(inspect.signature(ops.py_abandon_branch)) == "(repo, branch=None, force=False)"
    assert ops.py_abandon_branch.__doc__ is None


@pytest.mark.parametrize("dirty", [False, True])
def test_abandon_removes_everything_of_the_branch(flow, dirty):
    tree = flow.worktree("feat/x")
    number = flow.gh.add("feat/x")["number"]
    if dirty:
        tree.write("scrap.txt", "thrown away on purpose\n")
    # From the worktree itself, naming nothing: its current branch is meant.
    assert ops.py_abandon_branch(str(tree), force=dirty) is None
    assert flow.gh.pr(number)["state"] == "CLOSED"
    # Found through its head branch, then closed by number.
    assert flow.gh.argvs[1:] == [["pr", "list", "--head", "feat/x", "--json", "url,state,isDraft,number"],
                                 ["pr", "close", str(number)]]
    assert {c.cwd for c in flow.gh.calls[1:]} == {str(flow.repo.path)}
    assert not tree.path.exists()
    assert not flow.origin_has("refs/heads/feat/x")
    assert flow.repo.git("branch", "--list", "feat/x") == ""


def test_without_pull_request_or_remote_branch_only_local_things_go(flow):
    tree = flow.worktree("local-only", push=False)
    ops.py_abandon_branch(str(flow.repo), branch="local-only")
    assert not tree.path.exists()
    assert flow.repo.git("branch", "--list", "local-only") == ""
    assert flow.gh.subcommands() == ["--version", "pr list"]


# Hiding untracked files from `git status` hides no work from the check.
@pytest.mark.parametrize("show_untracked", [None, "no"])
def test_uncommitted_work_is_refused_and_left_in_place(flow, show_untracked):
    tree = flow.worktree("feat")
    number = flow.gh.add("feat")["number"]
    if show_untracked:
        flow.repo.git("config", "status.showUntrackedFiles", show_untracked)
    tree.write("work.txt", "not committed\n")
    refused("uncommitted changes; use --force", str(flow.repo), branch="feat")
    assert (tree.path / "work.txt").read_text() == "not committed\n"
    assert flow.gh.calls == [] and flow.gh.pr(number)["state"] == "OPEN"
    assert flow.origin_has("refs/heads/feat")


def test_refusals_before_anything_is_touched(flow):
    flow.repo.git("branch", "no-tree")
    refused("no worktree found for 'no-tree'", str(flow.repo), branch="no-tree")
    # The default branch would be deleted on origin.
    refused("cannot abandon main", str(flow.repo))
    refused("cannot abandon main", str(flow.repo), branch="main", force=True)
    flow.repo.git("checkout", "-q", "--detach")
    refused("not on a branch", str(flow.repo))
    assert flow.gh.calls == []
    assert flow.repo.git("branch", "--list", "no-tree") != "" and flow.origin_has("refs/heads/main")


def test_a_worktree_that_is_not_there_is_named(flow, tmp_path):
    gone = tmp_path / "repo.gone"
    refused("worktree not found: {}".format(gone), str(gone))
    assert flow.gh.calls == []


def test_an_abandon_cut_short_after_the_worktree_went_is_finished_by_branch(flow):
    tree = flow.worktree("feat")
    number = flow.gh.add("feat")["number"]
    # What a run stopped right after removing the worktree leaves: the record of the
    # abandon, and everything but the worktree.
    flow.repo.git("config", "branch.feat.vnabandon", str(tree.path))
    flow.repo.git("worktree", "remove", "--force", str(tree.path))
    ops.py_abandon_branch(str(flow.repo), branch="feat")
    assert flow.gh.pr(number)["state"] == "CLOSED" and not flow.origin_has("refs/heads/feat")
    assert flow.repo.git("branch", "--list", "feat") == ""
    assert flow.repo.git("config", "--get-regexp", "vnabandon", check=False) == ""
