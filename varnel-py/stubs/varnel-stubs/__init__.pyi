"""The native engine of `vn`: prompt assembly, token counting, agent runs and git workflows.

`engine` gathers and renders prompts, counts tokens and runs agents; `engine.git` runs
single git and gh commands; `ops` runs whole workflows (commit, pull request, land, next
branch, abandon, rebase with recovery). They are attributes of the extension module, not
importable submodules: write `from varnel import engine, ops`, never `import varnel.engine`.

Every call runs to completion on the calling thread. Arguments of the wrong type raise
TypeError. A failed operation raises RuntimeError with the error's display text as its
message and the attribute `stderr`: the failing program's standard error, trimmed, or
None when no program reported one (on CPython 3.11 it is also added as an exception note,
so tracebacks show it).

git and gh never ask on the terminal (their prompts are off and their standard input is
empty): a push that needs credentials fails at once unless a credential helper or an SSH
agent provides them. A Ctrl-C during a call stops it before the next program starts; the
interpreter's KeyboardInterrupt then reaches the caller, with the call's error ("interrupted:
...") as its context where the interpreter keeps it (CPython).

The installed version is `importlib.metadata.version("varnel")`.
"""

# `engine` and `ops` are attributes of the extension module, not importable submodules.
from . import engine as engine
from . import ops as ops

__all__ = ["engine", "ops"]
