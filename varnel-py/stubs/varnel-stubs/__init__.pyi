# The module's own type information, for editors and type checkers. `engine` and
# `ops` are attributes of the extension module, not importable submodules: write
# `from varnel import engine`, never `import varnel.engine`.
from . import engine as engine
from . import ops as ops

__all__ = ["engine", "ops"]
