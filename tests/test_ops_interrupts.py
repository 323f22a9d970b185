"""Workflows that stop when told, never wait on a prompt, and say why they failed.

A child that dies of a signal (most often the Ctrl-C that reached the whole foreground
process group) answered nothing: the workflow stops there, nothing after it starts, and the
interpreter's KeyboardInterrupt follows once the call has returned. git and gh never ask on
the terminal. Errors keep their display text and carry the failing program's standard
error in `stderr`.
"""
import http.server
import os
import pty
import select
import signal
import subprocess
import sys
import threading
import time

import pytest

from support.gh import FakeGh
from support.repos import git
from varnel import engine, ops


def feature(flow, pushed=True):
    tree = flow.worktree("feat")
    tree.commit("work", **{"work.txt": "work\n"})
    if pushed:
        tree.git("push", "-q", "-u", "origin", "feat")
    return tree


def commit(flow):
    tree = feature(flow)
    tree.write("more.txt", "more\n")
    return lambda: ops.py_commit_workflow(str(tree), push=True, lint=False, message="more")


def pull_request(flow):
    tree = feature(flow)
    return lambda: ops.py_create_or_update_pr(str(tree))


def land(flow):
    tree = feature(flow)
    flow.gh.add("feat")
    return lambda: ops.py_land(str(tree))


def next_branch(flow):
    tree = feature(flow)
    flow.gh.add("feat")
    return lambda: ops.py_next_branch(str(tree))


def abandon(flow):
    tree = feature(flow)
    flow.gh.add("feat")
    return lambda: ops.py_abandon_branch(str(tree), force=True)


def rebase(flow):
    tree = feature(flow)
    flow.repo.commit("theirs", **{"work.txt": "theirs\n"})
    flow.repo.git("push", "-q", "origin", "main")
    return lambda: ops.py_rebase_with_recovery(str(tree), "origin/main")


# workflow, the program killed, the call of it that dies
KILLED = [
    pytest.param(commit, "gh", "pr list", id="commit"),
    pytest.param(pull_request, "gh", "pr list", id="pull-request"),
    pytest.param(land, "gh", "pr merge", id="land"),
    pytest.param(next_branch, "gh", "pr view", id="next"),
    pytest.param(abandon, "gh", "pr list", id="abandon"),
    pytest.param(rebase, "claude", None, id="rebase"),
]


@pytest.mark.parametrize("setup, program, call", KILLED)
def test_a_child_killed_by_sigint_stops_the_workflow_there(flow, setup, program, call):
    run = setup(flow)
    if program == "gh":
        flow.gh.interrupt(call)
    else:
        flow.answer(script="kill -INT $$")
    flow.log_git()
    prs_before = [(pr["number"], pr["state"]) for pr in flow.gh.prs]
    with pytest.raises(RuntimeError) as caught:
        run()
    text = str(caught.value)
    assert text.startswith("interrupted: "), text
    assert text.endswith("ended by SIGINT"), text
    assert (call or "agent") in text
    # Nothing started after the killed child, and no pull request came or went.
    assert flow.fakes.started()[-1] == program
    assert [(pr["number"], pr["state"]) for pr in flow.gh.prs] == prs_before


# Where the interpreter runs its signal handlers for an extension (CPython), the error that
# stopped the call is the KeyboardInterrupt's context; PyPy runs them only between its own
# steps and replaces the error with the KeyboardInterrupt.
SHOWS_THE_ERROR = sys.implementation.name == "cpython"


def run_child(code, *args, **kwargs):
    """Runs `code` in a Python of its own process group, as the foreground job a Ctrl-C
    reaches; returns the Popen."""
    return subprocess.Popen([sys.executable, "-c", code, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            text=True, start_new_session=True, **kwargs)


def test_ctrl_c_on_the_whole_group_raises_the_error_then_keyboard_interrupt(flow):
    tree = feature(flow)
    flow.gh.interrupt("pr list", group=True)
    flow.log_git()
    child = run_child("import sys; from varnel import ops; ops.py_create_or_update_pr(sys.argv[1])", str(tree))
    _, err = child.communicate(timeout=60)
    assert child.returncode != 0
    assert err.rstrip().endswith("KeyboardInterrupt"), err
    assert ("RuntimeError: interrupted: gh pr list" in err) == SHOWS_THE_ERROR, err
    assert flow.fakes.started()[-1] == "gh"
    assert flow.gh.prs == []


def test_the_merge_wait_ends_within_a_second_of_ctrl_c(flow):
    tree = feature(flow)
    flow.gh.add("feat")  # stays open: next would wait up to ten minutes
    child = run_child("import sys; from varnel import ops; ops.py_next_branch(sys.argv[1], block=True)", str(tree))
    deadline = time.monotonic() + 60
    # Waiting: auto-merge enabled, then the state queried at least once.
    while not flow.gh.pr(1)["autoMergeRequest"] or flow.gh.subcommands()[-1] != "pr view":
        assert child.poll() is None and time.monotonic() < deadline, child.communicate()
        time.sleep(0.05)
    time.sleep(0.3)
    sent = time.monotonic()
    child.send_signal(signal.SIGINT)
    _, err = child.communicate(timeout=30)
    # The pause between two queries is several seconds; the Ctrl-C ends it in one.
    assert time.monotonic() - sent < 1.5
    assert err.rstrip().endswith("KeyboardInterrupt"), err
    assert ("RuntimeError: interrupted: waiting for the merge" in err) == SHOWS_THE_ERROR, err
    assert tree.branch() == "feat"


class _Unauthorized(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(401)
        self.send_header("WWW-Authenticate", 'Basic realm="origin"')
        self.send_header("Content-Length", "0")
        self.end_headers()

    do_POST = do_GET

    def log_message(self, *args):
        pass


@pytest.fixture
def unauthorized_origin():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), _Unauthorized)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    yield "http://127.0.0.1:{}/app.git".format(server.server_address[1])
    server.shutdown()
    server.server_close()


def test_a_push_that_wants_credentials_fails_at_once_on_a_terminal(flow, unauthorized_origin):
    tree = feature(flow, pushed=False)
    flow.repo.git("remote", "set-url", "origin", unauthorized_origin)
    code = ("import sys\nfrom varnel import ops\n"
            "try:\n    ops.py_commit_workflow(sys.argv[1], push=True, lint=False)\n"
            "except RuntimeError as e:\n    print('FAILED', e.stderr)\n")
    pid, terminal = pty.fork()
    if pid == 0:  # the child, on the terminal as its controlling one
        os.execv(sys.executable, [sys.executable, "-c", code, str(tree)])
    seen = b""
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        if select.select([terminal], [], [], 0.5)[0]:
            try:
                chunk = os.read(terminal, 4096)
            except OSError:  # the child is gone and the terminal with it
                break
            if not chunk:
                break
            seen += chunk
    else:
        os.kill(pid, signal.SIGKILL)
    os.close(terminal)
    _, status = os.waitpid(pid, 0)
    text = seen.decode(errors="replace")
    # git's own message names the prompt it did not show.
    assert "FAILED fatal: could not read Username" in text and "terminal prompts disabled" in text, text
    assert "Username for" not in text.replace("could not read Username for", "")
    assert os.waitstatus_to_exitcode(status) == 0


# Errors say why.

@pytest.mark.parametrize("call, text, reason", [
    (lambda tree: engine.git.py_git_rev_parse(str(tree), "no-such-ref"),
     "git command failed: git rev-parse no-such-ref", "unknown revision"),
    (lambda tree: engine.git.py_git_is_clean(str(tree / "no-such-dir")),
     "git command failed: git status --porcelain", "cannot change to"),
    (lambda tree: ops.py_rebase_with_recovery(str(tree), "no-such-ref"), "rebase failed", "invalid upstream"),
], ids=["rev-parse", "status", "rebase"])
def test_errors_carry_the_failing_programs_stderr(flow, call, text, reason):
    tree = feature(flow)
    with pytest.raises(RuntimeError) as caught:
        call(tree.path)
    error = caught.value
    assert str(error) == text
    assert reason in error.stderr, error.stderr
    assert error.stderr == error.stderr.strip()
    if sys.version_info >= (3, 11):
        assert error.__notes__ == [error.stderr]


def test_an_error_no_program_reported_has_no_stderr(flow):
    tree = feature(flow)

    # A failure that no program reported has none.
    with pytest.raises(RuntimeError) as caught:
        ops.py_land(str(flow.repo.path))
    assert str(caught.value) == "cannot land main"
    assert caught.value.stderr is None
    assert getattr(caught.value, "__notes__", None) is None
    assert tree.branch() == "feat"


def test_a_missing_agent_names_the_program_that_could_not_start(flow):
    tree = feature(flow)
    tree.write("more.txt", "more\n")
    flow.fakes.remove("claude")
    with pytest.raises(RuntimeError) as caught:
        ops.py_commit_workflow(str(tree), lint=False)
    assert str(caught.value).startswith("agent failed: ")
    assert "could not start 'claude'" in caught.value.stderr
    assert tree.git("log", "-1", "--format=%s") == "work"


# Texts larger than one argument.

@pytest.mark.parametrize("character", ["é", "\U0001F600"], ids=["two-byte", "four-byte"])
def test_a_huge_generated_text_reaches_gh_cut_to_its_limits(flow, character):
    tree = feature(flow)
    flow.answer({"title": "t" * 300, "body": character * 200_000})
    result = ops.py_create_or_update_pr(str(tree))
    assert result.created
    pr = flow.gh.pr(1)
    assert len(pr["title"]) == 256 and pr["title"] == "t" * 255 + "…"
    body = pr["body"]
    note = "\n\n…(cut: the generated text was longer than GitHub takes)"
    assert body.endswith(note)
    assert set(body[:-len(note)]) == {character}
    assert len(body) <= 65536 and len(body.encode()) < 131072
    assert len(body) >= 30000  # cut at the limit, not thrown away


def test_an_error_text_cuts_a_huge_argument(repo):
    with pytest.raises(RuntimeError) as caught:
        engine.git.py_git_rev_parse(str(repo.path), "é" * 50_000 + "x")
    assert str(caught.value) == "git command failed: git rev-parse " + "é" * 200 + "…"
