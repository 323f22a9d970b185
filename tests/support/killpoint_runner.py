"""Runs one ops call in child processes, again and again, and reports how each run ended.
Run as a script by killpoints.py, never imported by the tests:

    killpoint_runner.py < requests > reports

Each line read is a request: the call (`function` of varnel.ops, `args`, `kwargs`), a `log`
file for the runs' output, and a list of `runs`, each {"at": k, "signal": "KILL" | "INT",
"dir": counter directory}. Each line written is the list of the runs' reports.

Every run is a fork of this process in a process group of its own whose pid is handed to
the program wrappers (killpoints.py) in KP_PID; the wrapper of the k-th program the run
starts stops it (k = 0: never). This process is a child subreaper, so the programs a killed
run leaves behind become its children, and a run counts as over only when every one of
them has exited: the next run never races the last one's orphans.
"""
import ctypes
import json
import os
import signal
import sys
import time

PR_SET_CHILD_SUBREAPER = 36
# An orphan still running after this long is stuck; its group is killed and reported.
ORPHAN_DEADLINE = 60.0


def describe(value):
    """A result as JSON: None, bool, or the read-only fields of a result object."""
    if value is None or isinstance(value, (bool, int, str)):
        return value
    return {name: getattr(value, name) for name in dir(value)
            if not name.startswith("_") and not callable(getattr(value, name))}


def child(call, run, log, pipe):
    os.setpgid(0, 0)
    os.environ.update(KP_PID=str(os.getpid()), KP_AT=str(run["at"]), KP_SIGNAL=run["signal"], KP_DIR=run["dir"])
    null = os.open(os.devnull, os.O_RDONLY)
    out = os.open(log, os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o644)
    os.dup2(null, 0)
    os.dup2(out, 1)
    os.dup2(out, 2)
    # The interrupt reaches the call first (the workflow reports it); whatever the
    # interpreter does with it afterwards is recorded instead of unwinding this process.
    signals = []
    signal.signal(signal.SIGINT, lambda *_: signals.append("SIGINT"))
    from varnel import ops
    try:
        outcome = {"result": describe(getattr(ops, call["function"])(*call["args"], **call["kwargs"]))}
    except Exception as e:  # noqa: BLE001 - every failure of the call is its outcome
        outcome = {"error": type(e).__name__, "message": str(e), "stderr": getattr(e, "stderr", None)}
    outcome["signals"] = signals
    os.write(pipe, json.dumps(outcome).encode())
    os._exit(0)


def reap_all(deadline):
    """Waits for every child left (the run's orphans); returns how many were killed."""
    killed = set()
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return len(killed)
        if pid == 0:
            if time.monotonic() > deadline:
                # Orphans keep the run's process group.
                for group in stray_groups():
                    killed.add(group)
                    os.killpg(group, signal.SIGKILL)
            time.sleep(0.002)


def stray_groups():
    groups = set()
    me = str(os.getpid())
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/{}/stat".format(entry)) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if fields[1] == me:  # parent pid
            groups.add(int(fields[2]))
    return groups


def run_once(call, run, log):
    r, w = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(r)
        try:
            child(call, run, log, w)
        finally:
            os._exit(70)
    os.close(w)
    data = b""
    while True:
        chunk = os.read(r, 65536)
        if not chunk:
            break
        data += chunk
    os.close(r)
    _, status = os.waitpid(pid, 0)
    stuck = reap_all(time.monotonic() + ORPHAN_DEADLINE)
    report = {"outcome": json.loads(data) if data else None, "stuck_orphans": stuck}
    if os.WIFSIGNALED(status):
        report["status"] = "signal {}".format(os.WTERMSIG(status))
    else:
        report["status"] = "exit {}".format(os.WEXITSTATUS(status))
    return report


def main():
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        sys.exit("prctl(PR_SET_CHILD_SUBREAPER) failed: errno {}".format(ctypes.get_errno()))
    # Imported once here, so that each fork starts with the module loaded.
    from varnel import ops  # noqa: F401
    for line in sys.stdin:
        request = json.loads(line)
        reports = [run_once(request["call"], run, request["log"]) for run in request["runs"]]
        sys.stdout.write(json.dumps(reports) + "\n")
        sys.stdout.flush()


main()
