"""A stateful fake gh for the workflow tests.

`FakeGh(fakes)` puts a `gh` first on PATH that keeps pull requests (number, url, state,
isDraft, title, body, headRefName, baseRefName, autoMergeRequest) in a JSON file and answers
`--version` and `pr list|view|create|edit|ready|merge|diff|close` as gh 2.23 does when it is
not attached to a terminal (gh_fake.py is the program). Every call is recorded like any other
fake's (`calls`, `argvs`); a failure of any subcommand can be scripted with `fail`.

The current branch and the pushed branches are read with the real git in the working
directory gh is run in, as gh reads them: `pr create` refuses a branch that is not on
origin, and `pr diff` is the diff of the pushed branches.
"""
import json
import os
import pathlib
import shlex
import subprocess
import sys
import tempfile

from support.fakes import FakeProgram, Fakes
from support.repos import git

_SCRIPT = pathlib.Path(__file__).with_name("gh_fake.py")


def _interpreter():
    """A Python that starts quickly: the project's CPython venv when present (PyPy takes a
    fifth of a second to import subprocess), else the running interpreter."""
    cpython = pathlib.Path(__file__).resolve().parents[2] / ".venv" / "cpython" / "bin" / "python"
    return str(cpython) if cpython.exists() else sys.executable


class FakeGh:
    def __init__(self, fakes: Fakes, on_auto_merge=None, base_url="https://github.com/fake/repo", origin=None):
        """on_auto_merge: the state a pull request takes at once when auto-merge is
        enabled on it ("MERGED" as when GitHub's requirements are already met, "CLOSED"),
        or None to leave it open. origin: a bare repository where a pull request that
        becomes MERGED is also squash-merged into its base."""
        self._root = fakes.root
        self._state_dir = fakes.root / "gh"
        self._state_dir.mkdir(parents=True, exist_ok=True)
        self._write({"prs": [], "next_number": 1, "failures": [], "on_auto_merge": on_auto_merge,
                     "base_url": base_url, "origin": str(origin) if origin else None})
        self.program = FakeProgram(fakes.root, "gh")
        self.program._calls.mkdir(parents=True, exist_ok=True)
        real_git = Fakes.real("git")
        assert real_git, "git must be installed for the tests"
        path = fakes.bin / "gh"
        path.write_text("#!/bin/sh\nexec {} -I -S {} {} {} \"$@\"\n".format(
            shlex.quote(_interpreter()), shlex.quote(str(_SCRIPT)), shlex.quote(str(self._state_dir)),
            shlex.quote(real_git)))
        path.chmod(0o755)

    def _read(self):
        return json.loads((self._state_dir / "state.json").read_text())

    def _write(self, state):
        (self._state_dir / "state.json").write_text(json.dumps(state, indent=1))

    # Pull requests.

    @property
    def prs(self):
        return self._read()["prs"]

    def pr(self, number):
        return next(p for p in self.prs if p["number"] == number)

    def add(self, head, base="main", state="OPEN", draft=False, title="a title", body="a body"):
        """Records a pull request as if made elsewhere; returns it."""
        s = self._read()
        number = s["next_number"]
        s["next_number"] += 1
        pr = {"number": number, "url": "{}/pull/{}".format(s["base_url"], number), "state": state,
              "isDraft": draft, "title": title, "body": body, "headRefName": head, "baseRefName": base,
              "autoMergeRequest": None}
        s["prs"].append(pr)
        self._write(s)
        return pr

    def set_state(self, number, state):
        s = self._read()
        next(p for p in s["prs"] if p["number"] == number)["state"] = state
        self._write(s)

    def merge_on_origin(self, number, origin):
        """Squash-merges the pull request's pushed branch into its base on the bare
        `origin`, as GitHub would, and marks it MERGED. Returns the new base commit."""
        pr = self.pr(number)
        with tempfile.TemporaryDirectory() as tmp:
            clone = pathlib.Path(tmp) / "clone"
            git(tmp, "clone", "-q", str(origin), str(clone))
            git(clone, "checkout", "-q", pr["baseRefName"])
            git(clone, "merge", "-q", "--squash", "origin/" + pr["headRefName"])
            git(clone, "commit", "-q", "-m", "{} (#{})".format(pr["title"], number))
            git(clone, "push", "-q", "origin", pr["baseRefName"])
            head = git(clone, "rev-parse", "HEAD")
        self.set_state(number, "MERGED")
        return head

    # Failures and calls.

    def fail(self, command, stderr="", exit_code=1, stdout="", times=None):
        """Makes calls of `command` ("pr merge", "pr diff", "--version", ...) fail without
        any effect: all of them, or the next `times`."""
        s = self._read()
        s["failures"].append({"command": command, "stderr": stderr, "stdout": stdout, "exit_code": exit_code,
                              "times": times})
        self._write(s)

    def interrupt(self, command, group=False):
        """Makes the next call of `command` die of SIGINT before any effect, alone or (group)
        with its whole process group, as a Ctrl-C on the terminal does."""
        s = self._read()
        s["failures"].append({"command": command, "signal": True, "group": group, "times": 1})
        self._write(s)

    @property
    def calls(self):
        return self.program.calls

    @property
    def argvs(self):
        return self.program.argvs

    def subcommands(self):
        """The calls as "pr <subcommand>" (or "--version"), in order."""
        return [" ".join(a[:2]) if a[:1] == ["pr"] else " ".join(a) for a in self.argvs]

    def run(self, *args, cwd):
        """Runs the fake directly (for testing the fake itself)."""
        env = dict(os.environ)
        return subprocess.run([str(self.program.path), *args], cwd=str(cwd), capture_output=True, text=True, env=env)
