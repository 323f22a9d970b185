import os
import pathlib
import shutil
import sys

import pytest

sys.path.insert(0, str(pathlib.Path(__file__).parent))

from support.fakes import Fakes, SystemPrograms  # noqa: E402
from support.gh import FakeGh  # noqa: E402
from support.repos import make_repo  # noqa: E402
from support.workflow import Flow  # noqa: E402

# Read before any test narrows PATH: where system programs are found.
_MACHINE_PATH = os.environ.get("PATH", os.defpath)

_GITCONFIG = """[user]
\tname = Varnel Test
\temail = test@varnel.invalid
[init]
\tdefaultBranch = main
[advice]
\tdetachedHead = false
[commit]
\tgpgsign = false
"""


def pytest_sessionstart(session):
    """A run against an installed wheel (scripts/wheel_test.py) names the venv that must
    provide the module; the run stops before any test if the module comes from elsewhere."""
    venv = os.environ.get("VARNEL_TEST_INSTALLED_IN")
    if venv:
        import varnel

        loaded = pathlib.Path(varnel.__file__).resolve()
        if pathlib.Path(venv).resolve() not in loaded.parents:
            raise pytest.UsageError(f"varnel was loaded from {loaded}, not from the venv {venv}")


@pytest.fixture(autouse=True)
def home(tmp_path, monkeypatch):
    """Every test gets an empty home directory of its own (no stray user configuration)
    with a git identity, and no system git configuration."""
    home = tmp_path / "home"
    home.mkdir()
    (home / ".gitconfig").write_text(_GITCONFIG)
    monkeypatch.setenv("HOME", str(home))
    monkeypatch.setenv("GIT_CONFIG_NOSYSTEM", "1")
    monkeypatch.setenv("VARNEL_REAL_PATH", _MACHINE_PATH)
    for name in ("GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE", "GEMINI_SYSTEM_MD"):
        monkeypatch.delenv(name, raising=False)
    return home


@pytest.fixture(autouse=True)
def system(tmp_path, monkeypatch, home):
    """Every test's PATH ends in links to the machine's git and sh alone; a test that
    needs another system program names it: `system.link("cat")`."""
    kit = SystemPrograms(tmp_path / "system").link("git", "sh")
    monkeypatch.setenv("PATH", str(kit.dir))
    return kit


@pytest.fixture
def fakes(tmp_path, monkeypatch, system):
    """Fake programs first on PATH, then the linked system programs; see support/fakes.py."""
    kit = Fakes(tmp_path / "fakes", system)
    monkeypatch.setenv("PATH", str(kit.bin) + os.pathsep + str(system.dir))
    return kit


@pytest.fixture
def gh(fakes):
    """A stateful fake gh first on PATH; see support/gh.py."""
    return FakeGh(fakes)


@pytest.fixture
def flow(fakes, repo, real_git):
    """The ops workflows' set-up: see support/workflow.py."""
    return Flow(fakes, repo, real_git)


@pytest.fixture
def only_fakes_on_path(fakes, monkeypatch):
    """PATH holds the fakes directory alone: every other program (git included) is missing."""
    monkeypatch.setenv("PATH", str(fakes.bin))
    return fakes


@pytest.fixture
def repo(tmp_path):
    """A repository on main with one commit, a bare origin and origin/HEAD recorded."""
    return make_repo(tmp_path)


@pytest.fixture
def new_repo(tmp_path):
    """A factory: new_repo(name="other", origin=True, files={...})."""
    return lambda **kwargs: make_repo(tmp_path, **kwargs)


@pytest.fixture(scope="session")
def real_git():
    path = shutil.which("git", path=_MACHINE_PATH)
    assert path, "git must be installed for the tests"
    return path
