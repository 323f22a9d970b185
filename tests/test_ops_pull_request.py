"""py_create_or_update_pr with real git, a bare origin, the stateful fake gh and a fake agent."""
import inspect

import pytest

from support.workflow import prompt_of
from varnel import ops

MESSAGE = {"title": "parser: accept tabs", "body": "## Usage\n\n```sh\nvn parse\n```\n"}


def test_signature_and_result_class():
    assert str(inspect.signature(ops.py_create_or_update_pr)) == "(repo, refresh=False, lint=True)"
    assert ops.py_create_or_update_pr.__doc__ is None


def test_creates_the_pull_request_after_committing_and_pushing_pending_work(flow):
    tree = flow.worktree("feat")
    tree.write("new.txt", "pending work\n")
    flow.answer(MESSAGE)
    result = ops.py_create_or_update_pr(str(tree))
    assert type(result) is ops.PyPrResult
    assert (result.url, result.created, result.updated) == ("https://github.com/fake/repo/pull/1", True, False)
    # The pending file was committed (agent-written message) and pushed before the pull request.
    assert flow.origin_file("feat", "new.txt") == "pending work"
    assert tree.git("log", "-1", "--format=%B") == "vn commit: parser: accept tabs\n\n" + MESSAGE["body"].strip()
    pr = flow.gh.pr(1)
    assert (pr["title"], pr["body"], pr["baseRefName"], pr["isDraft"]) == (
        MESSAGE["title"], MESSAGE["body"], "main", False)
    assert flow.browser.argvs == [[result.url]]
    assert "pr create" in flow.gh.subcommands()


# A branch that tracks its own copy on origin targets the default branch, whatever "/"
# its name holds.
@pytest.mark.parametrize("branch", ["feat/login", "team/feat/login"])
def test_a_branch_named_with_slashes_targets_main(flow, branch):
    tree = flow.worktree(branch)
    tree.write("new.txt", "work\n")
    flow.answer(MESSAGE)
    ops.py_create_or_update_pr(str(tree), lint=False)
    assert flow.gh.pr(1)["baseRefName"] == "main"


def test_an_open_pull_request_with_nothing_new_is_left_alone(flow):
    tree = flow.worktree("feat")
    pr = flow.gh.add("feat", title="kept", body="kept body")
    result = ops.py_create_or_update_pr(str(tree), lint=False)
    assert (result.url, result.created, result.updated) == (pr["url"], False, False)
    assert flow.agent.calls == []
    assert flow.gh.pr(1)["title"] == "kept"
    assert flow.browser.argvs == [[pr["url"]]]


@pytest.mark.parametrize("draft, refresh", [(True, False), (False, True)])
def test_a_draft_or_a_refresh_rewrites_title_and_body(flow, draft, refresh):
    tree = flow.worktree("feat")
    tree.commit("work", **{"w.txt": "w\n"})
    tree.git("push", "-q")
    flow.gh.add("feat", draft=draft, title="old", body="old")
    flow.answer(MESSAGE)
    result = ops.py_create_or_update_pr(str(tree), refresh=refresh)
    assert (result.created, result.updated) == (False, True)
    pr = flow.gh.pr(1)
    assert (pr["title"], pr["body"], pr["isDraft"]) == (MESSAGE["title"], MESSAGE["body"], False)
    assert "+w" in prompt_of(flow.agent.calls[-1])
    assert "pr diff" in flow.gh.subcommands()
    assert ("pr ready" in flow.gh.subcommands()) == draft


def test_failing_gh_pr_diff_falls_back_to_the_branch_diff(flow):
    tree = flow.worktree("feat")
    tree.commit("work", **{"w.txt": "from the branch diff\n"})
    tree.git("push", "-q")
    flow.gh.add("feat", draft=True)
    flow.gh.fail("pr diff", stderr="could not find pull request diff")
    ops.py_create_or_update_pr(str(tree))
    prompt = prompt_of(flow.agent.calls[-1])
    assert prompt.startswith("<vn:diff>\n" + tree.git("diff", "origin/main...HEAD"))
    assert "+from the branch diff" in prompt


def test_a_branch_behind_main_is_rebased_before_the_lookup(flow):
    tree = flow.worktree("feat")
    tree.commit("work", **{"w.txt": "w\n"})
    tree.git("push", "-q")
    flow.repo.commit("main one", **{"m1.txt": "1\n"})
    flow.repo.commit("main two", **{"m2.txt": "2\n"})
    flow.repo.git("push", "-q")
    flow.repo.git("reset", "-q", "--hard", "HEAD~2")  # the main checkout has not seen them yet
    flow.gh.add("feat")
    ops.py_create_or_update_pr(str(tree))
    assert tree.git("rev-list", "--count", "HEAD..origin/main") == "0"
    assert tree.git("ls-remote", "origin", "feat").split()[0] == tree.head()
    assert (tree.path / "m2.txt").exists()
    assert flow.repo.head() == tree.git("rev-parse", "origin/main")  # the main branch was synced


def test_without_gh_nothing_runs(flow, monkeypatch):
    tree = flow.worktree("feat")
    tree.write("pending.txt", "mine\n")
    flow.fakes.remove("gh")
    log = flow.log_git()
    monkeypatch.setenv("PATH", str(flow.fakes.bin))  # no gh anywhere; git only through the log
    with pytest.raises(RuntimeError) as caught:
        ops.py_create_or_update_pr(str(tree))
    assert caught.value.args == ("gh CLI not found",)
    assert log.calls == [] and flow.agent.calls == []


def test_a_dirty_main_checkout_stops_before_anything_is_committed(flow):
    tree = flow.worktree("feat")
    tree.write("pending.txt", "mine\n")
    flow.repo.write("README.md", "edited in the main checkout\n")
    with pytest.raises(RuntimeError) as caught:
        ops.py_create_or_update_pr(str(tree))
    assert caught.value.args == ("working tree dirty; sync aborted",)
    assert tree.git("status", "--porcelain") == "?? pending.txt"
    assert (flow.repo.path / "README.md").read_text() == "edited in the main checkout\n"
    assert flow.agent.calls == []


def test_a_refused_creation_keeps_the_work_committed_and_pushed(flow):
    tree = flow.worktree("feat")
    tree.write("pending.txt", "mine\n")
    flow.gh.fail("pr create", stderr="GraphQL: permission denied")
    with pytest.raises(RuntimeError) as caught:
        ops.py_create_or_update_pr(str(tree))
    assert caught.value.args == ("command failed: gh pr create\nGraphQL: permission denied",)
    assert flow.origin_file("feat", "pending.txt") == "mine"
    assert flow.gh.prs == []
