"""The resident level a loop of format() settles at, beside building strs of the same size
in plain Python, under PyPy and CPython.

    .venv/cpython/bin/python bench/prompt_memory.py [CALLS]

A repository of documents is gathered into a prompt of about 100 kB; then, each in a fresh
interpreter, the prompt is made CALLS times (default 20,000) and the process's resident
size read every hundred calls: by format(), and by three ways of building the same str in
plain Python: joining the prompt's eight slices, slicing it in two and joining the halves
(two strs a call, as a loop that takes a text apart and puts it together makes), and
joining two halves made once (one str a call, the least Python can do). A loop that
keeps nothing still grows until the collector frees what it made; the level it settles
at (the median of the second half's readings) is what a long session pays. The target:
format() within 1.5 times the plain levels. Under PyPy these levels are mostly its
nursery, which it sizes by the processor's cache (240 MB on a machine that reports a
480 MB cache); PYPY_GC_NURSERY set for this script sets it for the loops too.
"""
import pathlib
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
INTERPRETERS = [("PyPy", ROOT / ".venv" / "pypy" / "bin" / "python"),
                ("CPython", ROOT / ".venv" / "cpython" / "bin" / "python")]
CASES = ["format()", "join of 8 slices", "slice in 2 and join", "join of 2 halves"]
# Beside them, what format() paid under PyPy before it made its str in Python: a str of
# the same size made in C (the test-only module's hexadecimal of half the prompt).
MADE_IN_C = "str made in C"
TARGET = 1.5

LOOP = """
import sys
import varnel

def resident():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * 4096

repo, case, calls = sys.argv[1], sys.argv[2], int(sys.argv[3])
components = varnel.engine.py_gather_context(repo, diff_files=False)
text = components.format()
size = len(text)
if case == "format()":
    make = components.format
elif case == "join of 8 slices":
    step = size // 8 + 1
    slices = [text[i:i + step] for i in range(0, size, step)]
    def make():
        return "".join(slices)
elif case == "str made in C":
    import _varnel_probe
    half = text[: size // 2]
    def make():
        return _varnel_probe.token_bytes(half)
    text = make()
elif case == "slice in 2 and join":
    half = size // 2
    def make():
        return text[:half] + text[half:]
else:
    head, tail = text[: size // 2], text[size // 2:]
    def make():
        return head + tail
readings = []
for call in range(calls):
    made = make()
    if call % 100 == 0:
        readings.append(resident())
assert made == text
later = sorted(readings[len(readings) // 2:])
print(len(text.encode()), later[len(later) // 2], max(readings))
"""


def git(cwd, *args):
    subprocess.run(["git", *args], cwd=cwd, check=True, capture_output=True)


def make_repository(base):
    repo = pathlib.Path(base) / "repo"
    repo.mkdir()
    git(repo, "init", "-q", "-b", "main")
    paragraph = "Notes on the design, with enough words to look like a real document.\n" * 40
    for i in range(35):
        (repo / "DOC{:03}.md".format(i)).write_text("# Document {}\n\n{}".format(i, paragraph))
    git(repo, "add", "-A")
    git(repo, "-c", "user.name=b", "-c", "user.email=b@b", "commit", "-q", "-m", "documents")
    return repo


def main():
    calls = int(sys.argv[1]) if len(sys.argv) > 1 else 20000
    with tempfile.TemporaryDirectory() as tmp:
        repo = make_repository(tmp)
        for name, python in INTERPRETERS:
            if not python.exists():
                print("{}: no {} here; skipped".format(name, python))
                continue
            levels = {}
            for case in CASES + [MADE_IN_C]:
                out = subprocess.run([str(python), "-c", LOOP, str(repo), case, str(calls)], capture_output=True,
                                     text=True, check=True).stdout.split()
                size, levels[case], peak = int(out[0]), int(out[1]), int(out[2])
                print("{:<8} {:<26} {:,} calls on a {:.0f} kB prompt: settles at {:6.0f} MB (highest {:.0f} MB)".format(
                    name, case, calls, size / 1e3, levels[case] / 2**20, peak / 2**20))
            ratios = ["{} {:.2f}x".format(case, levels[CASES[0]] / levels[case]) for case in CASES[1:]]
            worst = max(levels[CASES[0]] / levels[case] for case in CASES[1:])
            print("{:<8} format() against plain Python: {} (target at most {}x): {}".format(
                name, ", ".join(ratios), TARGET, "met against each" if worst <= TARGET else "MISSED against some"))

if __name__ == "__main__":
    main()
