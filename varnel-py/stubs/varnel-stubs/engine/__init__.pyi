"""Prompt assembly, token counting and agent runs; the git layer is `engine.git`.

Every function runs to completion on the calling thread and holds the interpreter lock
throughout, agent runs included. Arguments of the wrong type raise TypeError
("argument 'NAME': ..."); a flag takes a bool (or a NumPy bool), never an int or None; a
text list takes a list or tuple of str, never a single str. A failed operation raises
RuntimeError whose message is the error's display text; its attribute `stderr` holds the
failing program's standard error, trimmed, or None.
"""

from typing import final

from . import git as git

__all__ = [
    "PyLaunchResult",
    "PyPromptComponents",
    "PyRebaseResult",
    "PyBranchInfo",
    "PyLandResult",
    "py_count_tokens",
    "py_parse_model",
    "py_gather_context",
    "py_launch_agent",
    "run_step",
    "git",
]

# Result classes are made only by the module's functions; they cannot be created,
# changed or subclassed.

@final
class PyLaunchResult:
    """What an agent run returned: its exit status and the output it printed.

    Returned by `run_step` and `py_launch_agent`. Read-only; calling the class raises
    TypeError "No constructor defined".
    """

    @property
    def exit_code(self) -> int:
        """The agent's exit status; 1 when it was ended by a signal. A non-zero status is
        returned here, never raised."""
    @property
    def stdout(self) -> str:
        """The agent's standard output (invalid UTF-8 replaced by U+FFFD); empty after an
        interactive run, which prints to the terminal."""
    @property
    def stderr(self) -> str:
        """The agent's standard error; empty after an interactive run."""

@final
class PyPromptComponents:
    """A gathered prompt before rendering: the step, directions, documents, branch diff,
    clipboard and product guide of one repository.

    Returned by `py_gather_context`. `format()` renders it; `token_count()` estimates its
    size. Read-only; every read and call gives the same result again.
    """

    @property
    def run_mode(self) -> str | None:
        """The run mode it was gathered for ("auto" or "interactive" add a sentence to the
        prompt; other texts add nothing), or None."""
    @property
    def repo_root(self) -> str:
        """The repository root the context was gathered from, as given."""
    @property
    def clipboard(self) -> str | None:
        """The clipboard text that was read, or None (not asked for, no clipboard program,
        or an empty clipboard)."""
    @property
    def wave(self) -> str | None:
        """The wave name it was gathered for, or None."""
    def token_count(self) -> int:
        """Estimate the prompt's size in cl100k_base tokens.

        Returns:
            The sum of `py_count_tokens` over each piece of content (step, each direction,
            the product guide, the diff, each document, each area document, the
            clipboard), each at least 1. Headings, tags and separators are not counted, so
            this is a little less than the count of `format()`'s text.
        """
    def format(self) -> str:
        """Render the prompt text handed to an agent.

        Returns:
            The sections that have content, in this order, separated by blank lines: the
            product guide (`<vn:varnel>`), the run-mode sentence, the wave (`<vn:wave>`),
            the repository documents (`<vn:docs>`), the area documents (`<vn:area>`), the
            direction(s) (`<vn:direction:NAME>`), the step (`<vn:step:NAME>`), the branch
            diff (`<vn:diff>`) and the clipboard (`<vn:clipboard>`). Contents are inserted
            verbatim.
        """

@final
class PyRebaseResult:
    """The outcome of `engine.git.py_git_rebase`. Not `ops.PyRebaseResult`."""

    @property
    def success(self) -> bool:
        """True when the rebase completed."""
    @property
    def conflicts(self) -> list[str] | None:
        """The conflicted paths, in git's order, when the rebase stopped on conflicts;
        None otherwise (success, or a rebase that failed for another reason). A new list
        on every read."""
    @property
    def new_head(self) -> str | None:
        """The commit id of HEAD after a successful rebase; None after a failed one."""

@final
class PyBranchInfo:
    """The outcome of `engine.git.py_git_create_branch`."""

    @property
    def old_branch(self) -> str:
        """The branch checked out before ("HEAD" when it was detached)."""
    @property
    def old_head(self) -> str:
        """The commit id checked out before."""
    @property
    def new_branch(self) -> str:
        """The branch that was created and is now checked out."""

@final
class PyLandResult:
    """The outcome of `engine.git.py_git_land`. Not `ops.PyLandResult`."""

    @property
    def merged_commit(self) -> str:
        """The commit id of the main branch after landing (the squash or merge commit)."""
    @property
    def branch_deleted(self) -> bool:
        """True when git's safe delete (`git branch -d`) removed the landed branch; usually
        False after a squash, which git does not count as merged."""

def py_count_tokens(text: str) -> int:
    """Count the cl100k_base tokens of `text`.

    The ordinary encoding: special-token strings such as "<|endoftext|>" are counted as
    plain text. The table is compiled in; nothing is read from disk or network.

    Args:
        text: any text.

    Returns:
        The number of tokens, at least 1 (the empty text counts 1).
    """

def py_parse_model(model: str) -> tuple[str, str | None]:
    """Split a model specification `backend` or `backend:variant` at its first colon.

    Args:
        model: for example "claude:opus", "codex" or "gemini:2.5-flash".

    Returns:
        (backend, variant). Without a colon the variant is "opus" for "claude", "2.5-pro"
        for "gemini" and None otherwise; "a:b:c" gives ("a", "b:c"); "claude:" gives
        ("claude", ""). Never raises for a str.
    """

# Text lists take a list or tuple of str; a single str is refused at run time.
def py_gather_context(
    repo_root: str,
    step: str | None = None,
    directions: list[str] | tuple[str, ...] | None = None,
    run_mode: str | None = None,
    vndocs: bool = True,
    diff_files: bool = True,
    diff: bool = False,
    clipboard: bool = False,
    area: str | None = None,
    wave: str | None = None,
) -> PyPromptComponents:
    """Gather the context of a prompt for the repository at `repo_root`, unrendered.

    Reads files and runs `git diff` and the clipboard programs; writes nothing. No
    configuration file is read: every switch comes from the arguments.

    Args:
        repo_root: the repository root; relative paths below are relative to it.
        step: a step name, looked up in `.vn/steps/NAME.md`, `.claude/commands/NAME.md`
            (the repository, then the home directory) and then the built-in steps.
        directions: direction names, added after those the step's frontmatter names; each
            from `.vn/directions/NAME.md` or the built-in directions.
        run_mode: copied to the result; "auto" and "interactive" add a sentence.
        vndocs: gather the documents: the `.md` files of `scratch/` (recursively), of
            `roadmap/WAVE/` when `wave` is given, and of the root.
        diff_files: gather the branch's changes against origin's default branch: the
            unified diff when small (at most 20 files, 800 lines, under 15,000 tokens),
            else `git diff --stat`; nothing on the default branch or a detached HEAD.
        diff: the same as `diff_files` (either gathers the changes).
        clipboard: read the clipboard with xclip, else xsel, else wl-paste.
        area: a working area (a path relative to the root): the `.md` files of each
            directory above it are added, outermost first.
        wave: a wave name: adds the wave block and, with `vndocs`, its roadmap documents.

    Returns:
        The gathered `PyPromptComponents`; the product guide is always part of it.

    Raises:
        RuntimeError: "step not found: NAME"; "execution failed: direction not found:
            NAME"; "execution failed: invalid step: ..." (a frontmatter that is not YAML);
            "io error: ..." when a directory cannot be listed or git cannot be started.
    """

def py_launch_agent(
    model: str,
    prompt: str,
    auto: bool = True,
    stream: bool = False,
    skip_permissions: bool = False,
    model_variant: str | None = None,
    chrome: bool = False,
    cwd: str | None = None,
) -> PyLaunchResult:
    """Run an agent program (`claude`, `codex` or `gemini`) with `prompt` and wait for it.

    No configuration is read. The prompt is the program's last argument; one of 128 KiB
    or more goes to a headless agent's standard input instead.

    Args:
        model: a model specification, "backend" or "backend:variant" (see
            `py_parse_model`); a backend other than "codex" or "gemini" runs `claude`.
        prompt: the prompt text; an empty prompt adds no argument.
        auto: a headless run with the output captured; False runs an interactive
            session on the caller's terminal. A headless claude always skips permission
            prompts.
        stream: in a headless run, ask the agent for its event stream and echo every
            line as it arrives, while also capturing it.
        skip_permissions: let the agent act without asking (claude
            `--dangerously-skip-permissions`, codex full access, gemini `--yolo`).
        model_variant: the model variant, replacing the specification's.
        chrome: claude's browser integration (`--chrome`).
        cwd: the directory the agent runs in; the caller's when None.

    Returns:
        The agent's exit status and output; a non-zero status is not an error.

    Raises:
        RuntimeError: "io error: ..." when the agent program cannot be started (its
            `stderr` names the program);
            "execution failed: prompt of N bytes is too large for an interactive
            session: ..." for an interactive run with a prompt of 128 KiB or more.
    """

def run_step(
    step: str,
    repo_root: str | None = None,
    directions: list[str] | tuple[str, ...] | None = None,
    auto: bool = True,
    clipboard: bool = False,
    model: str | None = None,
) -> PyLaunchResult:
    """Run one named step: gather its context, render the prompt, run the agent on it.

    Steps:
        1. Read `.vn/config.yaml` of `repo_root` and of the home directory; a missing or
           invalid file gives the defaults, silently.
        2. Gather as `py_gather_context` does, with run mode "auto" when `auto` is true,
           the given `directions` and `clipboard`, and `area`, `vndocs`, `diff_files`
           and `diff` from the configuration.
        3. Render the prompt and run the agent as `py_launch_agent` does, in `repo_root`,
           with the model `model` (else the configuration's `agent_model`, default
           "claude:opus"), skipping permissions when the configuration's `yolo` is set,
           and its `chrome`. Never streaming.

    Args:
        step: the step name (see `py_gather_context`).
        repo_root: the repository; the current directory when None.
        directions: direction names added to the step's own.
        auto: a headless, captured run; False runs the agent interactively on the
            terminal (and gathers without a run mode).
        clipboard: add the clipboard text to the prompt.
        model: a model specification that overrides the configuration's.

    Returns:
        The agent's exit status and output.

    Raises:
        RuntimeError: the errors of `py_gather_context` (then no agent starts) and of
            `py_launch_agent`.
    """
