"""The stubs' docstrings, and docs/api.md generated from them (scripts/make_api_docs.py)."""
import ast
import pathlib
import re
import shutil
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parent.parent
STUBS = ROOT / "varnel-py" / "stubs" / "varnel-stubs"
sys.path.insert(0, str(ROOT / "scripts"))

import make_api_docs  # noqa: E402


def stub_files():
    return [STUBS / relative for relative, _ in make_api_docs.MODULES]


def documented(path):
    """(qualified name, node) of the module and of every class and def in the stub."""
    tree = ast.parse(path.read_text())
    yield path.name, tree
    for node in tree.body:
        if isinstance(node, (ast.ClassDef, ast.FunctionDef)):
            yield node.name, node
        if isinstance(node, ast.ClassDef):
            for item in node.body:
                if isinstance(item, ast.FunctionDef):
                    yield "{}.{}".format(node.name, item.name), item


@pytest.mark.parametrize("path", stub_files(), ids=lambda p: str(p.relative_to(STUBS)))
def test_every_stub_entry_is_documented(path):
    for name, node in documented(path):
        doc = ast.get_docstring(node)
        assert doc, "{} has no docstring".format(name)
        if not isinstance(node, ast.FunctionDef):
            continue
        params = [a.arg for a in node.args.args if a.arg != "self"]
        # Each parameter once, in order, under Args.
        args = re.search(r"^Args:\n((?:    .*\n|\n)*)", doc + "\n", re.M)
        listed = re.findall(r"^    (\w+): ", args[1], re.M) if args else []
        assert listed == params, name


def test_api_reference_is_current():
    assert make_api_docs.main(["--check"]) == 0, "docs/api.md is out of date: run make docs"


# A stub edited without rerunning the generator: a docstring, a default, a new function.
EDITS = [
    ("engine/__init__.pyi", "The agent's standard error;", "The agent's error output;"),
    ("engine/git.pyi", 'main_branch: str = "main") -> bool', 'main_branch: str = "trunk") -> bool'),
    ("ops.pyi", "def py_abandon_branch(", 'def py_forget() -> None:\n    """Forget."""\n\ndef py_abandon_branch('),
]


@pytest.mark.parametrize("relative, old, new", EDITS, ids=[e[0] for e in EDITS])
def test_reference_check_fails_after_a_stub_edit(tmp_path, capsys, relative, old, new):
    stubs = tmp_path / "stubs"
    shutil.copytree(STUBS, stubs)
    path = stubs / relative
    text = path.read_text()
    assert text.count(old) == 1, old
    path.write_text(text.replace(old, new))

    assert make_api_docs.main(["--check", "--stubs", str(stubs)]) == 1
    assert "out of date" in capsys.readouterr().out
    fresh = tmp_path / "api.md"
    assert make_api_docs.main(["--stubs", str(stubs), "--out", str(fresh)]) == 0
    assert make_api_docs.main(["--check", "--stubs", str(stubs), "--out", str(fresh)]) == 0
