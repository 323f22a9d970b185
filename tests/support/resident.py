"""Resident growth of reading one text-returning value, or of handing one text to the
module, over and over.

Run in a fresh interpreter, one case per process, so that memory freed by earlier work
cannot hide a leak: `python resident.py CASE [REPO]` prints the growth in bytes over
three rounds that follow two rounds of warm-up. Each round returns 16 M characters.
"""
import gc
import os
import sys

import _varnel_probe as probe
import varnel

TEXT_PER_ROUND = 16 << 20
BIG = "δοκιμή — ünïcode 🙂 text\n" * 20000


def resident_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def text_size(value):
    if isinstance(value, str):
        return len(value)
    if isinstance(value, (list, tuple)):
        return sum(text_size(v) for v in value)
    return 0


def growth_over_rounds(read):
    size = text_size(read())
    if size < 1000:
        raise SystemExit("the case returns no large text")
    calls = max(1, TEXT_PER_ROUND // size)

    def run_round():
        for _ in range(calls):
            read()
        gc.collect()

    run_round()
    run_round()
    before = resident_bytes()
    for _ in range(3):
        run_round()
    return resident_bytes() - before


def error_text(call):
    def read():
        try:
            call()
        except RuntimeError as error:
            return str(error)
        raise SystemExit("no RuntimeError")

    return read


def result_reader(case):
    launch = probe.launch_result("0", BIG, BIG)
    rebase = probe.rebase_result(False, [BIG, BIG], BIG)
    branch = probe.branch_info(BIG, BIG, BIG)
    land = probe.land_result(BIG, True)
    pr = probe.pr_result(BIG, True, False)
    following = probe.next_result(BIG)
    note = probe.note(BIG.replace(" ", "_") + " tail")
    return {
        "launch.stdout": lambda: launch.stdout,
        "launch.stderr": lambda: launch.stderr,
        "rebase.conflicts": lambda: rebase.conflicts,
        "rebase.new_head": lambda: rebase.new_head,
        "branch.old_branch": lambda: branch.old_branch,
        "branch.old_head": lambda: branch.old_head,
        "branch.new_branch": lambda: branch.new_branch,
        "land.merged_commit": lambda: land.merged_commit,
        "pr.url": lambda: pr.url,
        "next.new_branch": lambda: following.new_branch,
        "computed property": lambda: note.first_word,
        "method": note.upper,
        "error text": error_text(lambda: probe.fail(BIG)),
    }[case]


def argument_reader(case):
    def counted():
        text = BIG + "."  # a fresh str on every call, as each prompt a caller builds
        varnel.engine.py_count_tokens(text)
        return text

    return {"count_tokens": counted}[case]


def prompt_reader(attribute, repo):
    components = varnel.engine.py_gather_context(repo, run_mode=BIG, wave=BIG, clipboard=True, diff_files=False)
    if BIG not in components.format():
        raise SystemExit("the prompt lacks the document")
    if attribute == "format":
        return components.format
    return lambda: getattr(components, attribute)


RESULT_CASES = ["launch.stdout", "launch.stderr", "rebase.conflicts", "rebase.new_head", "branch.old_branch",
                "branch.old_head", "branch.new_branch", "land.merged_commit", "pr.url", "next.new_branch",
                "computed property", "method", "error text"]
PROMPT_CASES = ["format", "run_mode", "repo_root", "clipboard", "wave"]
ARGUMENT_CASES = ["count_tokens"]

if __name__ == "__main__":
    case = sys.argv[1]
    if case in PROMPT_CASES:
        read = prompt_reader(case, sys.argv[2])
    elif case in ARGUMENT_CASES:
        read = argument_reader(case)
    else:
        read = result_reader(case)
    print(growth_over_rounds(read))
