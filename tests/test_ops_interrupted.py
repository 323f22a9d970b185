"""Every ops workflow, stopped from outside as it starts each of its programs, then run
again with the same call: the second run reaches the end an uninterrupted run reaches,
nothing of the user's is lost, and no unfinished operation is left behind. See
support/killpoints.py for how runs are stopped and ends compared."""
import os
import platform

import pytest

from support.killpoints import Scenario, sweep

# What an agent that resolves the conflicts does: the rebase itself, keeping the branch's side.
RESOLVE = "git -c core.editor=true rebase -q -X theirs origin/main >/dev/null 2>&1"
NEXT_NAMES = "branch_names:\n  schema: '{name}-next'\n"


def commit_lint_push(box):
    box.agent(script="/bin/sed -i s/BAD/GOOD/ src/app.py")
    box.write(box.tree, "src/app.py", "x = BAD\n")
    box.write(box.tree, "notes.txt", "my notes\n")
    return "py_commit_workflow", [str(box.tree)], {"push": True}


def pr_created(box):
    box.commit(box.tree, "not pushed yet", **{"src/more.py": "z = 3\n"})
    box.write(box.tree, "pending.txt", "pending\n")
    return "py_create_or_update_pr", [str(box.tree)], {}


def pr_updated(box):
    box.gh.add("feat", draft=True)
    box.write(box.tree, "pending.txt", "pending\n")
    return "py_create_or_update_pr", [str(box.tree)], {}


def pr_behind_main(box):
    box.gh.add("feat")
    box.teammate_pushes_main(**{"other.txt": "theirs\n"})
    box.write(box.tree, "pending.txt", "pending\n")
    return "py_create_or_update_pr", [str(box.tree)], {}


def land_setup(box):
    box.commit(box.tree, "plan", **{"scratch/plan.md": "plan\n"})
    box.git(box.tree, "push", "-q")
    box.teammate_pushes_main(**{"other.txt": "theirs\n"})
    box.write(box.tree, "pending.txt", "pending\n")


def land_github(box):
    land_setup(box)
    box.gh.add("feat")
    return "py_land", [str(box.tree)], {}


def land_local(box):
    land_setup(box)
    return "py_land", [str(box.tree)], {"local": True}


def land_local_detached(box):
    land_setup(box)
    box.git(box.repo, "checkout", "-q", "--detach")
    return "py_land", [str(box.tree)], {"local": True}


def next_open(box):
    box.config(NEXT_NAMES)
    box.gh.add("feat")
    box.write(box.tree, "pending.txt", "pending\n")
    return "py_next_branch", [str(box.tree)], {}


def next_merged(box):
    box.config(NEXT_NAMES)
    number = box.gh.add("feat", title="the work")["number"]
    box.gh.merge_on_origin(number, box.origin)
    box.write(box.tree, "pending.txt", "pending\n")
    return "py_next_branch", [str(box.tree)], {}


def abandon(box):
    box.gh.add("feat")
    return "py_abandon_branch", [str(box.tree)], {}


def abandon_forced(box):
    box.gh.add("feat")
    box.write(box.tree, "scrap.txt", "thrown away on purpose\n")
    return "py_abandon_branch", [str(box.tree)], {"force": True}


def rebase_conflict(box):
    box.commit(box.tree, "feat side", **{"a.txt": "feat\n", "b.txt": "feat\n"})
    box.git(box.tree, "push", "-q")
    box.teammate_pushes_main(**{"a.txt": "main\n", "b.txt": "main\n"})
    box.agent(script=RESOLVE)
    return "py_rebase_with_recovery", [str(box.tree), "origin/main"], {}


SCENARIOS = [Scenario(name, setup) for name, setup in [
    ("commit, lint fix, push", commit_lint_push),
    ("pull request created", pr_created),
    ("pull request updated", pr_updated),
    ("pull request behind main", pr_behind_main),
    ("land through GitHub", land_github),
    ("land locally", land_local),
    ("land locally, main checkout detached", land_local_detached),
    ("next, pull request open", next_open),
    ("next, pull request merged", next_merged),
    ("abandon", abandon),
    ("abandon, forced", abandon_forced),
    ("rebase, agent resolves conflicts", rebase_conflict),
]]


# Under CPython make test stops each run at every program with SIGKILL and at every fourth
# with SIGINT; under PyPy (the same workflows, a slower harness) at every eighth with each,
# other ones. `make test-interrupt` sets VARNEL_INTERRUPT_SWEEP=full for both signals at
# every program, and VARNEL_INTERRUPT_TABLE to a file that gets one row per scenario and
# signal.
FULL = os.environ.get("VARNEL_INTERRUPT_SWEEP") == "full"
PYPY = platform.python_implementation() == "PyPy"


def kill_points(n):
    if FULL:
        return [(k, signal) for signal in ("KILL", "INT") for k in range(1, n + 1)]
    kill = range(2, n + 1, 8) if PYPY else range(1, n + 1)
    interrupt = range(7, n + 1, 8) if PYPY else range(1, n + 1, 4)
    return [(k, "KILL") for k in kill] + [(k, "INT") for k in interrupt]


def record(scenario, programs, outcomes):
    table = os.environ.get("VARNEL_INTERRUPT_TABLE")
    if not table:
        return
    with open(table, "a") as f:
        for signal in ("KILL", "INT"):
            mine = [o for o in outcomes if o.signal == signal]
            bad = [str(o.at) for o in mine if not o.same_end]
            failed = [str(o.at) for o in mine if o.rerun_error]
            f.write("| {} | {} | {} | {} | {} | {} | {} | {} |\n".format(
                scenario.name, len(programs), "SIG" + signal, len(mine), len(mine) - len(bad),
                sum(1 for o in mine if o.lost), ", ".join(bad) or "-", ", ".join(failed) or "-"))


@pytest.mark.parametrize("scenario", SCENARIOS, ids=str)
def test_every_kill_point(scenario, tmp_path, real_git):
    programs, outcomes = sweep(scenario, tmp_path, real_git, kill_points)
    record(scenario, programs, outcomes)
    failed = [o for o in outcomes if not o.same_end or o.lost]
    assert not failed, "\n\n".join(o.explain() for o in failed)
