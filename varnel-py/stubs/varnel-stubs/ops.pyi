from typing import final

__all__ = [
    "PyPrResult",
    "PyLandResult",
    "PyNextResult",
    "PyRebaseResult",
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
