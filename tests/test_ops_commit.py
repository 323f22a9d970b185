"""ops.py_commit_workflow end to end: real git with a bare origin, a fake agent with
scripted replies, a fake ruff and a fake gh first on PATH."""
import inspect
import subprocess

import pytest

from varnel import ops

HEADLESS_CLAUDE = ["--model", "opus", "--print", "--dangerously-skip-permissions"]
JSON_INSTRUCTION = "\n\nReturn JSON with keys: title, body. No extra text."
COMMIT = ops.py_commit_workflow

# A gh with no open pull request that creates drafts; `create_exit` scripts a refusal.
GH_SCRIPT = """case "$1 $2" in
  "pr list") echo '{list}' ;;
  "pr create") [ {create_exit} = 0 ] || {{ echo 'pull request create failed' >&2; exit {create_exit}; }} ;;
esac"""


def gh(fakes, listing="[]", create_exit=0):
    return fakes.program("gh", script=GH_SCRIPT.format(list=listing, create_exit=create_exit))


def agent(fakes, *replies, script=""):
    """A fake claude answering `replies` in order, then an empty reply."""
    fake = fakes.program("claude", script=script, record_stdin=True)
    for reply in replies:
        fake.respond(stdout=reply)
    return fake


def prompt_of(call):
    """The prompt an agent call received: on its standard input when it came that way."""
    return call.stdin.decode() if call.stdin else call.argv[-1]


def last_message(repo):
    return repo.git("log", "-1", "--format=%B").rstrip("\n")


def snapshot(repo):
    """Everything the user has in the working tree and the index."""
    return {
        "status": repo.git("status", "--porcelain", "--untracked-files=all"),
        "staged": repo.git("diff", "--cached"),
        "unstaged": repo.git("diff"),
        "files": {p.name: p.read_text() for p in repo.path.iterdir() if p.is_file()},
    }


def test_registered_after_the_classes_with_its_signature():
    assert ops.__all__[:5] == ["PyPrResult", "PyLandResult", "PyNextResult", "PyRebaseResult", "py_commit_workflow"]
    assert str(inspect.signature(COMMIT)) == (
        "(repo, add=True, lint=True, push=False, create_draft_pr=True, task='commit', flow_parents=None, "
        "message=None)")
    assert COMMIT.__doc__ is None


def test_argument_kinds(repo):
    with pytest.raises(TypeError, match="^argument 'task': "):
        COMMIT(str(repo), task=None)
    with pytest.raises(TypeError, match="^argument 'flow_parents': Can't extract `str` to `Vec`$"):
        COMMIT(str(repo), flow_parents="ship")
    with pytest.raises(TypeError, match="^argument 'push': "):
        COMMIT(str(repo), push=1)
    # message=None is the same as no message: a clean tree makes no commit either way.
    assert COMMIT(str(repo), message=None) is False


def test_clean_tree_without_push_only_asks_git_for_the_status(fakes, repo, real_git):
    git = fakes.program("git", wraps=real_git)
    assert COMMIT(str(repo)) is False
    assert git.argvs == [["-C", str(repo), "status", "--porcelain", "--untracked-files=normal"]]


def test_clean_tree_with_push_pushes_and_opens_a_draft(fakes, repo):
    repo.git("checkout", "-q", "-b", "it's-\"quoted\"")
    head = repo.commit("work", **{"a.txt": "a"})
    fake_gh = gh(fakes)
    assert COMMIT(str(repo), push=True) is False
    assert repo.git("--git-dir", str(repo.origin), "rev-parse", "refs/heads/it's-\"quoted\"") == head
    assert fake_gh.argvs[-2:] == [["pr", "list", "--head", "it's-\"quoted\"", "--json", "url,state,isDraft,number"],
                                  ["pr", "create", "--draft", "--fill"]]
    assert all(call.cwd == str(repo) for call in fake_gh.calls[1:])  # all but --version


def test_a_diverged_remote_gets_one_push_with_lease(fakes, repo):
    repo.commit("work", **{"a.txt": "a"})
    repo.git("push", "-q")
    repo.git("commit", "-q", "--amend", "-m", "amended")
    assert COMMIT(str(repo), push=True, create_draft_pr=False) is False
    assert repo.git("--git-dir", str(repo.origin), "rev-parse", "main") == repo.head()


@pytest.mark.parametrize("listing", ["not json at all", '[{"url": "u", "state": "OPEN"', "[]"])
def test_garbage_from_gh_counts_as_no_pull_request_and_a_refused_draft_is_no_failure(fakes, repo, listing):
    fake_gh = gh(fakes, listing=listing, create_exit=1)
    agent(fakes, '{"title": "add a", "body": ""}')
    repo.write("a.txt", "a")
    assert COMMIT(str(repo), push=True, lint=False) is True
    assert fake_gh.argvs[-1] == ["pr", "create", "--draft", "--fill"]
    assert repo.git("--git-dir", str(repo.origin), "rev-parse", "main") == repo.head()


def test_an_open_pull_request_gets_no_draft(fakes, repo):
    fake_gh = gh(fakes, listing='[{"url": "u", "state": "closed", "number": 1}, '
                                '{"url": "v", "state": "OPEN", "number": 2, "isDraft": true}]')
    assert COMMIT(str(repo), push=True) is False
    assert [argv[:2] for argv in fake_gh.argvs] == [["--version"], ["pr", "list"]]


def test_only_unstaged_changes_without_add_commit_and_push_nothing(fakes, repo):
    claude = agent(fakes)
    repo.write("new.txt", "untracked")
    repo.write("README.md", "changed\n")
    before = repo.head()
    assert COMMIT(str(repo), add=False, push=True) is False
    assert repo.head() == before
    assert claude.calls == []
    assert repo.git("--git-dir", str(repo.origin), "rev-parse", "main") == before


def test_a_given_message_is_committed_verbatim_without_an_agent(fakes, repo):
    claude = agent(fakes)
    repo.write("a.txt", "a")
    message = "my own words\n\n  with a body \"quoted\" and $(no shell)"
    assert COMMIT(str(repo), message=message, lint=False) is True
    assert claude.calls == []
    assert last_message(repo) == message


@pytest.mark.parametrize("reply, kwargs, message", [
    ('{"title": "fix parser", "body": ""}', {}, "vn commit: fix parser"),
    ('{"title": "fix parser", "body": "   "}', {}, "vn commit: fix parser"),
    ('{"title": "fix parser", "body": "it dropped\\nquotes"}', {}, "vn commit: fix parser\n\nit dropped\nquotes"),
    ('{"title": "add x", "body": ""}', {"task": "implement", "flow_parents": ["ship", "review"]},
     "vn ship review implement: add x"),
    ('{"title": "add x", "body": ""}', {"flow_parents": ("one",)}, "vn one commit: add x"),
    ('Here you go:\n```json\n{"title": "fenced", "body": "b"}\n```\nAnything else?', {}, "vn commit: fenced\n\nb"),
    ('I suggest {"title": "embedded", "body": ""} as the message.', {}, "vn commit: embedded"),
    ("summary line\ndetails here\r\nand more\n", {}, "vn commit: summary line\n\ndetails here\nand more"),
    ('["from a list", "its body"]', {}, "vn commit: from a list\n\nits body"),
    (b"bad \xff\xfe bytes\n", {}, "vn commit: bad \ufffd\ufffd bytes"),
    ('{"title": "t", "body": "", "deep": ' + "[" * 100000 + "]" * 100000 + "}", {}, "vn commit: t"),
    ("prose { with braces }\n" * 450000 + '```json\n{"title": "after 10 MB", "body": ""}\n```', {},
     "vn commit: after 10 MB"),
], ids=["json", "blank-body", "json-body", "flow-parents", "parents-tuple", "fenced", "embedded", "lines",
        "two-strings", "invalid-utf8", "deep-json", "10mb"])
def test_generated_messages(fakes, repo, reply, kwargs, message):
    claude = agent(fakes, reply)
    repo.write("a.txt", "a")
    assert COMMIT(str(repo), lint=False, **kwargs) is True
    assert last_message(repo) == message
    assert len(claude.calls) == 1


def test_the_agent_gets_the_staged_diff_and_the_commit_task(fakes, repo):
    claude = agent(fakes, '{"title": "t", "body": ""}')
    repo.write("a.txt", "staged\n")
    repo.git("add", "a.txt")
    repo.write("README.md", "not staged\n")
    assert COMMIT(str(repo), add=False, lint=False) is True
    call = claude.calls[0]
    assert call.argv[:4] == HEADLESS_CLAUDE and call.cwd == str(repo)
    prompt = prompt_of(call)
    diff = repo.git("diff", "HEAD~1", "HEAD")
    assert prompt.startswith("<vn:diff>\n" + diff + "\n")
    assert "\n</vn:diff>\n\n<vn:task>\nGenerate a commit message for the staged changes.\n" in prompt
    assert prompt.endswith("\n</vn:task>" + JSON_INSTRUCTION)
    assert "not staged" not in prompt
    assert repo.git("diff") != ""  # the unstaged change stays unstaged


def test_a_staged_diff_of_hundreds_of_kilobytes_reaches_the_agent_on_its_stdin(fakes, repo):
    claude = agent(fakes, '{"title": "large change", "body": ""}')
    repo.write("big.txt", "".join("line {} of a large change\n".format(i) for i in range(12000)))
    assert COMMIT(str(repo), lint=False) is True
    assert last_message(repo) == "vn commit: large change"
    call = claude.calls[0]
    assert len(call.stdin) > 300_000
    assert call.argv == HEADLESS_CLAUDE  # no prompt argument: it came on stdin
    prompt = call.stdin.decode()
    assert "+line 11999 of a large change\n" in prompt and prompt.endswith(JSON_INSTRUCTION)


@pytest.mark.parametrize("setting", ["diff.external", "diff.shown.textconv"])
def test_the_users_diff_settings_neither_colour_the_diff_nor_run_programs(fakes, repo, tmp_path, setting):
    marker = tmp_path / "diff-program-ran"
    tool = fakes.program("diff-program", script="touch '{}'".format(marker))
    repo.git("config", "color.ui", "always")
    repo.git("config", setting, str(tool.path))
    (repo.path / ".git" / "info").mkdir(exist_ok=True)
    (repo.path / ".git" / "info" / "attributes").write_text("* diff=shown\n")
    claude = agent(fakes, '{"title": "t", "body": ""}')
    repo.write("a.txt", "line\n")
    assert COMMIT(str(repo), lint=False) is True
    prompt = prompt_of(claude.calls[0])
    assert "\x1b[" not in prompt
    assert "+line\n" in prompt
    assert not marker.exists()


@pytest.mark.parametrize("reply, stderr, exit_code, error", [
    ("", "", 0, "parse error: empty message output"),
    (" \n\t\n", "", 0, "parse error: empty message output"),
    ("{}", "rate limited\n", 2, "agent failed: rate limited\n"),
])
def test_a_failing_agent_commits_nothing(fakes, repo, reply, stderr, exit_code, error):
    fakes.program("claude", stdout=reply, stderr=stderr, exit_code=exit_code)
    repo.write("a.txt", "a")
    before = repo.head()
    with pytest.raises(RuntimeError) as raised:
        COMMIT(str(repo), lint=False)
    assert raised.value.args == (error,)
    assert repo.head() == before
    assert repo.git("diff", "--cached", "--name-only") == "a.txt"


def test_a_missing_agent_is_an_agent_failure(real_git, repo, only_fakes_on_path):
    only_fakes_on_path.program("git", wraps=real_git)
    repo.write("a.txt", "a")
    with pytest.raises(RuntimeError, match="^agent failed: io error: "):
        COMMIT(str(repo), lint=False)


def test_a_failing_push_keeps_the_commit(fakes, repo):
    agent(fakes, '{"title": "t", "body": ""}')
    repo.git("checkout", "-q", "-b", "feature")
    repo.git("remote", "set-url", "origin", str(repo.path.parent / "gone.git"))
    repo.write("a.txt", "a")
    with pytest.raises(RuntimeError) as raised:
        COMMIT(str(repo), push=True, lint=False)
    assert raised.value.args == (
        "git error: git command failed: git push -u origin refs/heads/feature:refs/heads/feature",)
    assert "gone.git" in raised.value.stderr
    assert last_message(repo) == "vn commit: t"


def test_push_needs_a_branch(fakes, repo):
    repo.git("checkout", "-q", "--detach")
    with pytest.raises(RuntimeError) as raised:
        COMMIT(str(repo), push=True)
    assert raised.value.args == ("not on a branch",)


def test_not_a_repository(tmp_path):
    with pytest.raises(RuntimeError) as raised:
        COMMIT(str(tmp_path))
    assert raised.value.args == ("git error: git command failed: git status --porcelain",)
    assert raised.value.stderr.startswith("fatal: not a git repository")
