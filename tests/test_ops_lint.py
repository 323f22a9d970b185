"""Linting inside the commit workflow: ruff or the configured command, one agent fix, and
nothing of the user's lost when a step fails."""
import pytest

from varnel import ops

COMMIT = ops.py_commit_workflow

# Fails `ruff check` while any file under src/ or tests/ holds BAD.
RUFF_SCRIPT = """case "$1" in
  check) if grep -rqs BAD src tests; then echo 'BAD found' >&2; exit 1; fi ;;
esac"""
# An agent that fixes src/bad.py when asked to, and answers with a message.
FIXER = "[ -f src/bad.py ] && sed -i s/BAD/good/ src/bad.py; true"
MESSAGE = '{"title": "t", "body": ""}'


def write_config(repo, text):
    repo.write(".vn/config.yaml", text)
    repo.commit("config")


def ruff(fakes):
    fakes.system.link("grep")
    return fakes.program("ruff", script=RUFF_SCRIPT)


def agent(fakes, *replies, script="", stderr=b"", exit_code=0):
    fake = fakes.program("claude", script=script, stderr=stderr, exit_code=exit_code)
    for reply in replies:
        fake.respond(stdout=reply, stderr=stderr, exit_code=exit_code)
    return fake


def snapshot(repo):
    """What the user has in the working tree and the index."""
    return {
        "status": repo.git("status", "--porcelain", "--untracked-files=all"),
        "staged": repo.git("diff", "--cached"),
        "unstaged": repo.git("diff"),
        "files": {str(p.relative_to(repo.path)): p.read_text()
                  for p in repo.path.rglob("*") if p.is_file() and ".git" not in p.parts},
    }


def test_without_ruff_or_a_command_lint_is_skipped(real_git, repo, only_fakes_on_path):
    only_fakes_on_path.program("git", wraps=real_git)
    claude = agent(only_fakes_on_path, MESSAGE)
    repo.write("src/bad.py", "BAD\n")
    assert COMMIT(str(repo)) is True
    assert len(claude.calls) == 1


def test_ruff_checks_only_the_directories_holding_python(fakes, repo):
    fake_ruff = ruff(fakes)
    agent(fakes, MESSAGE)
    repo.write("src/README.md", "# no python here\n")
    repo.write("tests/a/b/test_x.py", "ok\n")
    assert COMMIT(str(repo)) is True
    assert fake_ruff.argvs == [["--version"], ["check", "tests/"], ["format", "--check", "tests/"]]
    assert all(call.cwd == str(repo) for call in fake_ruff.calls[1:])


def test_a_failing_check_skips_the_format_check_and_the_agent_fix_is_committed(fakes, repo):
    fake_ruff = ruff(fakes)
    fakes.system.link("sed")
    claude = agent(fakes, "fixed it", MESSAGE, script=FIXER)
    repo.write("src/bad.py", "BAD\n")
    repo.write("tests/test_a.py", "ok\n")
    assert COMMIT(str(repo)) is True
    assert [argv[:2] for argv in fake_ruff.argvs] == [
        ["--version"], ["check", "src/"], ["--version"], ["check", "src/"], ["format", "--check"]]
    assert fake_ruff.argvs[1] == ["check", "src/", "tests/"]
    assert len(claude.calls) == 2
    assert "<vn:step:lint>" in claude.calls[0].argv[-1]
    # The fix is in the commit and nothing is left behind.
    assert repo.git("show", "HEAD:src/bad.py") == "good"
    assert repo.git("status", "--porcelain") == ""


def test_lint_still_failing_after_the_fix_commits_nothing(fakes, repo):
    ruff(fakes)
    claude = agent(fakes, "could not fix it")
    repo.write("src/bad.py", "BAD\n")
    before = repo.head()
    with pytest.raises(RuntimeError) as raised:
        COMMIT(str(repo))
    assert raised.value.args == ("lint failed",)
    assert len(claude.calls) == 1
    assert repo.head() == before
    # The staging done by `add` stays; so does the file.
    assert repo.git("diff", "--cached", "--name-only") == "src/bad.py"
    assert (repo.path / "src/bad.py").read_text() == "BAD\n"


@pytest.mark.parametrize("command, passes", [("exit 1", False), ("test -f README.md && echo linted", True)])
def test_a_configured_command_replaces_ruff(fakes, repo, command, passes):
    fake_ruff = fakes.program("ruff")
    write_config(repo, "lint_check: '{}'\n".format(command))
    claude = agent(fakes, MESSAGE, MESSAGE)
    repo.write("src/ok.py", "fine\n")
    if passes:
        assert COMMIT(str(repo)) is True
        assert len(claude.calls) == 1
    else:
        with pytest.raises(RuntimeError, match="^lint failed$"):
            COMMIT(str(repo))
        assert len(claude.calls) == 1  # the fix attempt
    assert fake_ruff.calls == []


def test_an_agent_failing_its_fix_stops_before_a_second_lint(fakes, repo):
    fake_ruff = ruff(fakes)
    agent(fakes, "", stderr=b"out of credits\n", exit_code=2)
    repo.write("src/bad.py", "BAD\n")
    with pytest.raises(RuntimeError) as raised:
        COMMIT(str(repo))
    assert raised.value.args == ("agent failed: out of credits\n",)
    assert [argv[0] for argv in fake_ruff.argvs] == ["--version", "check"]


def user_work(repo):
    """A staged file, an unstaged change and an untracked file."""
    repo.write("src/staged.py", "BAD staged\n")
    repo.git("add", "src/staged.py")
    repo.write("README.md", "edited, not staged\n")
    repo.write("notes.txt", "untracked\n")


@pytest.mark.parametrize("failure", ["lint", "agent"])
def test_nothing_the_user_has_is_lost_when_a_step_fails(fakes, repo, failure):
    if failure == "lint":
        ruff(fakes)
        agent(fakes, "no luck")
        error = "lint failed"
    else:
        fakes.program("ruff")
        agent(fakes, "", stderr=b"agent crashed\n", exit_code=1)
        error = "agent failed: agent crashed\n"
    user_work(repo)
    before = snapshot(repo)
    head = repo.head()
    with pytest.raises(RuntimeError) as raised:
        COMMIT(str(repo), add=False)
    assert raised.value.args == (error,)
    assert repo.head() == head
    assert snapshot(repo) == before


def test_nothing_the_user_has_is_lost_when_the_push_fails(fakes, repo):
    agent(fakes, MESSAGE)
    user_work(repo)
    before = snapshot(repo)
    repo.git("remote", "set-url", "origin", str(repo.path.parent / "gone.git"))
    with pytest.raises(RuntimeError) as raised:
        COMMIT(str(repo), add=False, lint=False, push=True)
    assert raised.value.args == ("git error: git command failed: git push origin refs/heads/main:refs/heads/main",)
    # The staged file is in the new commit; the rest is as it was.
    assert repo.git("show", "HEAD:src/staged.py") == "BAD staged"
    after = snapshot(repo)
    assert after["unstaged"] == before["unstaged"] and after["files"] == before["files"]
    assert after["status"] == "M README.md\n?? notes.txt"
