"""docs/guide.md runs: each section's Python examples, in order, against a sandbox that
stands in for the guide's /home/me/app (a repository with a bare origin and the worktree
app.feat-login beside it) with a fake agent, gh and browser; then what the section says
happened is checked."""
import contextlib
import io
import pathlib
import re

import pytest

from support.workflow import prompt_of

GUIDE = pathlib.Path(__file__).resolve().parent.parent / "docs" / "guide.md"
PLACEHOLDER = "/home/me/app"
# What an agent that resolves the conflicts does: the rebase itself, keeping the branch's side.
RESOLVE = "git -c core.editor=true rebase -q -X theirs origin/main >/dev/null 2>&1"


def sections():
    """{title: [code of each python block]} for every "## " section, in order."""
    found = {}
    title = None
    for part in re.split(r"^(## .*)$", GUIDE.read_text(), flags=re.M):
        if part.startswith("## "):
            title = part[3:].strip()
        elif title:
            found[title] = re.findall(r"^```python\n(.*?)^```$", part, flags=re.M | re.S)
    return found


def conflicting(flow, tree):
    """main and the worktree's branch, both pushed, change notes.md differently."""
    flow.repo.commit("base", **{"notes.md": "base\n"})
    flow.repo.git("push", "-q")
    tree.git("rebase", "-q", "origin/main")
    tree.commit("feat side", **{"notes.md": "feat\n"})
    tree.git("push", "-q", "-f")
    flow.repo.commit("main side", **{"notes.md": "main\n"})
    flow.repo.git("push", "-q")
    flow.answer(stdout="resolved\n", script=RESOLVE)


def prompt_checked(flow, tree, ns, out):
    assert "<vn:step:triage>" in ns["text"]
    assert "step not found: no-such-step" in out


def tokens_checked(flow, tree, ns, out):
    assert 1 < ns["estimate"] <= ns["exact"]


def agent_checked(flow, tree, ns, out):
    calls = flow.agent.calls
    assert len(calls) == 3
    assert "<vn:step:review>" in prompt_of(calls[0])
    assert prompt_of(calls[1]) == "Summarise README.md in one line."
    assert "stream-json" in calls[2].argv
    assert "gemini 2.5-pro" in out


def handoff_checked(flow, tree, ns, out):
    # The commit opened a draft; the pull-request step rewrote it and marked it ready.
    assert ns["committed"] is True and ns["pr"].updated and ns["landed"].merged
    # Auto-merge enabled twice: by the land, then by the next branch.
    assert flow.gh.subcommands().count("pr merge") == 2
    (pr,) = flow.gh.prs
    assert pr["headRefName"] == "feat-login" and pr["autoMergeRequest"] and not pr["isDraft"]
    assert flow.origin_file("feat-login", "login.py").startswith("def login")
    new_branch = ns["following"].new_branch
    assert not flow.origin_has("refs/heads/" + new_branch)
    assert new_branch not in flow.repo.git("branch", "--list", new_branch)


def rebase_checked(flow, tree, ns, out):
    assert ns["attempt"].conflicts == ["notes.md"]
    assert "rebased onto origin/main and pushed" in out
    assert len(flow.agent.calls) == 1
    assert tree.git("rev-parse", "HEAD~1") == flow.repo.head()
    assert tree.git("ls-remote", "origin", "feat-login").split()[0] == tree.head()
    assert "fatal: ambiguous argument 'no-such-branch'" in out


# Each section: its extra set-up, and the check of what it did.
SECTIONS = {
    "Assemble and inspect a prompt": (None, prompt_checked),
    "Count tokens": (None, tokens_checked),
    "Run an agent headless and streaming": (None, agent_checked),
    "Hand a branch off": (None, handoff_checked),
    "Recover from a conflicting rebase": (conflicting, rebase_checked),
}


def test_every_section_is_run():
    assert list(sections()) == list(SECTIONS)
    assert all(sections().values())


@pytest.mark.parametrize("title", SECTIONS)
def test_section_examples_run(title, flow):
    tree = flow.worktree("feat-login")
    setup, check = SECTIONS[title]
    if setup:
        setup(flow, tree)
    ns = {}
    printed = io.StringIO()
    with contextlib.redirect_stdout(printed):
        for code in sections()[title]:
            exec(compile(code.replace(PLACEHOLDER, str(flow.repo.path)), "guide.md: " + title, "exec"), ns)
    check(flow, tree, ns, printed.getvalue())
