"""The fake-program harness itself: other tests rely on what it records."""
import json
import subprocess

import pytest

from support.repos import add_worktree, git


def test_fake_records_argv_cwd_env_and_answers_in_order(fakes, tmp_path, monkeypatch):
    gh = fakes.program("gh", stdout="default\n", env=("VARNEL_X",), record_stdin=True)
    gh.respond(stdout="first\n", stderr="oops", exit_code=1)
    monkeypatch.setenv("VARNEL_X", "a b")
    args = ["pr", "view", "it's \"quoted\"", "-", "", "line\nbreak"]
    one = subprocess.run(["gh", *args], cwd=str(tmp_path), input=b"in", capture_output=True)
    two = subprocess.run(["gh"], capture_output=True, stdin=subprocess.DEVNULL)
    assert (one.returncode, one.stdout, one.stderr) == (1, b"first\n", b"oops")
    assert (two.returncode, two.stdout) == (0, b"default\n")
    calls = gh.calls
    assert [c.argv for c in calls] == [args, []]
    assert calls[0].cwd == str(tmp_path)
    assert calls[0].env["VARNEL_X"] == "a b"
    assert calls[0].stdin == b"in" and calls[1].stdin == b""


def test_wrapping_fake_logs_and_runs_the_real_program(fakes, repo, real_git):
    head = repo.head()
    logged = fakes.program("git", wraps=real_git)
    out = subprocess.run(["git", "-C", str(repo), "rev-parse", "HEAD"], capture_output=True, text=True)
    assert out.stdout.strip() == head
    assert logged.argvs == [["-C", str(repo), "rev-parse", "HEAD"]]


def test_repo_fixture_has_origin_with_recorded_default(repo):
    assert repo.branch() == "main"
    assert git(repo.path, "symbolic-ref", "--short", "refs/remotes/origin/HEAD") == "origin/main"
    assert git(repo.path, "status", "--porcelain") == ""


def test_fake_gh_keeps_pull_requests_across_calls(gh, repo):
    tree = add_worktree(repo, "feat/x")
    tree.commit("add x", **{"x.txt": "x\n"})
    tree.git("push", "-q")

    def ok(*args):
        done = gh.run(*args, cwd=tree.path)
        assert done.returncode == 0, done.stderr
        return done.stdout

    assert ok("--version").startswith("gh version 2.23.0")
    assert ok("pr", "list", "--head", "feat/x", "--json", "url,state,isDraft,number") == "[]\n"
    url = ok("pr", "create", "--draft", "--fill").strip()
    assert url == "https://github.com/fake/repo/pull/1"
    assert gh.pr(1)["title"] == "add x" and gh.pr(1)["isDraft"] and gh.pr(1)["baseRefName"] == "main"
    assert json.loads(ok("pr", "list", "--head", "feat/x", "--json", "url,state,isDraft,number")) == [
        {"url": url, "state": "OPEN", "isDraft": True, "number": 1}]
    assert ok("pr", "view", "--json", "number", "-q", ".number") == "1\n"
    assert ok("pr", "view", "feat/x", "--json", "isDraft", "-q", ".isDraft") == "true\n"
    ok("pr", "edit", "1", "--title", "new title", "--body", "")
    ok("pr", "ready", "1")
    assert (gh.pr(1)["title"], gh.pr(1)["body"], gh.pr(1)["isDraft"]) == ("new title", "", False)
    assert ok("pr", "diff") == tree.git("diff", "origin/main...origin/feat/x") + "\n"
    ok("pr", "merge", "--squash", "--auto", "--subject", "s")
    assert gh.pr(1)["autoMergeRequest"] == {"mergeMethod": "SQUASH", "commitHeadline": "s", "commitBody": None}
    ok("pr", "close", "feat/x")
    assert ok("pr", "view", "1", "--json", "state", "-q", ".state") == "CLOSED\n"
    assert ok("pr", "list", "--head", "feat/x", "--json", "number") == "[]\n"
    assert gh.subcommands() == ["--version", "pr list", "pr create", "pr list", "pr view", "pr view", "pr edit",
                                "pr ready", "pr diff", "pr merge", "pr close", "pr view", "pr list"]
    assert {c.cwd for c in gh.calls} == {str(tree.path)}


@pytest.mark.parametrize("args, stderr", [
    (["pr", "view", "--json", "number"], 'no pull requests found for branch "feat"'),
    (["pr", "view", "7", "--json", "state"], "Could not resolve to a PullRequest with the number of 7"),
    (["pr", "create", "--fill-first"], "unknown flag: --fill-first"),
    (["pr", "view", "--json", "nope"], 'Unknown JSON field: "nope"'),
    (["pr", "create", "--title", "t", "--body", "b"], "you must first push the current branch"),
    (["pr", "merge", "--auto"], "--merge, --rebase, or --squash required"),
])
def test_fake_gh_refuses_as_gh_does(gh, repo, args, stderr):
    tree = add_worktree(repo, "feat", push=False)
    done = gh.run(*args, cwd=tree.path)
    assert done.returncode == 1 and stderr in done.stderr


def test_fake_gh_scripted_failures_and_existing_pull_request(gh, repo):
    tree = add_worktree(repo, "feat")
    gh.add("feat")
    done = gh.run("pr", "create", "--title", "t", "--body", "b", cwd=tree.path)
    assert done.returncode == 1 and "already exists:\nhttps://github.com/fake/repo/pull/1" in done.stderr
    gh.fail("pr ready", stderr="boom", exit_code=4, times=1)
    assert (gh.run("pr", "ready", cwd=tree.path).returncode, gh.run("pr", "ready", cwd=tree.path).returncode) == (4, 0)
    gh.fail("--version")
    assert gh.run("--version", cwd=tree.path).returncode == 1
    assert len(gh.prs) == 1


def test_fake_gh_merge_on_origin_lands_the_pushed_branch(gh, repo):
    tree = add_worktree(repo, "feat")
    tree.commit("work", **{"w.txt": "w\n"})
    tree.git("push", "-q")
    number = gh.add("feat", title="the work")["number"]
    head = gh.merge_on_origin(number, repo.origin)
    assert git(repo.origin, "log", "-1", "--format=%s", "main") == "the work (#1)"
    assert git(repo.origin, "rev-parse", "main") == head
    assert gh.pr(number)["state"] == "MERGED"
