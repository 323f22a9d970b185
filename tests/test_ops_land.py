"""py_land with real git, a bare origin, the stateful fake gh and a fake agent: locally or
through GitHub's auto-merge, after clearing scratch/."""
import inspect
import os

import pytest

from varnel import engine, ops

MESSAGE = {"title": "land the work", "body": "Why it matters."}


def test_signature_and_result_class():
    assert str(inspect.signature(ops.py_land)) == (
        "(repo, strict=False, local=False, create_pr=False, worktree=None, lint=True)")
    assert ops.py_land.__doc__ is None


def feature_in_main_checkout(flow, branch="feat"):
    """The main checkout on a pushed feature branch: a local land can check out main there."""
    flow.repo.git("checkout", "-q", "-b", branch)
    flow.repo.commit("feature work", **{"f.txt": "feature\n"})
    flow.repo.git("push", "-q", "-u", "origin", branch)
    return flow.repo


def test_local_land_merges_clears_scratch_and_deletes_the_remote_branch(flow):
    repo = feature_in_main_checkout(flow)
    repo.write("scratch/notes.md", "notes\n")
    repo.write("scratch/deep/plan.md", "plan\n")
    repo.commit("notes")
    repo.write("pending.txt", "not yet committed\n")
    flow.answer({"title": "pending", "body": ""})

    result = ops.py_land(str(repo), local=True)
    assert type(result) is ops.PyLandResult and result.merged is True
    assert not isinstance(result, engine.PyLandResult)
    assert repo.branch() == "main"
    assert repo.git("log", "-1", "--format=%s") == "Merge feat"
    subjects = repo.git("log", "--format=%s", "HEAD^2").splitlines()
    assert subjects[:2] == ["vn land: clear scratch/", "vn commit: pending"]
    # Pending work landed; scratch/ is empty but still there.
    assert (repo.path / "pending.txt").read_text() == "not yet committed\n"
    assert os.listdir(repo.path / "scratch") == []
    assert not flow.origin_has("refs/heads/feat")
    # A local land never talks to GitHub: not even for a draft pull request.
    assert flow.gh.calls == []


def test_a_local_land_survives_the_next_sync_of_main(flow):
    repo = feature_in_main_checkout(flow)
    flow.answer({"title": "unused", "body": ""})
    ops.py_land(str(repo), local=True, lint=False)
    landed = repo.head()
    assert repo.git("rev-parse", "origin/main") != landed  # the merge is only local

    tree = flow.worktree("feat2")
    tree.write("pending.txt", "next piece\n")
    with pytest.raises(RuntimeError) as caught:
        ops.py_create_or_update_pr(str(tree), lint=False)
    assert caught.value.args == ("main has commits that origin/main lacks; sync aborted",)
    assert repo.head() == landed and repo.git("log", "-1", "--format=%s") == "Merge feat"


def test_github_land_edits_readies_and_enables_squash_auto_merge(flow):
    tree = flow.worktree("feat")
    tree.commit("work", **{"w.txt": "w\n"})
    tree.git("push", "-q")
    flow.gh.add("feat", draft=True)
    flow.answer(MESSAGE)

    assert ops.py_land(str(tree)).merged
    pr = flow.gh.pr(1)
    assert (pr["title"], pr["body"], pr["isDraft"]) == (MESSAGE["title"], MESSAGE["body"], False)
    assert pr["autoMergeRequest"] == {"mergeMethod": "SQUASH", "commitHeadline": MESSAGE["title"],
                                      "commitBody": MESSAGE["body"]}
    assert pr["state"] == "OPEN"  # land does not wait for GitHub
    assert ["pr", "edit", "--title", MESSAGE["title"], "--body", MESSAGE["body"]] in flow.gh.argvs
    assert flow.gh.argvs[-3:] == [
        ["pr", "ready"],
        ["pr", "merge", "--squash", "--auto", "--subject", MESSAGE["title"], "--body", MESSAGE["body"]],
        ["pr", "view", "--json", "url", "-q", ".url"]]
    assert flow.browser.argvs == [[pr["url"]]]


def test_a_blank_body_passes_no_body_to_the_merge(flow):
    tree = flow.worktree("feat")
    flow.gh.add("feat")
    flow.answer({"title": "t", "body": "  \n "})
    ops.py_land(str(tree), lint=False)
    merge = [a for a in flow.gh.argvs if a[:2] == ["pr", "merge"]]
    assert merge == [["pr", "merge", "--squash", "--auto", "--subject", "t"]]


def test_worktree_is_a_path_or_a_branch_beside_the_main_checkout(flow, monkeypatch):
    tree = flow.worktree("feat/x")
    flow.gh.add("feat/x")
    monkeypatch.chdir(flow.repo.path.parent)
    # A relative path from the current directory, then a branch name.
    for worktree in (tree.path.name, "feat/x"):
        ops.py_land(str(flow.repo), worktree=worktree, lint=False)
        assert {c.cwd for c in flow.gh.calls if c.argv[:2] == ["pr", "merge"]} == {str(tree.path)}
    with pytest.raises(RuntimeError) as caught:
        ops.py_land(str(flow.repo), worktree="nowhere")
    assert caught.value.args == ("worktree not found: nowhere",)


def test_strict_refuses_a_dirty_tree_before_anything_runs(flow):
    tree = flow.worktree("feat")
    tree.write("pending.txt", "mine\n")
    log = flow.log_git()
    with pytest.raises(RuntimeError) as caught:
        ops.py_land(str(tree), strict=True)
    assert caught.value.args == ("uncommitted changes; commit, stash, or rerun without --strict",)
    assert flow.gh.calls == [] and flow.agent.calls == []
    assert all("commit" not in a and "push" not in a for a in log.argvs)
    assert (tree.path / "pending.txt").read_text() == "mine\n"


def test_without_pull_request_the_land_stops_after_the_scratch_commit(flow):
    tree = flow.worktree("feat")
    tree.commit("notes", **{"scratch/n.md": "n\n"})
    tree.git("push", "-q")
    with pytest.raises(RuntimeError) as caught:
        ops.py_land(str(tree), strict=True)
    assert caught.value.args == ("no open PR found; run vn ops pr or use --create-pr",)
    assert flow.origin_file("feat", "scratch/n.md") == ""
    assert tree.git("log", "-1", "--format=%s", "origin/feat") == "vn land: clear scratch/"

    assert ops.py_land(str(tree), strict=True, create_pr=True).merged
    assert flow.gh.pr(1)["autoMergeRequest"]["mergeMethod"] == "SQUASH"


def test_pending_work_is_committed_and_pushed_even_when_the_land_fails(flow):
    tree = flow.worktree("feat")
    tree.write("pending.txt", "mine\n")
    flow.gh.fail("pr merge", stderr="auto-merge is not allowed for this repository")
    with pytest.raises(RuntimeError) as caught:
        ops.py_land(str(tree))
    assert caught.value.args == ("command failed: gh pr merge --squash --auto --subject add the work\n"
                                 "auto-merge is not allowed for this repository",)
    assert flow.origin_file("feat", "pending.txt") == "mine"


def test_clearing_scratch_never_deletes_outside_the_worktree(flow, tmp_path):
    outside = tmp_path / "my-notes"
    outside.mkdir()
    (outside / "keep.md").write_text("precious\n")
    tree = flow.worktree("feat")
    (tree.path / "scratch").mkdir()
    (tree.path / "scratch" / "draft.md").write_text("draft\n")
    os.symlink(outside, tree.path / "scratch" / "linked")
    flow.gh.add("feat")
    ops.py_land(str(tree), lint=False)
    assert os.listdir(tree.path / "scratch") == []
    assert (outside / "keep.md").read_text() == "precious\n"

    # A scratch/ that is itself a link is left alone.
    os.rmdir(tree.path / "scratch")
    os.symlink(outside, tree.path / "scratch")
    ops.py_land(str(tree), lint=False)
    assert os.listdir(outside) == ["keep.md"]
