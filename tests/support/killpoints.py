"""Interrupting a workflow at every program it starts, then running it again.

A scenario builds a sandbox: a main checkout `repo` on main, its bare origin, a linked
worktree beside it, the stateful fake gh, a fake agent, ruff and browser opener, and a home
directory of its own. The sandbox is built once and copied afresh, to the same place (git
keeps absolute paths), before each run.

Every program the workflow starts is found through a wrapper first on PATH. The wrapper
counts the programs started by the workflow process itself (its parent is KP_PID) and, on
the KP_AT-th, kills that process from outside: SIGKILL to it alone (the program then runs
on as an orphan, as after a closed terminal), or SIGINT to its process group (the program
dies with it, as on Ctrl-C). The workflow cannot tell the wrapper from the program.

For a scenario with N programs in its uninterrupted run, `sweep` kills the run at each
k in 1..N, runs the same call again to completion, and compares the end with the
uninterrupted one: refs of the checkout and of origin, worktrees, their files and index,
branch configuration, pull requests. It also checks that nothing was lost and that no
rebase, merge, lock file, orphaned worktree or second pull request was left behind.
"""
import concurrent.futures
import hashlib
import json
import os
import pathlib
import shlex
import shutil
import subprocess
import sys

from support.fakes import Fakes
from support.gh import FakeGh

RUNNER = pathlib.Path(__file__).with_name("killpoint_runner.py")
ORPHAN_DEADLINE = 60  # as in the runner
# Commit dates are fixed, so the same commit made again has the same id.
DATE = "2024-03-01T12:00:00+00:00"
WRAPPED = ("git", "gh", "claude", "ruff", "xdg-open")

GITCONFIG = """[user]
\tname = Varnel Test
\temail = test@varnel.invalid
[init]
\tdefaultBranch = main
\ttemplateDir = {templates}
[advice]
\tdetachedHead = false
[commit]
\tgpgsign = false
[gc]
\tauto = 0
"""

WRAPPER = """#!/bin/sh
if [ "$PPID" = "$KP_PID" ]; then
  # The workflow waits for each program before it starts the next: no race here.
  n=0
  [ -e "$KP_DIR/count" ] && read n < "$KP_DIR/count"
  n=$((n+1))
  echo "$n" > "$KP_DIR/count"
  printf '%s\\n' {name} "$@" > "$KP_DIR/$n"
  if [ "$n" = "$KP_AT" ]; then
    if [ "$KP_SIGNAL" = KILL ]; then kill -KILL "$PPID"; else kill -INT 0; fi
  fi
fi
exec {target} "$@"
"""

# States git leaves in a git directory while an operation is unfinished.
UNFINISHED = ("rebase-merge", "rebase-apply", "MERGE_HEAD", "CHERRY_PICK_HEAD", "REVERT_HEAD", "sequencer",
              "BISECT_LOG")


def blob_id(data):
    return hashlib.sha1(b"blob %d\0" % len(data) + data).hexdigest()


class Box:
    """One sandbox at a fixed place: `root` holds repo/, repo-origin.git/, the worktrees
    beside repo/, home/, fakes/ and wrap/."""

    def __init__(self, root: pathlib.Path, real_git):
        self.root = root
        self.real_git = real_git
        self.repo = root / "repo"
        self.origin = root / "repo-origin.git"
        self.home = root / "home"
        self.fakes_dir = root / "fakes"
        self.wrap = root / "wrap"
        self.system = root / "system"

    def env(self, **extra):
        env = {"HOME": str(self.home), "PATH": "{}:{}".format(self.wrap, self.system), "USER": "tester",
               "GIT_CONFIG_NOSYSTEM": "1", "GIT_AUTHOR_DATE": DATE, "GIT_COMMITTER_DATE": DATE, "LANG": "C",
               "PYTHONDONTWRITEBYTECODE": "1"}
        env.update(extra)
        return env

    def git(self, cwd, *args, check=True):
        done = subprocess.run([self.real_git, *args], cwd=str(cwd), capture_output=True, env=self.env())
        if check and done.returncode != 0:
            raise AssertionError("git {} failed in {}: {}".format(" ".join(args), cwd, done.stderr.decode()))
        return done.stdout.decode("utf-8", "surrogateescape").strip()

    # Building.

    def build(self):
        """The common start: main with README.md and src/app.py on origin, and a worktree
        repo.feat of branch feat with one commit of its own, pushed with its upstream."""
        templates = self.root / "git-templates"
        for d in (self.home, templates, self.system):
            d.mkdir(parents=True)
        (self.home / ".gitconfig").write_text(GITCONFIG.format(templates=templates))
        (self.system / "sh").symlink_to(Fakes.real("sh"))
        self.fakes = Fakes(self.fakes_dir)
        self.gh = FakeGh(self.fakes, origin=self.origin)
        self.agent()
        self.ruff()
        self.fakes.program("xdg-open")
        self.wrap.mkdir()
        targets = {name: self.fakes.bin / name for name in WRAPPED}
        targets["git"] = self.real_git
        for name, target in targets.items():
            path = self.wrap / name
            path.write_text(WRAPPER.format(name=shlex.quote(name), target=shlex.quote(str(target))))
            path.chmod(0o755)

        self.repo.mkdir()
        self.git(self.repo, "init", "-q", "-b", "main")
        self.write(self.repo, "README.md", "# sandbox\n")
        self.write(self.repo, "src/app.py", "x = 1\n")
        self.commit(self.repo, "initial")
        self.git(self.root, "init", "-q", "--bare", "-b", "main", str(self.origin))
        self.git(self.repo, "remote", "add", "origin", str(self.origin))
        self.git(self.repo, "push", "-q", "-u", "origin", "main")
        self.git(self.repo, "remote", "set-head", "origin", "main")
        self.tree = self.worktree("feat")
        self.write(self.tree, "src/feat.py", "y = 2\n")
        self.commit(self.tree, "feat work")
        self.git(self.tree, "push", "-q", "-u", "origin", "feat")
        return self

    def worktree(self, branch):
        path = self.root / "repo.{}".format(branch)
        self.git(self.repo, "worktree", "add", "-q", "-b", branch, str(path), "main")
        return path

    def write(self, tree, relative, text):
        target = pathlib.Path(tree) / relative
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_text(text)

    def commit(self, tree, message, **files):
        for name, text in files.items():
            self.write(tree, name, text)
        self.git(tree, "add", "-A")
        self.git(tree, "commit", "-q", "-m", message)

    def teammate_pushes_main(self, **files):
        """Origin's main moves on from a clone of someone else's."""
        clone = self.root / "teammate"
        self.git(self.root, "clone", "-q", str(self.origin), str(clone))
        self.commit(clone, "teammate's work", **files)
        self.git(clone, "push", "-q", "origin", "main")
        shutil.rmtree(clone)

    def agent(self, script=""):
        """The fake agent: runs `script`, then answers every prompt with a message."""
        reply = json.dumps({"title": "add the work", "body": "why it matters"})
        self.fakes.program("claude", stdout=reply + "\n", script=script, record_stdin=True)

    def ruff(self):
        """ruff that fails its check while a Python file under src/ says BAD."""
        self.fakes.program("ruff", script='[ "$1" = check ] && /bin/grep -rqs BAD src && exit 1')

    def config(self, text):
        self.write(self.home, ".vn/config.yaml", text)

    # Looking.

    def worktree_paths(self):
        listing = self.git(self.repo, "worktree", "list", "--porcelain")
        return [line[len("worktree "):] for line in listing.splitlines() if line.startswith("worktree ")]

    def files(self, top):
        """Every file under `top` but its .git, as path -> blob id (links: "-> target")."""
        found = {}
        for here, dirs, names in os.walk(top):
            rel = os.path.relpath(here, top)
            if rel == ".":
                dirs[:] = [d for d in dirs if d != ".git"]
                names = [n for n in names if n != ".git"]
            for name in names + [d for d in dirs if os.path.islink(os.path.join(here, d))]:
                path = os.path.join(here, name)
                key = os.path.normpath(os.path.join(rel, name))
                if os.path.islink(path):
                    found[key] = "-> " + os.readlink(path)
                else:
                    with open(path, "rb") as f:
                        found[key] = blob_id(f.read())
        return found

    def trees(self):
        """The working directories in the sandbox: the main checkout and whatever lies
        beside it (worktrees, and what is left of removed ones)."""
        return sorted(p.name for p in self.root.iterdir() if p.name == "repo" or p.name.startswith("repo."))

    def state(self):
        """Everything that makes up the end of a run."""
        config = self.git(self.repo, "config", "--local", "--get-regexp", r"^branch\.", check=False)
        state = {
            "refs": self.git(self.repo, "for-each-ref", "--format=%(refname) %(objectname)").splitlines(),
            "origin": self.git(self.origin, "for-each-ref", "--format=%(refname) %(objectname)").splitlines(),
            "worktrees": self.git(self.repo, "worktree", "list", "--porcelain").split("\n\n"),
            "branch config": sorted(config.splitlines()),
            "prs": self.gh.prs,
        }
        for name in self.trees():
            path = self.root / name
            state["files " + name] = self.files(path)
            if (path / ".git").exists():
                state["index " + name] = self.git(path, "ls-files", "-s", check=False).splitlines()
        # Sandboxes at other places compare equal.
        return json.loads(json.dumps(state).replace(json.dumps(str(self.root))[1:-1], "$BOX"))

    def holdings(self):
        """What work survives: every commit and every (blob, path) reachable from a ref of
        the checkout or of origin, and every file on disk."""
        commits, blobs = set(), set()
        for repo in (self.repo, self.origin):
            commits.update(self.git(repo, "rev-list", "--all").split())
            for line in self.git(repo, "rev-list", "--objects", "--all").splitlines():
                if " " in line:
                    blobs.add(tuple(line.split(" ", 1)))
        for name in self.trees():
            for path, blob in self.files(self.root / name).items():
                blobs.add((blob, path))
        return commits, blobs

    def strays(self):
        """Unfinished operations, lock files, orphaned worktrees and doubled pull requests."""
        found = []
        git_dirs = [self.repo / ".git"] + sorted((self.repo / ".git" / "worktrees").glob("*"))
        for git_dir in git_dirs:
            for name in UNFINISHED:
                if (git_dir / name).exists():
                    found.append("{} in {}".format(name, git_dir.relative_to(self.root)))
        for top in (self.repo / ".git", self.origin):
            for here, _, names in os.walk(top):
                found += ["lock file " + os.path.relpath(os.path.join(here, n), self.root)
                          for n in names if n.endswith(".lock")]
        pruned = self.git(self.repo, "worktree", "prune", "--dry-run", "-v")
        if pruned:
            found.append("orphaned worktree: " + pruned)
        registered = {pathlib.Path(p).name for p in self.worktree_paths()}
        found += ["directory {} is no worktree".format(n) for n in self.trees() if n not in registered]
        open_heads = [p["headRefName"] for p in self.gh.prs if p["state"] == "OPEN"]
        found += ["{} open pull requests for {}".format(open_heads.count(h), h)
                  for h in sorted(set(open_heads)) if open_heads.count(h) > 1]
        return found


class Scenario:
    """A sandbox recipe and the call to make in it. `setup(box)` builds on box.build()
    and returns (function of varnel.ops, args, kwargs)."""

    def __init__(self, name, setup):
        self.name = name
        self.setup = setup

    def __repr__(self):
        return self.name


class Harness:
    """Runs one scenario over and over in a sandbox at `base`/box, through one runner
    process (killpoint_runner.py) that stays for all the runs."""

    def __init__(self, scenario, base: pathlib.Path, real_git):
        self.scenario = scenario
        self.base = base
        self.box = Box(base / "box", real_git)
        # Set-ups that commit through the test's own environment (FakeGh.merge_on_origin)
        # make the same commits in every sandbox too.
        saved = {name: os.environ.get(name) for name in ("GIT_AUTHOR_DATE", "GIT_COMMITTER_DATE")}
        os.environ.update(GIT_AUTHOR_DATE=DATE, GIT_COMMITTER_DATE=DATE)
        try:
            self.box.build()
            self.call = scenario.setup(self.box)
        finally:
            for name, value in saved.items():
                if value is None:
                    os.environ.pop(name)
                else:
                    os.environ[name] = value
        self.template = base / "template"
        self.box.root.rename(self.template)
        self.runs = 0
        self.baseline = None
        self.runner = subprocess.Popen([sys.executable, str(RUNNER)], env=self.box.env(), stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE, text=True)

    def close(self):
        self.runner.stdin.close()
        self.runner.wait()

    def fresh(self):
        if self.box.root.exists():
            shutil.rmtree(self.box.root)
        shutil.copytree(self.template, self.box.root, symlinks=True)

    def execute(self, runs):
        """Makes the runs (dicts with at, signal) one after the other in a fresh sandbox;
        returns the runner's reports, each with the programs its run started."""
        self.fresh()
        work = self.base / "run{}".format(self.runs)
        self.runs += 1
        work.mkdir()
        function, args, kwargs = self.call
        request = {"call": {"function": function, "args": args, "kwargs": kwargs}, "log": str(work / "log"),
                   "runs": []}
        for i, run in enumerate(runs):
            counter = work / "programs{}".format(i)
            counter.mkdir()
            request["runs"].append({"at": run.get("at", 0), "signal": run.get("signal", "KILL"),
                                    "dir": str(counter)})
        self.runner.stdin.write(json.dumps(request) + "\n")
        self.runner.stdin.flush()
        line = self.runner.stdout.readline()
        assert line, "the runner died: see {}".format(work / "log")
        reports = json.loads(line)
        for report, run in zip(reports, request["runs"]):
            report["programs"] = programs(pathlib.Path(run["dir"]))
        return reports

    def uninterrupted(self):
        """Runs the call once to its end; keeps its end state as the baseline."""
        self.fresh()
        start = self.box.holdings()
        [report] = self.execute([{}])
        assert report["outcome"] and "error" not in report["outcome"], (self.scenario, report)
        self.baseline = {"report": report, "state": self.box.state(), "holdings": self.box.holdings(),
                         "strays": self.box.strays(), "start": start}
        return self.baseline

    def interrupted(self, at, signal):
        """Stops the run at its `at`-th program, runs the call again, and compares."""
        killed, again = self.execute([{"at": at, "signal": signal}, {}])
        state = self.box.state()
        start_commits, start_blobs = self.baseline["start"]
        end_commits, end_blobs = self.baseline["holdings"]
        commits, blobs = self.box.holdings()
        lost = sorted("commit " + c for c in (start_commits & end_commits) - commits)
        lost += sorted("{} ({})".format(p, b[:12]) for b, p in (start_blobs & end_blobs) - blobs)
        differs = sorted(k for k in set(state) | set(self.baseline["state"])
                         if state.get(k) != self.baseline["state"].get(k))
        strays = [s for s in self.box.strays() if s not in self.baseline["strays"]]
        strays += ["a program of the {} run still ran after {:.0f} s".format(name, ORPHAN_DEADLINE)
                   for name, report in (("stopped", killed), ("second", again)) if report["stuck_orphans"]]
        if again["outcome"] is None:
            strays.append("the second run crashed: " + again["status"])
        return Outcome(self.scenario, at, signal, killed, again, differs, lost, strays, state, self.baseline["state"])


def sweep(scenario, base: pathlib.Path, real_git, points, workers=2):
    """Runs the scenario uninterrupted, then once for each (k, signal) that `points(n)`
    gives for its n programs, spread over `workers` sandboxes of their own. Returns
    (the programs of the uninterrupted run, the outcomes in order)."""
    harnesses = [Harness(scenario, base / "w{}".format(i), real_git) for i in range(workers)]
    try:
        baseline = harnesses[0].uninterrupted()
        for h in harnesses[1:]:
            h.baseline = dict(baseline)
        started = baseline["report"]["programs"]
        todo = list(points(len(started)))
        with concurrent.futures.ThreadPoolExecutor(workers) as pool:
            chunks = [pool.submit(lambda h, part: [h.interrupted(k, sig) for k, sig in part], h, todo[i::workers])
                      for i, h in enumerate(harnesses)]
            done = [c.result() for c in chunks]
        outcomes = sorted((o for part in done for o in part), key=lambda o: (o.signal, o.at))
        return started, outcomes
    finally:
        for h in harnesses:
            h.close()


def programs(counter: pathlib.Path):
    """The programs a run started, in order, as their argument lists."""
    count = counter / "count"
    n = int(count.read_text()) if count.exists() else 0
    return [(counter / str(i)).read_text().rstrip("\n").split("\n") for i in range(1, n + 1)]


class Outcome:
    def __init__(self, scenario, at, signal, killed, again, differs, lost, strays, state, expected):
        self.scenario, self.at, self.signal = scenario, at, signal
        self.killed, self.again = killed, again
        self.differs, self.lost, self.strays = differs, lost, strays
        self.state, self.expected = state, expected

    @property
    def program(self):
        started = self.killed["programs"]
        return " ".join(started[self.at - 1]) if len(started) >= self.at else "?"

    @property
    def rerun_error(self):
        outcome = self.again["outcome"] or {}
        return outcome.get("message") if "error" in outcome else None

    @property
    def same_end(self):
        """The end of the uninterrupted run, and nothing left over. A run again may still
        have failed: when the interrupted run had done everything, there is nothing to do."""
        return not self.differs and not self.strays

    def explain(self):
        lines = ["{} killed ({}) at program {}: {}".format(self.scenario, self.signal, self.at, self.program[:120]),
                 "  interrupted run: {} {}".format(self.killed["status"], self.killed["outcome"]),
                 "  run again: {} {}".format(self.again["status"], self.again["outcome"])]
        for key in self.differs:
            lines.append("  differs: {}\n    got      {}\n    expected {}".format(
                key, self.state.get(key), self.expected.get(key)))
        lines += ["  left: " + s for s in self.strays]
        lines += ["  lost: " + s for s in self.lost]
        return "\n".join(lines)
