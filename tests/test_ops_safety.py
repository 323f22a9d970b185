"""The workflows in the layout people hand branches off in: a main checkout that stays on
main, linked worktrees beside it, a bare origin that a teammate's clone pushes to. Nothing
of theirs or of the user's may be overwritten, deleted or acted on by mistake."""
import inspect
import os

import pytest

from support.gh import FakeGh
from support.repos import Repo, git
from varnel import engine, ops


PATH_NAMES = {"repo", "repo_root", "worktree", "cwd", "path", "old_path", "new_path"}


def raises(text, call, *args, **kwargs):
    with pytest.raises(RuntimeError) as caught:
        call(*args, **kwargs)
    assert caught.value.args == (text,)
    return caught.value


def teammate(flow, tmp_path, name="teammate"):
    """A clone of origin of someone else's, with an identity of its own."""
    path = tmp_path / name
    git(tmp_path, "clone", "-q", str(flow.repo.origin), str(path))
    clone = Repo(path, flow.repo.origin)
    clone.git("config", "user.name", "Teammate")
    return clone


def snapshot(flow, *trees):
    """Everything a wrong move would change: origin's refs, the local refs, the pull
    requests, each tree's HEAD and status."""
    return (git(flow.repo.origin, "for-each-ref"), flow.repo.git("for-each-ref"), flow.gh.prs,
            [(t.git("rev-parse", "HEAD"), t.git("status", "--porcelain")) for t in (flow.repo, *trees)])


# Pushes never overwrite what this repository has not seen.

def test_the_forced_retry_never_replaces_a_teammates_commit(flow, tmp_path):
    tree = flow.worktree("feat")
    tree.commit("mine", **{"mine.txt": "1\n"})
    tree.git("push", "-q")
    mate = teammate(flow, tmp_path)
    mate.git("checkout", "-q", "feat")
    theirs = mate.commit("theirs", **{"theirs.txt": "theirs\n"})
    mate.git("push", "-q")
    # Something fetches in the background (an editor, another worktree's pull).
    flow.repo.git("fetch", "-q", "origin")
    tree.write("more.txt", "more\n")

    error = raises("git error: git command failed: git push origin refs/heads/feat:refs/heads/feat",
                   ops.py_commit_workflow, str(tree), push=True, lint=False, message="more")
    assert "rejected" in error.stderr
    assert git(flow.repo.origin, "rev-parse", "feat") == theirs


def test_a_branch_this_repository_rewrote_is_force_pushed(flow):
    tree = flow.worktree("feat")
    tree.commit("first", **{"a.txt": "1\n"})
    tree.git("push", "-q")
    tree.git("commit", "-q", "--amend", "-m", "first, amended")
    ops.py_commit_workflow(str(tree), push=True, lint=False)
    assert git(flow.repo.origin, "rev-parse", "feat") == tree.head()


def test_a_push_refused_for_another_reason_is_not_retried_as_a_force(flow):
    tree = flow.worktree("feat")
    tree.commit("first", **{"a.txt": "1\n"})
    tree.git("push", "-q")
    before = git(flow.repo.origin, "rev-parse", "feat")
    tree.commit("second", **{"b.txt": "2\n"})
    hook = flow.repo.origin / "hooks" / "pre-receive"
    hook.write_text("#!/bin/sh\necho 'protected branch' >&2\nexit 1\n")
    hook.chmod(0o755)
    log = flow.log_git()
    with pytest.raises(RuntimeError) as caught:
        ops.py_commit_workflow(str(tree), push=True, lint=False)
    assert "protected branch" in caught.value.stderr
    pushes = [a for a in log.argvs if "push" in a]
    assert len(pushes) == 1 and not any(a.startswith("--force") for a in pushes[0])
    assert git(flow.repo.origin, "rev-parse", "feat") == before


def test_pushes_go_to_the_same_named_branch_whatever_the_upstream_says(flow):
    # Made the way people make a branch off origin's main: its upstream is origin/main.
    path = flow.repo.path.parent / "repo.feat"
    flow.repo.git("worktree", "add", "-q", "-b", "feat", str(path), "origin/main")
    tree = Repo(path, flow.repo.origin)
    tree.git("config", "push.default", "upstream")
    main_before = git(flow.repo.origin, "rev-parse", "main")
    tree.write("work.txt", "work\n")
    ops.py_commit_workflow(str(tree), push=True, lint=False, message="work")
    assert git(flow.repo.origin, "rev-parse", "main") == main_before
    assert git(flow.repo.origin, "rev-parse", "feat") == tree.head()
    # Rewritten and pushed again: the forced retry also goes to origin's feat.
    tree.git("commit", "-q", "--amend", "-m", "work, amended")
    ops.py_commit_workflow(str(tree), push=True, lint=False)
    assert git(flow.repo.origin, "rev-parse", "main") == main_before
    assert git(flow.repo.origin, "rev-parse", "feat") == tree.head()


# The right repository, the right worktree.

def _path_calls():
    """(function, path parameter, arguments) for every path parameter of every function:
    the parameter empty, every other required one a harmless text."""
    for module in (engine, engine.git, ops):
        for name in module.__all__:
            function = getattr(module, name)
            if isinstance(function, type) or not callable(function):
                continue
            params = inspect.signature(function).parameters
            for param in params:
                if param in PATH_NAMES:
                    kwargs = {p: "x" for p, v in params.items() if v.default is inspect.Parameter.empty}
                    kwargs[param] = ""
                    yield pytest.param(function, param, kwargs, id="{}-{}".format(name, param))


@pytest.mark.parametrize("function, param, kwargs", list(_path_calls()))
def test_an_empty_path_is_refused_before_anything_runs(function, param, kwargs, fakes, monkeypatch):
    monkeypatch.setenv("PATH", str(fakes.bin))  # any program started would be recorded
    git_fake = fakes.program("git")
    with pytest.raises(ValueError) as caught:
        function(**kwargs)
    assert caught.value.args == ("argument '{}': empty path".format(param),)
    assert git_fake.calls == []


def test_abandon_of_an_empty_path_touches_nothing(flow, monkeypatch):
    tree = flow.worktree("feat")
    tree.commit("unpushed", **{"u.txt": "u\n"})
    flow.gh.add("feat")
    monkeypatch.chdir(tree.path)
    before = snapshot(flow, tree)
    with pytest.raises(ValueError):
        ops.py_abandon_branch("", force=True)
    assert snapshot(flow, tree) == before


def test_worktree_paths_are_read_byte_exact(flow):
    # "repo.feat " (trailing space) holds feat; "repo.feat" another branch with work in it.
    spaced = flow.repo.path.parent / "repo.feat "
    flow.repo.git("worktree", "add", "-q", "-b", "feat", str(spaced), "main")
    neighbour = flow.repo.path.parent / "repo.feat"
    flow.repo.git("worktree", "add", "-q", "-b", "feat-other", str(neighbour), "main")
    (neighbour / "precious.txt").write_text("uncommitted\n")

    ops.py_abandon_branch(str(flow.repo), branch="feat", force=True)
    assert not spaced.exists()
    assert (neighbour / "precious.txt").read_text() == "uncommitted\n"
    assert git(neighbour, "symbolic-ref", "--short", "HEAD") == "feat-other"


@pytest.mark.parametrize("local", [False, True])
def test_landing_the_default_branch_is_refused_before_any_effect(flow, local):
    flow.repo.write("pending.txt", "mine\n")
    before = snapshot(flow)
    raises("cannot land main", ops.py_land, str(flow.repo), local=local)
    assert snapshot(flow) == before
    assert flow.gh.calls == [] and flow.agent.calls == []


@pytest.mark.parametrize("call", [
    lambda tree: ops.py_commit_workflow(tree, push=True, lint=False),
    lambda tree: ops.py_create_or_update_pr(tree, lint=False),
], ids=["commit", "pull request"])
def test_a_detached_head_is_refused_before_the_commit(flow, call):
    tree = flow.worktree("feat")
    tree.git("checkout", "-q", "--detach")
    tree.write("pending.txt", "mine\n")
    before = snapshot(flow, tree)
    raises("not on a branch", call, str(tree))
    assert snapshot(flow, tree) == before


# Landing and moving on from a linked worktree.

def test_local_land_from_a_linked_worktree_merges_where_main_is_checked_out(flow):
    tree = flow.worktree("feat")
    tree.commit("feature", **{"f.txt": "f\n"})
    tree.write("pending.txt", "pending\n")
    flow.answer({"title": "pending", "body": ""})

    assert ops.py_land(str(tree), local=True, lint=False).merged
    assert flow.repo.branch() == "main"
    assert flow.repo.git("log", "-1", "--format=%s") == "Merge feat"
    assert (flow.repo.path / "pending.txt").read_text() == "pending\n"
    assert flow.repo.git("status", "--porcelain") == ""
    assert not flow.origin_has("refs/heads/feat")
    assert flow.gh.calls == []


def test_local_land_refuses_a_dirty_main_checkout_before_any_effect(flow):
    tree = flow.worktree("feat")
    tree.write("pending.txt", "pending\n")
    flow.repo.write("half-done.txt", "the user's\n")
    before = snapshot(flow, tree)
    raises("main is checked out at {} with uncommitted changes; commit or stash them first".format(flow.repo.path),
           ops.py_land, str(tree), local=True, lint=False)
    assert snapshot(flow, tree) == before
    assert flow.agent.calls == []


def test_next_after_a_merged_pull_request_starts_from_the_updated_main(flow):
    tree = flow.worktree("feat")
    tree.commit("feature", **{"f.txt": "f\n"})
    tree.git("push", "-q")
    number = flow.gh.add("feat")["number"]
    merged = flow.gh.merge_on_origin(number, flow.repo.origin)

    name = ops.py_next_branch(str(tree)).new_branch
    assert tree.branch() == name
    assert tree.head() == merged
    assert flow.repo.branch() == "main"
    assert git(flow.repo.origin, "rev-parse", name) == merged


def test_next_that_waits_for_the_merge_starts_from_the_merged_main(flow, fakes):
    flow.gh = FakeGh(fakes, on_auto_merge="MERGED", origin=flow.repo.origin)
    tree = flow.worktree("feat")
    tree.commit("feature", **{"f.txt": "f\n"})
    tree.git("push", "-q")
    flow.gh.add("feat")

    name = ops.py_next_branch(str(tree), block=True).new_branch
    assert tree.branch() == name
    assert tree.head() == git(flow.repo.origin, "rev-parse", "main")
    assert tree.git("log", "-1", "--format=%s") == "add the work (#1)"


# Landing clears scratch/ without destroying what exists only on disk.

@pytest.mark.parametrize("local", [False, True])
def test_clearing_scratch_keeps_ignored_files_and_nested_repositories(flow, local):
    tree = flow.worktree("feat")
    tree.commit("notes", **{".gitignore": "*.log\n", "scratch/notes.md": "notes\n"})
    tree.git("push", "-q")
    tree.write("scratch/experiment.log", "ignored, only here\n")
    spike = tree.path / "scratch" / "spike"
    spike.mkdir()
    git(spike, "init", "-q")
    (spike / "idea.py").write_text("print('idea')\n")
    git(spike, "add", "idea.py")
    git(spike, "commit", "-q", "-m", "spike")
    (spike / "wip.py").write_text("unfinished\n")
    flow.gh.add("feat")

    ops.py_land(str(tree), local=local, lint=False)
    assert not (tree.path / "scratch" / "notes.md").exists()
    assert (tree.path / "scratch" / "experiment.log").read_text() == "ignored, only here\n"
    assert (spike / "wip.py").read_text() == "unfinished\n"
    assert git(spike, "log", "--format=%s") == "spike"
    landed = flow.repo if local else tree
    assert landed.git("ls-tree", "-r", "--name-only", "HEAD", "scratch") == ""


# Abandon tells the truth.

def test_abandon_refuses_a_locked_worktree_before_any_effect(flow):
    tree = flow.worktree("feat")
    flow.gh.add("feat")
    flow.repo.git("worktree", "lock", str(tree.path))
    before = snapshot(flow, tree)
    raises("the worktree {} of 'feat' is locked; unlock it first".format(tree.path),
           ops.py_abandon_branch, str(flow.repo), branch="feat", force=True)
    assert snapshot(flow, tree) == before


def test_a_failed_cleanup_step_says_what_is_left(flow):
    tree = flow.worktree("feat")
    flow.gh.add("feat")
    flow.gh.fail("pr close", stderr="GraphQL: Resource not accessible by integration")
    error = raises("abandon of 'feat' stopped: could not close pull request #1; left: pull request #1, "
                   "origin's branch, worktree {}, local branch".format(tree.path),
                   ops.py_abandon_branch, str(flow.repo), branch="feat", force=True)
    assert error.stderr == "GraphQL: Resource not accessible by integration"
    assert tree.path.exists() and flow.origin_has("refs/heads/feat")


def test_abandon_closes_the_branchs_own_pull_request_even_when_named_like_a_number(flow):
    someone_elses = flow.gh.add("someone-else")["number"]
    flow.worktree(str(someone_elses))
    own = flow.gh.add(str(someone_elses))["number"]
    ops.py_abandon_branch(str(flow.repo), branch=str(someone_elses), force=True)
    assert flow.gh.pr(someone_elses)["state"] == "OPEN"
    assert flow.gh.pr(own)["state"] == "CLOSED"


# The hand-off the README shows, end to end, from linked worktrees.

def test_the_readme_hand_off_from_linked_worktrees(flow, fakes):
    flow.gh = FakeGh(fakes, origin=flow.repo.origin)
    tree = flow.worktree("feat-login")
    tree.write("login.py", "def login(): pass\n")
    assert ops.py_commit_workflow(str(tree), push=True) is True
    assert flow.origin_file("feat-login", "login.py") == "def login(): pass"

    pr = ops.py_create_or_update_pr(str(tree))
    assert pr.url.endswith("/pull/1") and not flow.gh.pr(1)["isDraft"]

    tree.write("scratch/plan.md", "plan\n")
    assert ops.py_land(str(tree)).merged
    assert flow.gh.pr(1)["autoMergeRequest"]["mergeMethod"] == "SQUASH"

    flow.gh.merge_on_origin(1, flow.repo.origin)
    name = ops.py_next_branch(str(tree)).new_branch
    assert tree.branch() == name and tree.head() == git(flow.repo.origin, "rev-parse", "main")

    other = flow.worktree("feat-local")
    other.write("local.py", "x = 1\n")
    assert ops.py_land(str(other), local=True).merged
    assert flow.repo.git("log", "-1", "--format=%s") == "Merge feat-local"
    assert (flow.repo.path / "local.py").read_text() == "x = 1\n"
    assert flow.repo.branch() == "main"
