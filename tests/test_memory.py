"""Every path that hands text to Python, or takes a large text from it, must keep
resident memory level.

PyPy's C-extension layer keeps a copy of each str with characters beyond Latin-1 that
crosses from the interpreter into C, and never frees it; texts made that way leaked on
every read while CPython stayed flat. Each case reads a large such value over and over
in a fresh interpreter (support/resident.py); after warm-up it may not grow.
"""
import pathlib
import subprocess
import sys

import pytest

from support.resident import ARGUMENT_CASES, BIG, PROMPT_CASES, RESULT_CASES

SCRIPT = pathlib.Path(__file__).parent / "support" / "resident.py"
ALLOWED_GROWTH = 16 << 20  # bytes over three rounds; the leak grew ~100 MB


def growth(*args):
    done = subprocess.run([sys.executable, str(SCRIPT), *args], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    return int(done.stdout)


@pytest.mark.parametrize("case", RESULT_CASES)
def test_result_text_does_not_accumulate(case):
    assert growth(case) < ALLOWED_GROWTH


@pytest.mark.parametrize("case", ARGUMENT_CASES)
def test_text_argument_does_not_accumulate(case):
    """The same copy, made of each large str handed to the module; it grew ~190 MB."""
    assert growth(case) < ALLOWED_GROWTH


@pytest.fixture(scope="module")
def big_repo(tmp_path_factory):
    from support.repos import make_repo
    # Long non-ASCII directory names make repo_root large enough to show a leak.
    return make_repo(tmp_path_factory.mktemp("memory"), origin=False, name="/".join(["ρεπο" * 25] * 12),
                     files={"NOTES.md": BIG})


@pytest.mark.parametrize("attribute", PROMPT_CASES)
def test_prompt_text_does_not_accumulate(attribute, big_repo, fakes):
    fakes.program("xclip", stdout=BIG)
    assert growth(attribute, str(big_repo)) < ALLOWED_GROWTH
