"""The workflows: commit, pull request, land, next branch, abandon, rebase with recovery.

Each call chains git, gh (GitHub's command-line client) and the configured agent
(`agent_model` of `.vn/config.yaml`, default "claude:opus"; run headless with permission
prompts skipped) in the repository or worktree `repo`, whose current branch decides which
pull request is meant. A workflow prints nothing of its own and asks nothing: where it
would ask, the answer is yes. Lint tools and `git status` print to the terminal; git and
gh never prompt (a push that needs a credential no helper or agent gives fails at once).

Every refusal a workflow can make comes before its first commit, push or pull-request
call; a failure after that stops the workflow and keeps what was done (commits, pushes,
pull-request changes). A Ctrl-C stops it where it is: the running program dies of it,
nothing after it starts, and the interpreter's KeyboardInterrupt follows.

Failures raise RuntimeError with one of these messages:

- "git error: git command failed: COMMAND" or "git error: io error: ...": a git or gh
  command of the git layer failed;
- "command failed: COMMAND" followed by a line with the program's standard error: a
  command the workflow ran itself failed;
- "io error: ...": a program could not be started;
- "agent failed: ...": the agent could not be started, or exited non-zero (then its
  standard error follows);
- "parse error: empty message output": the agent wrote no title;
- "core error: ...": gathering the agent's context failed;
- "lint failed": lint still fails after the agent's one fix attempt;
- "interrupted: COMMAND ended by SIGINT" (or "... not started", or after "git error: "): a
  program died of a signal, or Ctrl-C came before it started;
- a plain sentence, given with each workflow ("not on a branch", "gh CLI not found", ...).

The error's `stderr` attribute holds the failing program's standard error, trimmed, or
None; on CPython 3.11 it is also an exception note.

Messages the agent writes: it gets the diff (the staged diff for a commit, the branch's
diff against origin's default branch for a pull request) and answers JSON with `title`
and `body`. A pull request's title and body are cut to what GitHub takes (256 and 65,536
characters) before any gh command carries them, the body with a closing note. Linting runs the configuration's `lint_check` with `sh -c`, else `ruff check`
and `ruff format --check` on `src/` and `tests/` when ruff is installed; when it fails the
agent runs once with the built-in "lint" step and lint runs again.
"""

from typing import final

__all__ = [
    "PyPrResult",
    "PyLandResult",
    "PyNextResult",
    "PyRebaseResult",
    "py_commit_workflow",
    "py_create_or_update_pr",
    "py_land",
    "py_next_branch",
    "py_rebase_with_recovery",
    "py_abandon_branch",
]

# Not the classes of the same names in `engine`.

@final
class PyPrResult:
    """The outcome of `py_create_or_update_pr`. At most one of `created` and `updated` is
    True; both False means the open pull request was left as it was."""

    @property
    def url(self) -> str:
        """The pull request's address, as gh reports it."""
    @property
    def created(self) -> bool:
        """True when a new pull request was opened."""
    @property
    def updated(self) -> bool:
        """True when the open pull request's title and body were rewritten."""

@final
class PyLandResult:
    """The outcome of `py_land`. Not `engine.PyLandResult`."""

    @property
    def merged(self) -> bool:
        """Always True: a land that cannot finish raises instead. Through GitHub it means
        auto-merge is enabled; the merge happens when GitHub's requirements are met."""

@final
class PyNextResult:
    """The outcome of `py_next_branch`."""

    @property
    def new_branch(self) -> str:
        """The name of the branch that was created, checked out and pushed."""

@final
class PyRebaseResult:
    """The outcome of `py_rebase_with_recovery`. Not `engine.PyRebaseResult`."""

    @property
    def success(self) -> bool:
        """Always True: a rebase that cannot be completed raises "rebase failed"."""

def py_commit_workflow(
    repo: str,
    add: bool = True,
    lint: bool = True,
    push: bool = False,
    create_draft_pr: bool = True,
    task: str = "commit",
    flow_parents: list[str] | tuple[str, ...] | None = None,
    message: str | None = None,
) -> bool:
    """Commit the work in `repo` with a message the agent writes, and optionally push it.

    Steps:
        1. With `push`, a detached HEAD is refused ("not on a branch").
        2. A clean tree commits nothing: with `push` the branch is still pushed (and a
           draft pull request opened, as in step 8); returns False.
        3. With `add`: `git add -A`.
        4. With `lint`: lint, and when it fails the agent's fix and lint again; the fix is
           staged too when `add` is set.
        5. Nothing staged: returns False, nothing pushed.
        6. The message: `message` as given, or the agent's title and body as
           "vn TASK: TITLE", a blank line and the body ("vn PARENTS TASK: ..." with
           `flow_parents`).
        7. `git commit`.
        8. With `push`: push the branch to origin (setting its upstream the first time;
           a push refused as not a fast-forward is retried once with a lease that only
           replaces what this repository has seen). Then with `create_draft_pr`, when gh
           is installed and the branch has no open pull request: `gh pr create --draft
           --fill` (a refusal there is not an error).

    Args:
        repo: the repository or worktree.
        add: stage every change first.
        lint: lint before committing, with one agent fix attempt.
        push: push after committing, and also when there was nothing to commit.
        create_draft_pr: after a push, open a draft pull request if none is open.
        task: the task name in a generated message.
        flow_parents: names written before the task in a generated message.
        message: the whole commit message, used as given; no agent runs for it.

    Returns:
        True when a commit was made.

    Raises:
        RuntimeError: "not on a branch"; "lint failed"; "agent failed: ..."; "parse
            error: empty message output"; "git error: git command failed: git commit -m
            ..."; "git error: git command failed: git push ..." when the push is refused.

    Changes:
        The index and a new commit on the current branch; with `push` the branch on
        origin, and possibly a draft pull request.
    """

def py_create_or_update_pr(repo: str, refresh: bool = False, lint: bool = True) -> PyPrResult:
    """Bring the current branch's pull request up to date, opening it if there is none.

    Steps:
        1. gh must be installed ("gh CLI not found") and `repo` on a branch.
        2. With `lint`: lint with one agent fix attempt.
        3. Sync the default branch in the main checkout: fetch it from origin and, when
           the main checkout has it checked out, reset it to origin's copy. Refused when
           that checkout has local changes or commits origin lacks.
        4. Commit everything pending with a written message and push (as
           `py_commit_workflow(repo, lint=False, push=True, create_draft_pr=False)`).
        5. When the branch is behind origin's default branch: rebase onto it with
           recovery and push (as `py_rebase_with_recovery`).
        6. An open pull request: unless `refresh`, one that is not a draft and has nothing
           unpushed is only opened in the browser. Otherwise the agent writes a new title
           and body from `gh pr diff` (else from the git diff), `gh pr edit` sets them, a
           draft is marked ready, and the address is opened.
        7. No open pull request: the agent writes the title and body, `gh pr create`
           opens it against the branch it is stacked on (the upstream branch, until that
           one's pull request has merged) or the default branch, a draft is marked ready,
           and the address is opened.

    Args:
        repo: the repository or worktree.
        refresh: rewrite the title and body even when nothing new was pushed.
        lint: lint first, with one agent fix attempt.

    Returns:
        The pull request's address and whether it was created or updated.

    Raises:
        RuntimeError: "gh CLI not found"; "not on a branch"; "working tree dirty; sync
            aborted"; "BRANCH has commits that origin/BRANCH lacks; sync aborted";
            "rebase failed"; "command failed: gh pr create" or "command failed: gh pr
            edit" with gh's reason; and the errors of `py_commit_workflow`.

    Changes:
        The main checkout's default branch (synced), a commit and push of pending work, a
        rebased branch, the pull request, and a browser window (`xdg-open`). Run again
        after an interruption, it goes on: a rebase of its own left stopped is started
        over, and a pull request already created is found, never made twice.
    """

def py_land(
    repo: str,
    strict: bool = False,
    local: bool = False,
    create_pr: bool = False,
    worktree: str | None = None,
    lint: bool = True,
) -> PyLandResult:
    """Finish a branch: commit, rebase, clear `scratch/`, then merge locally or enable
    GitHub's squash auto-merge.

    Steps:
        1. The branch to land: the one checked out in `worktree`, else in `repo`. It may
           not be the default branch ("cannot land BRANCH") nor a detached HEAD.
        2. With `local`, a checkout that holds the default branch must be clean. With
           `strict`, the branch's tree must be clean.
        3. With `lint`: lint with one agent fix attempt.
        4. Unless `strict`: commit and push pending work (as `py_commit_workflow` with
           `push`; a draft pull request is opened unless `local`).
        5. Rebase onto origin's default branch with recovery, and push.
        6. Remove the files the branch tracks under `scratch/` (what exists only on disk
           stays), commit "vn land: clear scratch/" and push.
        7. With `local`: merge the branch into the default branch with a merge commit
           ("Merge BRANCH") in the checkout that holds the default branch (when none does,
           in the branch's own checkout, which is left on the default branch and the
           branch deleted), then delete the branch on origin.
           Otherwise: an open pull request is needed (with `create_pr` one is opened as
           `py_create_or_update_pr(refresh=True)` does); the agent writes its title and
           body, `gh pr edit` sets them, it is marked ready, `gh pr merge --squash
           --auto` enables auto-merge with that title as the commit subject, and its
           address is opened in the browser.

    Args:
        repo: the repository or worktree.
        strict: refuse uncommitted changes instead of committing them.
        local: merge into the local default branch instead of through GitHub; no gh
            command runs.
        create_pr: open a pull request when none is open.
        worktree: the worktree to land: a directory, or a branch whose worktree lies
            beside the main checkout ("app.feat-login" for the branch feat/login).
        lint: lint first, with one agent fix attempt.

    Returns:
        `merged` True. Through GitHub the merge itself happens later, on GitHub.

    Raises:
        RuntimeError: "worktree not found: NAME"; "not on a branch"; "cannot land
            BRANCH"; "uncommitted changes; commit, stash, or rerun without --strict";
            "BRANCH is checked out at PATH with uncommitted changes; commit or stash them
            first"; "gh CLI not found"; "no open PR found; run vn ops pr or use
            --create-pr"; "rebase failed"; "git error: git command failed: git merge ..."
            (a conflicting merge in the default branch's checkout is aborted there);
            "command failed: gh pr merge ..." with gh's reason.

    Changes:
        Commits and pushes on the branch, the `scratch/` clearing commit, and either the
        local default branch (merged, not pushed) with origin's branch deleted, or the
        pull request (edited, ready, auto-merge on). Run again after an interruption, it
        goes on from where that run stopped: a rebase of its own left stopped is started
        over, a `scratch/` clearing cut short is finished in its own commit, and a local
        land that had checked the default branch out in the branch's own checkout is
        finished there (HEAD's reflog, "vn land BRANCH", tells which branch).
    """

def py_next_branch(
    repo: str,
    block: bool = False,
    create_pr: bool = False,
    rebase: bool = True,
    wave_name: str | None = None,
) -> PyNextResult:
    """Hand the current branch to auto-merge and start the next branch.

    Steps:
        1. Refused on the default branch ("cannot run next from BRANCH") or a detached
           HEAD.
        2. When the branch's pull request has already merged: the new branch starts from
           origin's default branch as just fetched, pending work is committed and pushed
           on it, and the workflow ends here.
        3. Commit and push pending work (a draft pull request is opened when none is).
        4. With `rebase`: rebase onto origin's default branch with recovery, and push.
        5. With a pull request: the agent writes its title and body, `gh pr edit` sets
           them (a refusal is ignored) and `gh pr merge --squash --auto` enables
           auto-merge. With `block`, wait until it is merged (a query every 5 seconds, for
           at most 10 minutes). Without one and with `create_pr`: open it as
           `py_create_or_update_pr(refresh=True)` does, then enable auto-merge (no wait).
        6. Name the new branch: `wave_name`, else the worktree's suffix ("feat-login" for
           "app.feat-login"), else the current branch, through the configuration's
           `branch_names` pattern (default "{user}.{name}.{timestamp}.{words}"); a taken
           name gets ".WORD-WORD" appended until it is free.
        7. Create it at HEAD (after a merged wait: at origin's default branch), check it
           out, and push it with its upstream.

    Args:
        repo: the repository or worktree.
        block: wait for the pull request to merge before branching.
        create_pr: open a pull request when there is none.
        rebase: rebase onto the default branch first.
        wave_name: the base of the new branch's name.

    Returns:
        The new branch's name.

    Raises:
        RuntimeError: "not on a branch"; "cannot run next from BRANCH"; "failed to
            enable auto-merge"; "timeout waiting for merge"; "PR closed without merge";
            "failed to generate branch name: ..."; "rebase failed"; and the errors of
            `py_commit_workflow`.

    Changes:
        Commits and pushes on the old branch, its pull request (edited, auto-merge on),
        and a new branch, checked out in `repo` and pushed to origin. The new branch's
        configuration records where it started (`branch.NEW.vnnextfrom`, before it is
        created) and its commit once pushed (`branch.NEW.vnnextat`). Run again on a new
        branch whose start was cut short, next finishes it; run again on one it started
        that is still at that commit with nothing uncommitted, it returns that branch and
        changes nothing.
    """

def py_rebase_with_recovery(repo: str, onto: str, push: bool = True) -> PyRebaseResult:
    """Rebase the current branch onto `onto`; on conflicts let the agent resolve them and
    try once more.

    Steps:
        1. When `onto` is "origin/BRANCH": `git fetch origin BRANCH` (a failure is
           ignored; the rebase then uses what was fetched before).
        2. Rebase, as `engine.git.py_git_rebase` does: a rebase that stops is aborted.
        3. Stopped without conflicts (a dirty tree, an unknown `onto`): "rebase failed",
           with git's reason in `stderr`.
        4. Conflicts: the agent runs once, with the repository's context and the task of
           resolving the listed conflicted paths; then `git status` (shown on the
           terminal) and the rebase once more. Failing again: "rebase failed".
        5. With `push`: push the branch as `py_commit_workflow` does.

    Args:
        repo: the repository or worktree.
        onto: a branch, remote-tracking branch or commit.
        push: push the rebased branch.

    Returns:
        `success` True.

    Raises:
        RuntimeError: "rebase failed" (`stderr`: git's reason); "agent failed: ..." (no
            second rebase then);
            "core error: ..."; "git error: git command failed: git push ...".

    Changes:
        The branch, rebased (and pushed); whatever the agent changed. Its rebases write
        HEAD's reflog as "vn rebase": one that an interruption left stopped is aborted
        and started over by the next call, while a rebase anyone else left under way is
        refused ("a rebase is under way in PATH; finish it (git rebase --continue) or drop
        it (git rebase --abort), then run again") before any effect.
    """

def py_abandon_branch(repo: str, branch: str | None = None, force: bool = False) -> None:
    """Throw a branch away: its pull request, origin's copy, its worktree and the branch.

    Steps:
        1. The branch: `branch`, else the current branch of `repo`. Refused for the
           default branch ("cannot abandon BRANCH"); it must have a worktree that is not
           locked.
        2. Without `force`, the worktree must be clean.
        3. In this order, each only when there is something to remove: close its open
           pull request (`gh pr close`, when gh is installed), delete the branch on
           origin, remove the worktree (forced: uncommitted changes in it are lost), and
           delete the local branch (merged or not). The first step that fails stops the
           rest and is reported with what is left.

    Args:
        repo: the repository or any of its worktrees.
        branch: the branch to abandon; the current branch of `repo` when None.
        force: proceed although the worktree has uncommitted changes.

    Raises:
        RuntimeError: "not on a branch"; "cannot abandon BRANCH"; "no worktree found for
            'BRANCH'"; "the worktree PATH of 'BRANCH' is locked; unlock it first";
            "uncommitted changes; use --force"; "abandon of 'BRANCH' stopped: could not
            STEP; left: ..." (with the failed program's reason in `stderr`).

    Changes:
        The pull request is closed, and the branch is gone from origin, from disk and
        from the repository. Before its first effect the abandon is recorded in
        `branch.BRANCH.vnabandon` (the worktree's path), so that the same call again
        after an interruption finishes it, also once the worktree is gone; a path where
        nothing is and no abandon was begun is "worktree not found: PATH".
    """
