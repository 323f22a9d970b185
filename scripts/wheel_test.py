"""Tests the wheels of dist/ as a user gets them.

For each wheel:
1. auditwheel: a manylinux platform tag and no library outside the manylinux policy;
   the unrepaired wheel it came from does name one (yaml-cpp), so the check can fail.
2. A fresh venv outside the tree, given the test requirements and the wheel, nothing
   built. Some tests use `_varnel_probe`, the test-only module that exercises the binding
   kit; the wheel does not ship it, so it is copied from the set-up's venv of the same
   interpreter (`make install-pypy-probe` / `make install-cpython-probe` build it).
3. The test suite (every test, or with --quick a part that touches each layer) run from
   an empty directory outside the tree; the run stops unless `varnel` comes from the venv.
4. In a mount namespace that hides the build's libraries (yaml-cpp, fmt), the headers and
   the compilers, with PATH holding the venv alone and no LD_LIBRARY_PATH: the
   unrepaired build no longer loads and the compiler no longer runs (so the hiding
   holds), while the installed module imports, finds every library it needs (ldd) and
   counts tokens.

Usage: python scripts/wheel_test.py [--quick] [WHEEL ...]   (default: every wheel in dist/)
`make wheel-test` runs every test; `make test` runs --quick.
"""
import argparse
import json
import os
import pathlib
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
VENVS = {"pp": ROOT / ".venv" / "pypy", "cp": ROOT / ".venv" / "cpython"}
TOOLS = ROOT / ".venv" / "cpython" / "bin"

# One or two files per layer: the module tree, the binding and result classes, the stubs
# and metadata the wheel ships, tokens, a step run with a fake agent, the git layer and a
# workflow. Together about a quarter of the suite's time.
QUICK = [
    "test_module.py", "test_binding.py", "test_call_errors.py", "test_result_classes.py",
    "test_package.py", "test_stubs.py", "test_tokens.py", "test_run_step.py", "test_git.py",
    "test_ops_land.py",
]

# The project's library dependencies whose shared objects the isolated check hides.
LIBRARY_STEMS = ("libyaml-cpp.", "libfmt.")
COMPILERS = ("cc", "c++", "gcc", "g++", "clang", "clang++", "clang-19", "clang++-19", "ccache")
HIDDEN_DIRS = ("/usr/include", "/usr/lib/gcc", "/usr/libexec/gcc")

# (text, count) from the reference encoder.
COUNTS = [("hello world", 2), ("Grüße, 世界! 🙂 naïve café", 13), ("def f(x):\r\n    return x  # done\n", 11), ("", 1)]

ISOLATED_CHECK = r"""
import ctypes, json, subprocess, sys
raw, compiler, counts = sys.argv[1], sys.argv[2], json.loads(sys.argv[3])
try:
    ctypes.CDLL(raw)
except OSError as error:
    print("  the unrepaired build does not load:", error)
else:
    sys.exit("the unrepaired build still loads: the build's libraries are reachable")
try:
    subprocess.run([compiler, "--version"], capture_output=True)
except OSError as error:
    print("  the compiler does not run:", error)
else:
    sys.exit("the compiler " + compiler + " still runs")
from varnel import engine
got = [[text, engine.py_count_tokens(text)] for text, _ in counts]
if got != counts:
    sys.exit("token counts differ: %r" % got)
print("  imported from", sys.modules["varnel"].__file__, "and counted", [c for _, c in got])
with open("/proc/self/maps") as maps:
    loaded = sorted({line.split()[-1] for line in maps if ".so" in line.rsplit("/", 1)[-1]})
print("  shared objects mapped:", " ".join(loaded))
"""


def run(cmd, **kwargs):
    kwargs.setdefault("check", True)
    return subprocess.run([str(c) for c in cmd], **kwargs)


def show(wheel):
    done = run([TOOLS / "auditwheel", "show", "--json", wheel], capture_output=True, text=True)
    return json.loads(done.stdout)


def check_policy(wheel, raw):
    info, before = show(wheel), show(raw)
    assert info["overall_tag"].startswith("manylinux_"), info["overall_tag"]
    assert info["external_libs"] == {}, info["external_libs"]
    assert before["external_libs"], "the unrepaired wheel names no external library: the check proves nothing"
    print(f"  auditwheel: {info['overall_tag']}, no external library "
          f"(the unrepaired wheel needed {', '.join(sorted(before['external_libs']))})")


def make_venv(base, venv):
    interpreter = os.path.realpath(base / "bin" / "python")
    run([interpreter, "-m", "venv", venv])
    python = venv / "bin" / "python"
    pip = [python, "-m", "pip", "install", "-q", "--disable-pip-version-check"]
    run([*pip, "-r", ROOT / "scripts" / "requirements" / "tests.txt"])
    return python


def site_packages(python):
    done = run([python, "-c", "import sysconfig; print(sysconfig.get_paths()['platlib'])"],
               capture_output=True, text=True)
    return pathlib.Path(done.stdout.strip())


def copy_probe(base, python):
    done = run([base / "bin" / "python", "-c", "import _varnel_probe; print(_varnel_probe.__file__)"],
               capture_output=True, text=True, check=False, cwd="/")
    if done.returncode != 0:
        sys.exit(f"no _varnel_probe in {base}: run make install-pypy-probe install-cpython-probe first")
    shutil.copy2(done.stdout.strip(), site_packages(python))


def extension_of(directory):
    found = sorted(directory.glob("varnel.*.so"))
    assert len(found) == 1, found
    return found[0]


def ldd(path):
    """{soname: resolved path or None}"""
    out = run(["ldd", path], capture_output=True, text=True).stdout
    libs = {}
    for line in out.splitlines():
        match = re.match(r"\s*(\S+) => (not found|\S+)", line)
        if match:
            libs[match[1]] = None if match[2] == "not found" else match[2]
    return libs


def hidden_files(raw_ext, installed_ext):
    """The build's libraries (those the unrepaired extension takes from the system that the
    repaired one does not, and every shared object of the project's library dependencies)
    and the compilers, as real paths."""
    before, after = ldd(raw_ext), ldd(installed_ext)
    files = {os.path.realpath(path) for name, path in before.items() if path and name not in after}
    for line in run(["ldconfig", "-p"], capture_output=True, text=True).stdout.splitlines():
        name, _, path = line.strip().partition(" => ")
        if name.startswith(LIBRARY_STEMS) and path:
            files.add(os.path.realpath(path))
    compilers = [shutil.which(name) for name in COMPILERS]
    files.update(os.path.realpath(path) for path in compilers if path)
    compiler = next(path for path in compilers if path)
    return sorted(files), compiler


def isolated_check(python, venv, raw_ext, installed_ext, work):
    files, compiler = hidden_files(raw_ext, installed_ext)
    dirs = [d for d in HIDDEN_DIRS if os.path.isdir(d)]
    script = ["set -e"]
    script += [f"mount --bind /dev/null {shlex.quote(f)}" for f in files]
    script += [f"mount -t tmpfs none {shlex.quote(d)}" for d in dirs]
    ldd_path = shutil.which("ldd")
    env = f"env -i HOME={shlex.quote(str(work))} PATH={shlex.quote(str(venv / 'bin'))} LANG=C.UTF-8"
    script.append(f"{env} {ldd_path} {shlex.quote(str(installed_ext))}")
    script.append(f"exec {env} {shlex.quote(str(python))} -I -c {shlex.quote(ISOLATED_CHECK)} "
                  f"{shlex.quote(str(raw_ext))} {shlex.quote(compiler)} {shlex.quote(json.dumps(COUNTS))}")
    print(f"  hidden: {' '.join(files)} {' '.join(dirs)}")
    done = run(["unshare", "--mount", "--map-root-user", "sh", "-c", "\n".join(script)],
               capture_output=True, text=True, check=False, cwd=work)
    print(done.stdout.rstrip())
    if done.returncode != 0:
        sys.exit(f"the isolated check failed:\n{done.stderr}")
    resolved = [line for line in done.stdout.splitlines() if "=>" in line]
    assert not any("not found" in line for line in resolved), resolved
    bundled = [line for line in resolved if f"{venv}/" in line and ".libs/" in line]
    assert bundled, "no library of the wheel's own is used"


def test_wheel(wheel, quick, scratch):
    started = time.monotonic()
    name = wheel.name
    interpreter = name.split("-")[2][:2]
    raw = ROOT / "build" / "wheels" / re.sub(r"-manylinux[^-]*\.whl$", "-linux_x86_64.whl", name)
    print(f"== {name} ({wheel.stat().st_size} bytes)")
    check_policy(wheel, raw)

    venv = scratch / f"venv-{interpreter}"
    python = make_venv(VENVS[interpreter], venv)
    run([python, "-m", "pip", "install", "-q", "--disable-pip-version-check", "--no-index", "--no-deps", wheel])
    copy_probe(VENVS[interpreter], python)
    print(f"  fresh venv {venv}: ready in {time.monotonic() - started:.0f}s")

    work = scratch / f"work-{interpreter}"
    work.mkdir()
    tests = ROOT / "tests"
    targets = [tests / f for f in QUICK] if quick else [tests]
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "PYTHONHOME")}
    env["VARNEL_TEST_INSTALLED_IN"] = str(venv)
    began = time.monotonic()
    done = run([python, "-m", "pytest", "-q", "-p", "no:cacheprovider", *targets], cwd=work, env=env, check=False)
    print(f"  pytest ({'part' if quick else 'every test'}) against the installed wheel: "
          f"exit {done.returncode} in {time.monotonic() - began:.0f}s")
    if done.returncode != 0:
        sys.exit(f"tests failed against {name}")

    raw_dir = scratch / f"raw-{interpreter}"
    with zipfile.ZipFile(raw) as archive:
        archive.extractall(raw_dir)
    isolated_check(python, venv, extension_of(raw_dir), extension_of(site_packages(python)), work)
    print(f"  {name}: passed in {time.monotonic() - started:.0f}s")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quick", action="store_true", help="a part of the test suite, not all of it")
    parser.add_argument("wheels", nargs="*", type=pathlib.Path)
    args = parser.parse_args()
    wheels = [w.resolve() for w in args.wheels] or sorted((ROOT / "dist").glob("*.whl"))
    tags = {w.name.split("-")[2][:2] for w in wheels}
    if not {"pp", "cp"} <= tags:
        sys.exit(f"want a PyPy and a CPython wheel, found {[w.name for w in wheels]}: run make wheel")
    with tempfile.TemporaryDirectory(prefix="varnel-wheel-test-") as scratch:
        for wheel in wheels:
            test_wheel(wheel, args.quick, pathlib.Path(scratch))


if __name__ == "__main__":
    main()
