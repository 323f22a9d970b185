"""The set-up the ops workflow tests share: a repository with a bare origin, the stateful
fake gh, a fake agent answering with a message, and fakes for the browser opener and the
linter, all first on PATH."""
import json

from support.gh import FakeGh
from support.repos import add_worktree, git

MESSAGE = {"title": "add the work", "body": ""}


def prompt_of(call):
    """The prompt an agent was given: on standard input when something came there, else
    as the last argument."""
    return call.stdin.decode() if call.stdin else call.argv[-1]


class Flow:
    def __init__(self, fakes, repo, real_git):
        self.fakes = fakes
        self.repo = repo
        self.real_git = real_git
        self.gh = FakeGh(fakes)
        self.agent = self.answer(MESSAGE)
        self.browser = fakes.program("xdg-open")
        # `ruff --version` fails: lint counts as skipped unless a test says otherwise.
        fakes.program("ruff", exit_code=127)
        self.git_log = None

    def answer(self, message=None, stdout=None, script="", exit_code=0, stderr=""):
        """(Re)makes the fake agent `claude`, answering with `message` as JSON."""
        out = json.dumps(message) + "\n" if stdout is None else stdout
        self.agent = self.fakes.program("claude", stdout=out, stderr=stderr, script=script, exit_code=exit_code,
                                        record_stdin=True)
        return self.agent

    def log_git(self):
        """Records every git call from here on (the real git still runs)."""
        self.git_log = self.fakes.program("git", wraps=self.real_git)
        return self.git_log

    def worktree(self, branch, **kwargs):
        return add_worktree(self.repo, branch, **kwargs)

    def origin_has(self, ref):
        return git(self.repo.origin, "rev-parse", "--verify", "-q", ref, check=False) != ""

    def origin_file(self, ref, path):
        return git(self.repo.origin, "show", "{}:{}".format(ref, path), check=False)
