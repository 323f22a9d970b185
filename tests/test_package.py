"""What a package index shows of the installed distribution: version, licence, summary,
classifiers and the README as the long description."""
import pathlib
import re
from importlib import metadata

import varnel

ROOT = pathlib.Path(__file__).resolve().parent.parent


def test_distribution_metadata():
    declared = re.search(r'^version = "([^"]+)"$', (ROOT / "pyproject.toml").read_text(), re.M)[1]
    meta = metadata.metadata("varnel")
    assert metadata.version("varnel") == declared == meta["Version"]
    assert meta["License-Expression"] == "MIT"
    assert "LICENSE" in [p.name for p in metadata.files("varnel")]
    assert meta["Summary"].startswith("Native engine of vn")
    classifiers = meta.get_all("Classifier")
    for implementation in ("CPython", "PyPy"):
        assert f"Programming Language :: Python :: Implementation :: {implementation}" in classifiers
    assert meta["Description-Content-Type"] == "text/markdown"
    assert meta.get_payload().strip() == (ROOT / "README.md").read_text().strip()
    # The version is the distribution's: the module itself keeps its own attributes.
    assert not hasattr(varnel, "__version__")
