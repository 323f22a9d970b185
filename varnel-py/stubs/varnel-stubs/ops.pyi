from typing import final

__all__ = [
    "PyPrResult",
    "PyLandResult",
    "PyNextResult",
    "PyRebaseResult",
    "py_commit_workflow",
]

# Not the classes of the same names in `engine`.

@final
class PyPrResult:
    @property
    def url(self) -> str: ...
    @property
    def created(self) -> bool: ...
    @property
    def updated(self) -> bool: ...

@final
class PyLandResult:
    @property
    def merged(self) -> bool: ...

@final
class PyNextResult:
    @property
    def new_branch(self) -> str: ...

@final
class PyRebaseResult:
    @property
    def success(self) -> bool: ...

def py_commit_workflow(
    repo: str,
    add: bool = True,
    lint: bool = True,
    push: bool = False,
    create_draft_pr: bool = True,
    task: str = "commit",
    flow_parents: list[str] | tuple[str, ...] | None = None,
    message: str | None = None,
) -> bool: ...
