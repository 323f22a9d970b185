"""Token counting speed: py_count_tokens against tiktoken's encode_ordinary on the same
texts in the same process (CPython), the same counting under PyPy beside CPython, the
crossing from str to UTF-8 on its own, long unsplittable runs, and first use and memory.

    .venv/cpython/bin/python bench/tokens.py [ROUNDS]
    .venv/cpython/bin/python bench/tokens.py --dump DIR

The second form writes the corpora to DIR, one file each, for the engine's own benchmark
in C++ (bench/tokens_native.cpp, run by make bench-native): each text as a little-endian
u64 byte length and its UTF-8 bytes.

Corpora, each checked text by text against tiktoken before anything is timed:
  - mixed: the token fixtures' corpus and the repository's own text files, repeated to a
    few megabytes;
  - short prompts: slices of it from 20 bytes to 4 kB;
  - real: source code and prose in several scripts, read from what the machine has
    installed (C headers, the Python library, Debian's documentation, translated manual
    pages and message catalogues), up to a megabyte of each kind, in sorted file order.
Every timed pass counts fresh copies of the texts, so that no interpreter reuses a UTF-8
form it kept from an earlier pass. The peers alternate within each round, so that a busy
machine slows them alike; a ratio is the median of the rounds' ratios, shown with its
lowest and highest.
"""
import glob
import gzip
import json
import os
import pathlib
import random
import statistics
import subprocess
import sys
import sysconfig
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "scripts"))

import cl100k_oracle  # noqa: E402

CORPUS_BYTES = 4_000_000
SHORT_PROMPTS = 4000
KIND_BYTES = 1_000_000
RUN = 10_000
PYPY = ROOT / ".venv" / "pypy" / "bin" / "python"
SPEED_TARGET = 10.0
PYPY_TARGET = 1.0

# Message catalogue languages, one or more per script: Arabic, Cyrillic, Greek, Hebrew,
# Devanagari, Bengali, Tamil, Thai, Georgian, Japanese, Korean, Chinese.
CATALOGUE_LANGUAGES = ["ar", "ru", "uk", "el", "he", "hi", "bn", "ta", "th", "ka", "ja", "ko", "zh_CN"]
MANUAL_LANGUAGES = ["ja", "ko", "ru", "uk", "zh_CN", "zh_TW", "de", "fr", "pl"]


def source_texts():
    texts = [p.read_text() for p in sorted((ROOT / "varnel-engine/tests/data/tokens/corpus").iterdir())]
    tracked = subprocess.run(["git", "-C", str(ROOT), "ls-files"], capture_output=True, text=True).stdout.split()
    for name in tracked:
        if name.endswith((".cpp", ".hpp", ".py", ".md", ".cmake", ".txt")) and "data/tokens" not in name:
            try:
                texts.append((ROOT / name).read_text())
            except (OSError, UnicodeDecodeError):
                pass
    return texts


def mixed_corpus(texts):
    unit = "\n".join(texts)
    return unit * (CORPUS_BYTES // len(unit.encode()) + 1)


def short_prompts(corpus, count):
    rng = random.Random(5)
    prompts = []
    for _ in range(count):
        size = int(20 * 200 ** rng.random())  # 20 bytes .. 4 kB, log-uniform
        start = rng.randrange(len(corpus) - size)
        prompts.append(corpus[start : start + size])
    return prompts


def read_text(path):
    try:
        data = gzip.open(path).read() if path.endswith(".gz") else open(path, "rb").read()
        return data.decode()
    except (OSError, UnicodeDecodeError, EOFError):
        return None


def catalogue_text(path):
    import gettext

    try:
        with open(path, "rb") as f:
            catalogue = gettext.GNUTranslations(f)
    except (OSError, UnicodeDecodeError, ValueError):
        return None
    return "\n".join(v for v in catalogue._catalog.values() if isinstance(v, str))


def take(paths, reader, limit):
    """Texts read from `paths` in sorted order until `limit` bytes."""
    texts, size = [], 0
    for path in sorted(paths):
        if size >= limit:
            break
        text = reader(path)
        if text:
            text = text[: limit - size]  # characters, so a little over `limit` bytes at most
            texts.append(text)
            size += len(text.encode())
    return texts


def real_corpus():
    """[(kind, texts)] from the machine's own files; kinds the machine lacks are left out."""
    stdlib = sysconfig.get_paths()["stdlib"]
    doc = [p for p in glob.glob("/usr/share/doc/*/*") if os.path.basename(p).lower().startswith(("readme", "news", "changelog"))]
    kinds = [
        ("C and C++ headers", take(glob.glob("/usr/include/**/*.h", recursive=True), read_text, KIND_BYTES)),
        ("Python library", take(glob.glob(f"{stdlib}/**/*.py", recursive=True), read_text, KIND_BYTES)),
        ("English documentation", take(doc, read_text, KIND_BYTES)),
        ("translated manual pages", [t for lang in MANUAL_LANGUAGES
                                     for t in take(glob.glob(f"/usr/share/man/{lang}/man*/*"), read_text,
                                                   KIND_BYTES // len(MANUAL_LANGUAGES))]),
        ("message catalogues", [t for lang in CATALOGUE_LANGUAGES
                                for t in take(glob.glob(f"/usr/share/locale/{lang}/LC_MESSAGES/*.mo"), catalogue_text,
                                              KIND_BYTES // len(CATALOGUE_LANGUAGES))]),
    ]
    return [(kind, texts) for kind, texts in kinds if texts]


def fresh(texts):
    return [t.encode().decode() for t in texts]


def timed(fn, texts):
    copies = fresh(texts)
    start = time.perf_counter()
    for t in copies:
        fn(t)
    return time.perf_counter() - start


def size_of(texts):
    return sum(len(t.encode()) for t in texts)


def check_exact(label, texts, ours, theirs):
    mismatches = [i for i, t in enumerate(texts) if ours(t) != theirs(t)]
    if mismatches:
        sys.exit(f"{label}: {len(mismatches)} of {len(texts)} texts counted differently, the first at {mismatches[0]}")


def spread(values, unit="x"):
    return f"{statistics.median(values):5.2f}{unit} ({min(values):.2f}..{max(values):.2f})"


def compare(corpora, ours, theirs, rounds, checked=()):
    """Times each of `corpora`; all but those in `checked` (parts of another) are first
    checked text by text."""
    print(f"py_count_tokens against tiktoken encode_ordinary, CPython, {rounds} rounds (target {SPEED_TARGET:.0f}x)")
    for label, texts in corpora:
        if label not in checked:
            check_exact(label, texts, ours, theirs)
    results = {label: [] for label, _ in corpora}
    for _ in range(rounds):
        for label, texts in corpora:
            results[label].append((timed(ours, texts), timed(theirs, texts)))
    for label, texts in corpora:
        size = size_of(texts)
        t_ours = statistics.median(r[0] for r in results[label])
        t_theirs = statistics.median(r[1] for r in results[label])
        ratios = [r[1] / r[0] for r in results[label]]
        verdict = "meets" if statistics.median(ratios) >= SPEED_TARGET else "BELOW"
        print(
            f"  {label:<36} {size / 1e6:6.2f} MB {len(texts):5} texts  varnel {size / t_ours / 1e6:6.1f} MB/s  "
            f"tiktoken {size / t_theirs / 1e6:5.1f} MB/s  ratio {spread(ratios)}  {verdict} {SPEED_TARGET:.0f}x"
        )


# Runs in PyPy: loads the corpora, then for each line on stdin times one pass of counting
# and one of the crossing alone over each corpus, and prints the times as one JSON line.
PYPY_WORKER = """
import json, sys, time
from varnel import engine
# What py_count_tokens does with its text before counting it under PyPy (take the str's
# own UTF-8, or encode it where PyPy's form differs): the bytes then go to C through
# PyPy's foreign-function interface, which hands over their address.
crossing = engine.py_count_tokens.__globals__["_utf8_of"]
corpora = json.load(open(sys.argv[1]))
def timed(fn, texts):
    copies = [t.encode().decode() for t in texts]
    start = time.perf_counter()
    for t in copies:
        fn(t)
    return time.perf_counter() - start
for line in sys.stdin:
    out = {}
    for label, texts in corpora:
        out[label] = [timed(engine.py_count_tokens, texts), timed(crossing, texts) if crossing else None]
    print(json.dumps(out), flush=True)
"""


def pypy_against_cpython(corpora, ours, rounds):
    if not PYPY.exists():
        print("\nPyPy: no .venv/pypy here; skipped")
        return
    try:
        import _varnel_probe

        crossing = _varnel_probe.text_size
    except ImportError:
        crossing = None
    print(f"\nPyPy against CPython, both counting with varnel, alternating, {rounds} rounds after one warm-up "
          f"(target {PYPY_TARGET}x); the crossing from str to UTF-8 alone, as a share of the counting time")
    with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as f:
        json.dump(corpora, f)
    worker = subprocess.Popen([str(PYPY), "-c", PYPY_WORKER, f.name], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, text=True)
    try:
        rows = {label: [] for label, _ in corpora}
        for round_ in range(rounds + 1):
            worker.stdin.write("go\n")
            worker.stdin.flush()
            pypy = json.loads(worker.stdout.readline())
            for label, texts in corpora:
                cpython = [timed(ours, texts), timed(crossing, texts) if crossing else None]
                if round_:
                    rows[label].append((pypy[label], cpython))
    finally:
        worker.stdin.close()
        worker.wait()
        os.unlink(f.name)
    for label, texts in corpora:
        size = size_of(texts)
        ratios = [c[0] / p[0] for p, c in rows[label]]
        line = (f"  {label:<36} PyPy {size / statistics.median(p[0] for p, _ in rows[label]) / 1e6:6.1f} MB/s  "
                f"CPython {size / statistics.median(c[0] for _, c in rows[label]) / 1e6:6.1f} MB/s  "
                f"PyPy/CPython {spread(ratios)}  {'meets' if statistics.median(ratios) >= PYPY_TARGET else 'BELOW'} "
                f"{PYPY_TARGET}x")
        if crossing:
            shares = [(p[1] / p[0], c[1] / c[0]) for p, c in rows[label]]
            line += (f"  crossing PyPy {100 * statistics.median(s[0] for s in shares):4.1f}%"
                     f" CPython {100 * statistics.median(s[1] for s in shares):4.1f}%")
        print(line)


def long_runs(ours, theirs, corpus):
    print("\nlong unsplittable runs (cost per byte against ordinary text of the same length)")
    for unit, repeat in [("x", 1_000_000), ("^", RUN), ("0", RUN), ("a", RUN), ("'s", RUN), (" ", RUN), ("\n", RUN)]:
        text = unit * repeat
        ordinary = corpus.encode()[: len(text.encode())].decode(errors="ignore")
        t_run = min(timed(ours, [text]) for _ in range(5))
        t_ord = min(timed(ours, [ordinary]) for _ in range(5))
        t_tik = min(timed(theirs, [text]) for _ in range(3))
        print(
            f"  {unit!r:>5} * {repeat:<9,} varnel {t_run * 1e3:8.3f} ms ({t_run / t_ord:5.2f}x ordinary)  "
            f"tiktoken {t_tik * 1e3:8.3f} ms"
        )


FIRST_COUNT = """
import time
start, cpu = time.perf_counter(), time.process_time()
import varnel
varnel.engine.py_count_tokens("hello world")
print(time.perf_counter() - start, time.process_time() - cpu)
"""

# The resident memory of the process and of the module's own mappings (where the embedded
# table lives), around the first count of a 1 MB text. A call that does not count warms
# the binding first, so that the interpreter's own first-call costs stay out; it is given
# another text, since an interpreter may keep what it made of a text (CPython its UTF-8
# form) and the count would then not show what it costs.
ENCODER_MEMORY = """
import sys
def rss(module_only):
    if not module_only:
        return next(int(l.split()[1]) for l in open("/proc/self/status") if l.startswith("VmRSS:")) * 1024
    total, ours = 0, False
    for line in open("/proc/self/smaps"):
        fields = line.split()
        if not fields[0].endswith(":"):
            ours = "varnel" in fields[-1]
        elif ours and fields[0] == "Rss:":
            total += int(fields[1]) * 1024
    return total
import varnel
text = open(sys.argv[1]).read()
varnel.engine.py_parse_model("claude")
before = rss(False), rss(True)
varnel.engine.py_count_tokens(text)
print(rss(False) - before[0], rss(True) - before[1])
"""

TIKTOKEN_FIRST = """
import sys, time
start, cpu = time.perf_counter(), time.process_time()
sys.path.insert(0, sys.argv[1])
import cl100k_oracle
cl100k_oracle.load().encode_ordinary("hello world")
print(time.perf_counter() - start, time.process_time() - cpu)
"""


def fresh_process(python, code, *args):
    start = time.perf_counter()
    result = subprocess.run([str(python), "-c", code, *args], capture_output=True, text=True, check=True)
    return [float(v) for v in result.stdout.split()], time.perf_counter() - start


def median(values):
    return sorted(values)[len(values) // 2]


def first_use(corpus_file):
    print("\nfirst use in a fresh process (medians of 9: wall and CPU time in the process; the whole process)")
    rows = []
    if PYPY.exists():
        rows.append(("PyPy: import varnel + first count", PYPY, FIRST_COUNT, ()))
    rows.append(("CPython: import varnel + first count", sys.executable, FIRST_COUNT, ()))
    rows.append(("CPython: tiktoken load + first encode", sys.executable, TIKTOKEN_FIRST, (str(ROOT / "scripts"),)))
    for label, python, code, args in rows:
        runs = [fresh_process(python, code, *args) for _ in range(9)]
        inside, cpu = median([r[0][0] for r in runs]), median([r[0][1] for r in runs])
        whole = median([r[1] for r in runs])
        print(f"  {label:<40} {inside * 1e3:8.1f} ms (CPU {cpu * 1e3:6.1f} ms; process {whole * 1e3:6.1f} ms)")
    for label, python in [("PyPy", PYPY), ("CPython", sys.executable)]:
        if pathlib.Path(python).exists():
            runs = [fresh_process(python, ENCODER_MEMORY, corpus_file)[0] for _ in range(5)]
            process, module = median([r[0] for r in runs]), median([r[1] for r in runs])
            print(
                f"  {label + ': memory of the first count of 1 MB':<40} {process / 2**20:8.1f} MB resident "
                f"(embedded table {module / 2**20:.1f} MB)"
            )


def corpora_of(corpus, real):
    """The three corpora, then each kind of the real one alone."""
    main = [
        ("mixed corpus", [corpus]),
        (f"short prompts ({SHORT_PROMPTS}, 20 B..4 kB)", short_prompts(corpus, SHORT_PROMPTS)),
        ("real corpus", [t for _, texts in real for t in texts]),
    ]
    return main, [(f"  real: {kind}", texts) for kind, texts in real]


def dump(directory):
    main, kinds = corpora_of(mixed_corpus(source_texts()), real_corpus())
    os.makedirs(directory, exist_ok=True)
    for number, (label, texts) in enumerate(main + kinds, 1):
        name = "".join(c if c.isalnum() else "-" for c in label.strip().split(" (")[0].replace("real: ", ""))
        path = os.path.join(directory, f"{number:02}-{name}")
        with open(path, "wb") as out:
            for text in texts:
                data = text.encode()
                out.write(len(data).to_bytes(8, "little") + data)
        print(path)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--dump":
        return dump(sys.argv[2])
    import varnel

    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    oracle = cl100k_oracle.load()
    if oracle is None:
        sys.exit("bench/tokens.py needs tiktoken: run it with .venv/cpython/bin/python")
    ours = varnel.engine.py_count_tokens

    def theirs(text):
        return max(1, len(oracle.encode_ordinary(text)))

    corpus = mixed_corpus(source_texts())
    real = real_corpus()
    print("real corpus: " + ", ".join(f"{kind} {size_of(texts) / 1e6:.2f} MB" for kind, texts in real))
    corpora, kinds = corpora_of(corpus, real)
    compare(corpora + kinds, ours, theirs, rounds, checked={label for label, _ in kinds})
    pypy_against_cpython(corpora, ours, rounds)
    long_runs(ours, theirs, corpus)
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as sample:
        sample.write(corpus[:1_000_000])
    try:
        first_use(sample.name)
    finally:
        os.unlink(sample.name)


if __name__ == "__main__":
    main()
