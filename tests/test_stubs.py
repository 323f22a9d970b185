"""The type stubs shipped with the module: checked against the built module, and seen
by a type checker from the installed package. CPython only: the checker runs there."""
import pathlib
import platform
import shutil
import subprocess
import sys
import textwrap

import pytest

pytestmark = pytest.mark.skipif(platform.python_implementation() != "CPython",
                                reason="the stubs are checked under CPython")

ROOT = pathlib.Path(__file__).resolve().parent.parent
STUBS = ROOT / "varnel-py" / "stubs" / "varnel-stubs"
CHECK = pathlib.Path(__file__).resolve().parent / "support" / "stubcheck.py"


def run_check(*args, cwd):
    return subprocess.run([sys.executable, str(CHECK), *args], cwd=str(cwd), capture_output=True, text=True)


def test_installed_stubs_match_the_module(tmp_path):
    done = run_check(cwd=tmp_path)
    assert done.returncode == 0, done.stdout + done.stderr
    assert "Success: no issues found in 4 modules" in done.stdout


# Each edit makes the stubs disagree with the module in one way; the check must name each.
MUTATIONS = [
    ("engine/git.pyi", "def py_git_rev_parse(", "def py_git_rev_parsed(",
     "varnel.engine.git.py_git_rev_parse is not present in stub"),
    ("engine/git.pyi", 'main_branch: str = "main") -> bool', 'main_branch: str = "master") -> bool',
     "py_git_sync_main is inconsistent, runtime parameter \"main_branch\" has a default value of 'main'"),
    ("engine/__init__.pyi", "def py_count_tokens(text: str)", "def py_count_tokens(txt: str)",
     'py_count_tokens is inconsistent, stub parameter "txt" differs from runtime parameter "text"'),
    ("engine/__init__.pyi", "    cwd: str | None = None,\n", "",
     'py_launch_agent is inconsistent, stub does not have parameter "cwd"'),
    ("engine/__init__.pyi", "    @property\n    def stderr(self) -> str:", "    @property\n    def pid(self) -> int: ...\n"
     "    @property\n    def stderr(self) -> str:", "varnel.engine.PyLaunchResult.pid is not present at runtime"),
    ("ops.pyi", "@final\nclass PyNextResult:", "class PyNextResult:",
     "varnel.ops.PyNextResult cannot be subclassed at runtime, but isn't marked with @final"),
    ("ops.pyi", "    @property\n    def merged(self) -> bool:", "    def merge(self) -> None: ...\n    @property\n"
     "    def merged(self) -> bool:", "varnel.ops.PyLandResult.merge is not present at runtime"),
]


def test_check_fails_when_stubs_and_module_disagree(tmp_path):
    stubs = tmp_path / "varnel"
    shutil.copytree(STUBS, stubs)
    for relative, old, new, _ in MUTATIONS:
        path = stubs / relative
        text = path.read_text()
        assert text.count(old) == 1, (relative, old)
        path.write_text(text.replace(old, new))

    done = run_check(str(tmp_path), cwd=tmp_path)
    assert done.returncode != 0
    for _, _, _, message in MUTATIONS:
        assert message in done.stdout, message


def test_type_checker_reads_the_installed_stubs(tmp_path):
    source = tmp_path / "user.py"
    source.write_text(textwrap.dedent("""\
        from varnel import engine, ops
        tokens: int = engine.py_count_tokens("hello")
        engine.py_count_tokens(5)
        rebase = engine.git.py_git_rebase("w", "main", base_commit=None)
        conflicts: list[str] = rebase.conflicts
        engine.run_step("review", directions="one")
        rebase.success = True
        land: ops.PyLandResult = engine.git.py_git_land("w", "squash")
    """))
    done = subprocess.run([sys.executable, "-m", "mypy", "--no-incremental", "--cache-dir=/dev/null",
                           "--no-error-summary", "--hide-error-context", "--show-error-codes", source.name],
                          cwd=str(tmp_path), capture_output=True, text=True)
    lines = [line.split(": error: ")[0] for line in done.stdout.splitlines()]
    assert lines == ["user.py:3", "user.py:5", "user.py:6", "user.py:7", "user.py:8"], done.stdout
