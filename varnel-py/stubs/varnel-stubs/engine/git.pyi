"""The git layer: one `git` or `gh` command (or a short fixed series) per function.

git runs as `git -C DIR ...` and gh in DIR, found on PATH with the caller's environment,
standard input empty and their prompts off (`GIT_TERMINAL_PROMPT=0`,
`GH_PROMPT_DISABLED=1`): a command that wants a credential it cannot get from a helper or
an agent fails at once. A command that exits non-zero raises RuntimeError "git command
failed: COMMAND" (COMMAND as typed, without the `-C DIR` pair, each argument cut to 200
characters; gh commands start with "gh"), whose `stderr` is the program's standard error,
trimmed (on CPython 3.11 also an exception note). A program that cannot be started raises
"io error: ..." with the system's reason; one ended by a signal (a Ctrl-C) raises
"interrupted: COMMAND ended by SIGINT", never an answer read from its silence. The branch, remote and
commit names that rebase, push with upstream, land, sync and the branch and worktree
deletions and additions pass on are refused when they begin with "-", which git would
read as an option: "git command failed: COMMAND" with `stderr` "refusing to pass '-x'
where a name is expected", before anything runs. Nothing done before a failure is undone.
"""

from . import PyBranchInfo, PyLandResult, PyRebaseResult

__all__ = [
    "py_git_rebase",
    "py_git_push",
    "py_git_push_with_upstream",
    "py_git_create_branch",
    "py_git_land",
    "py_git_get_default_branch",
    "py_git_is_clean",
    "py_git_stage_all",
    "py_git_commit",
    "py_git_delete_remote_branch",
    "py_git_delete_local_branch",
    "py_git_pr_exists",
    "py_git_pr_create_draft",
    "py_git_pr_merge_squash_auto",
    "py_git_sync_main",
    "py_git_worktree_remove",
    "py_git_worktree_move",
    "py_git_worktree_add",
    "py_git_rev_parse",
]

def py_git_rebase(worktree: str, onto: str, base_commit: str | None = None) -> PyRebaseResult:
    """Rebase the branch of `worktree` onto `onto`; a rebase that stops is aborted.

    Runs `git rebase ONTO`, or `git rebase --onto ONTO BASE_COMMIT` to replay only the
    commits after `base_commit`. When git stops, the conflicted paths are read and the
    rebase is aborted, so the worktree is back where it was; a rebase that was already in
    progress before the call is left as it is.

    Args:
        worktree: the worktree or repository directory.
        onto: the branch, remote-tracking branch or commit to rebase onto.
        base_commit: replay only the commits after this one.

    Returns:
        `success` True with `new_head`; or `success` False with the conflicted paths in
        `conflicts` (None when git stopped for another reason: a dirty tree, an unknown
        `onto`).

    Raises:
        RuntimeError: "git command failed: git rev-parse HEAD" after a rebase that
            succeeded; "git command failed: git diff --name-only --diff-filter=U" when the
            conflicts cannot be listed (the rebase is then not aborted); "io error: ...".

    Changes:
        On success the branch holds its commits replayed onto `onto`.
    """

def py_git_push(worktree: str, force_with_lease: bool = False) -> None:
    """Push the current branch as git's push settings say (`git push`).

    Args:
        worktree: the worktree or repository directory.
        force_with_lease: push with `--force-with-lease`, replacing the remote branch
            when it is still where this repository last saw it.

    Raises:
        RuntimeError: "git command failed: git push" (or "git push --force-with-lease"),
            for example when the push is rejected or there is no upstream.
    """

def py_git_push_with_upstream(worktree: str, remote: str, branch: str) -> None:
    """Push `branch` to `remote` and make it the branch's upstream (`git push -u`).

    Args:
        worktree: the worktree or repository directory.
        remote: the remote to push to, usually "origin".
        branch: the local branch to push; the remote branch gets the same name.

    Raises:
        RuntimeError: "git command failed: git push -u REMOTE BRANCH".
    """

def py_git_create_branch(worktree: str, name: str) -> PyBranchInfo:
    """Create the branch `name` at HEAD and check it out (`git checkout -b NAME`).

    Local changes come along to the new branch.

    Args:
        worktree: the worktree or repository directory.
        name: the new branch's name.

    Returns:
        The branch and commit checked out before, and `name`.

    Raises:
        RuntimeError: "git command failed: git checkout -b NAME" (the branch exists, the
            name is invalid); "git command failed: git rev-parse --abbrev-ref HEAD" (no
            commit yet).
    """

def py_git_land(worktree: str, strategy: str, main_branch: str = "main") -> PyLandResult:
    """Merge the branch of `worktree` into `main_branch` locally, in that worktree.

    Steps:
        1. The branch B checked out in `worktree` (a detached HEAD is refused).
        2. `git checkout MAIN_BRANCH`.
        3. "local": `git merge --no-ff B -m "Merge B"`; "squash": `git merge --squash B`
           and `git commit -m "Squash merge B"`.
        4. `git branch -d B`: the safe delete, which keeps a branch git does not count as
           merged (as after a squash).

    Args:
        worktree: the worktree whose branch lands; it stays on `main_branch` afterwards.
        strategy: "squash" or "squash_merge" (one squash commit), "local" or
            "local_merge" (a merge commit); exact spelling.
        main_branch: the branch to land on. git checks out a branch in one worktree at a
            time, so it must not be checked out elsewhere.

    Returns:
        The new head of `main_branch` and whether B was deleted.

    Raises:
        RuntimeError: "Invalid land strategy" for another `strategy` (nothing runs);
            "git command failed: git rev-parse --abbrev-ref HEAD" on a detached HEAD;
            "git command failed: git checkout MAIN_BRANCH"; "git command failed: git merge
            ..." on conflicts (the worktree stays on `main_branch` in git's merge state);
            "git command failed: git commit -m Squash merge B" when the squash brings
            nothing new.

    Changes:
        `main_branch` gains the merge or squash commit locally; nothing is pushed.
    """

def py_git_get_default_branch(repo: str) -> str:
    """The name of origin's default branch, as recorded for `refs/remotes/origin/HEAD`.

    Args:
        repo: the repository or worktree directory.

    Returns:
        That name without "origin/" ("release/2" for origin/release/2). When none is
        recorded: "main" if origin/main exists, else "master" if origin/master exists,
        else "main" (also outside a repository).

    Raises:
        RuntimeError: "io error: ..." only, when git cannot be started.
    """

def py_git_is_clean(repo: str) -> bool:
    """Whether the working tree has no changes, untracked files included.

    Args:
        repo: the repository or worktree directory.

    Returns:
        True when `git status --porcelain --untracked-files=normal` prints nothing; an
        untracked file makes the tree unclean whatever `status.showUntrackedFiles` says.

    Raises:
        RuntimeError: "git command failed: git status --porcelain" (not a repository).
    """

def py_git_stage_all(repo: str) -> None:
    """Stage every change, new and deleted files included (`git add -A`).

    Args:
        repo: the repository or worktree directory.

    Raises:
        RuntimeError: "git command failed: git add -A".
    """

def py_git_commit(repo: str, message: str) -> None:
    """Commit what is staged with `message`, which git receives whole on standard input.

    Args:
        repo: the repository or worktree directory.
        message: the whole commit message, of any size.

    Raises:
        RuntimeError: "git command failed: git commit -m MESSAGE", for example when
            nothing is staged.
    """

def py_git_delete_remote_branch(repo: str, remote: str, branch: str) -> None:
    """Delete `branch` on `remote` (`git push REMOTE --delete BRANCH`).

    Args:
        repo: the repository or worktree directory.
        remote: the remote, usually "origin".
        branch: the branch's name on the remote.

    Raises:
        RuntimeError: "git command failed: git push REMOTE --delete BRANCH".
    """

def py_git_delete_local_branch(repo: str, branch: str) -> None:
    """Delete the local `branch`, merged or not (`git branch -D BRANCH`).

    Args:
        repo: the repository or worktree directory.
        branch: the local branch to delete.

    Raises:
        RuntimeError: "git command failed: git branch -D BRANCH" (no such branch, or it
            is checked out in a worktree).
    """

def py_git_pr_exists(repo: str) -> bool:
    """Whether the current branch has a pull request in any state (`gh pr view`).

    Args:
        repo: the repository or worktree directory; gh runs there, and its current
            branch decides which pull request is meant.

    Returns:
        True when gh reports a state (open, closed or merged); False when gh exits
        non-zero (no pull request, not logged in, not a GitHub repository).

    Raises:
        RuntimeError: "io error: ..." when gh is not installed.
    """

def py_git_pr_create_draft(repo: str) -> str:
    """Open a draft pull request for the current branch, titled from its commits
    (`gh pr create --draft --fill`).

    Args:
        repo: the repository or worktree whose current branch, already pushed, gets
            the pull request.

    Returns:
        The new pull request's address, as gh prints it.

    Raises:
        RuntimeError: "git command failed: gh pr create --draft --fill"; "io error: ..."
            when gh is not installed.
    """

def py_git_pr_merge_squash_auto(repo: str) -> None:
    """Enable squash auto-merge on the current branch's pull request
    (`gh pr merge --squash --auto`); GitHub merges once its requirements are met.

    Args:
        repo: the repository or worktree whose current branch's pull request is meant.

    Raises:
        RuntimeError: "git command failed: gh pr merge --squash --auto"; "io error: ...".
    """

def py_git_sync_main(repo: str, main_branch: str = "main") -> bool:
    """Fetch `main_branch` from origin and, when `repo` has it checked out, reset it to
    origin's copy, but only when nothing would be lost.

    Steps:
        1. `git fetch origin MAIN_BRANCH`.
        2. On another branch, or a detached HEAD: done, True (only origin/MAIN_BRANCH
           moved).
        3. On `main_branch` with local changes, or with commits that origin's copy does
           not hold (such as a local merge not yet pushed): False, nothing touched.
        4. Otherwise `git reset --hard origin/MAIN_BRANCH`: True when it succeeded.

    Args:
        repo: the repository or worktree directory.
        main_branch: the branch to fetch and sync.

    Returns:
        False when the sync refused (step 3) or the reset failed; True otherwise.

    Raises:
        RuntimeError: "git command failed: git fetch origin MAIN_BRANCH" (no origin,
            unknown branch, no network).
    """

def py_git_worktree_remove(repo: str, path: str) -> None:
    """Remove the worktree at `path`, even with uncommitted changes, which are lost
    (`git worktree remove --force PATH`). Its branch stays.

    Args:
        repo: the repository (any of its worktrees).
        path: the worktree to remove.

    Raises:
        RuntimeError: "git command failed: git worktree remove --force PATH" (not a
            worktree, or locked).
    """

def py_git_worktree_move(repo: str, old_path: str, new_path: str) -> None:
    """Move a worktree (`git worktree move OLD_PATH NEW_PATH`).

    Args:
        repo: the repository (any of its worktrees).
        old_path: the worktree to move.
        new_path: where it goes.

    Raises:
        RuntimeError: "git command failed: git worktree move OLD_PATH NEW_PATH".
    """

def py_git_worktree_add(repo: str, path: str, branch: str, start_point: str) -> None:
    """Create `branch` at `start_point` and check it out in a new worktree at `path`
    (`git worktree add -b BRANCH PATH START_POINT`).

    When git refuses but `path` already holds a checkout (`PATH/.git` exists; a relative
    `path` counts from `repo`), the call succeeds: adding it again is harmless.

    Args:
        repo: the repository (any of its worktrees).
        path: the new worktree's directory.
        branch: the branch to create; git refuses a name that exists.
        start_point: the commit or branch the new branch starts at.

    Raises:
        RuntimeError: "git command failed: git worktree add -b BRANCH PATH START_POINT".
    """

def py_git_rev_parse(repo: str, refspec: str) -> str:
    """Resolve `refspec` (`git rev-parse REFSPEC`).

    Args:
        repo: the repository or worktree directory.
        refspec: a branch, tag, commit or any revision git understands.

    Returns:
        git's output, trimmed: usually a commit id.

    Raises:
        RuntimeError: "git command failed: git rev-parse REFSPEC" for a name that does not
            exist.
    """
