"""The program behind the stateful fake gh (see gh.py). Run as a script, never imported by
the tests: `gh_fake.py <state dir> <real git> <gh arguments...>`.

It answers the pull-request commands the workflows use, the way gh 2.23 answers them when
its output is not a terminal, against pull requests kept in <state dir>/state.json. Flags
that gh 2.23 does not have are refused, as gh refuses them.
"""
import json
import os
import re
import signal
import subprocess
import sys

STATE_DIR, GIT = sys.argv[1], sys.argv[2]
ARGS = sys.argv[3:]
STATE_FILE = os.path.join(STATE_DIR, "state.json")
CALLS_DIR = os.path.join(STATE_DIR, "..", "calls", "gh")

# Flags of gh 2.23 for each subcommand used here: name -> takes a value.
FLAGS = {
    "list": {"--head": True, "-H": True, "--json": True, "--jq": True, "-q": True, "--state": True, "-s": True,
             "--base": True, "-B": True, "--limit": True, "-L": True, "--author": True, "--draft": False},
    "view": {"--json": True, "--jq": True, "-q": True, "--comments": False, "-c": False, "--web": False},
    "create": {"--title": True, "-t": True, "--body": True, "-b": True, "--base": True, "-B": True, "--head": True,
               "-H": True, "--draft": False, "-d": False, "--fill": False, "-f": False},
    "edit": {"--title": True, "-t": True, "--body": True, "-b": True, "--base": True, "-B": True},
    "ready": {},
    "merge": {"--squash": False, "-s": False, "--merge": False, "-m": False, "--rebase": False, "-r": False,
              "--auto": False, "--disable-auto": False, "--subject": True, "-t": True, "--body": True, "-b": True,
              "--delete-branch": False, "-d": False, "--admin": False},
    "diff": {"--color": True, "--patch": False},
    "close": {"--comment": True, "-c": True, "--delete-branch": False, "-d": False},
}
ALIASES = {"-H": "--head", "-q": "--jq", "-s": "--state", "-B": "--base", "-L": "--limit", "-c": "--comment",
           "-t": "--title", "-b": "--body", "-d": "--draft", "-f": "--fill", "-m": "--merge", "-r": "--rebase"}
# `pr merge` and `pr close` give some short flags other meanings.
SUB_ALIASES = {"merge": {"-s": "--squash", "-t": "--subject", "-d": "--delete-branch"},
               "close": {"-d": "--delete-branch"}}
FIELDS = ("url", "state", "isDraft", "number", "title", "body", "headRefName", "baseRefName", "autoMergeRequest")


class Exit(Exception):
    def __init__(self, code, stderr="", stdout=""):
        self.code, self.stderr, self.stdout = code, stderr, stdout


def record():
    os.makedirs(CALLS_DIR, exist_ok=True)
    n = 0
    while True:
        call = os.path.join(CALLS_DIR, str(n))
        try:
            os.mkdir(call)
            break
        except FileExistsError:
            n += 1
    with open(os.path.join(STATE_DIR, "..", "order"), "a") as f:
        f.write("gh\n")
    with open(os.path.join(call, "argv"), "wb") as f:
        f.write(b"".join(os.fsencode(a) + b"\0" for a in ARGS))
    with open(os.path.join(call, "cwd"), "w") as f:
        f.write(os.getcwd() + "\n")
    with open(os.path.join(call, "env"), "wb") as f:
        for name in ("HOME", "PATH", "PWD"):
            if name in os.environ:
                f.write(name.encode() + b"\0" + os.fsencode(os.environ[name]) + b"\0")


def git(*args):
    done = subprocess.run([GIT, *args], capture_output=True)
    return done.returncode, done.stdout.decode("utf-8", "replace").strip(), done.stderr.decode("utf-8", "replace")


def current_branch():
    code, out, _ = git("symbolic-ref", "--quiet", "--short", "HEAD")
    if code != 0:
        raise Exit(1, "could not determine current branch: failed to run git: not on any branch\n")
    return out


def parse(sub, args):
    """Splits `args` into (positionals, {long flag: value or True}); refuses unknown flags."""
    known = FLAGS[sub]
    positionals, flags = [], {}
    i = 0
    while i < len(args):
        a = args[i]
        if a.startswith("-") and a != "-":
            name, _, inline = a.partition("=")
            if name not in known:
                raise Exit(1, "unknown flag: {}\n\nUsage:  gh pr {} [flags]\n".format(name, sub))
            key = SUB_ALIASES.get(sub, {}).get(name) or ALIASES.get(name, name)
            if known[name]:
                if inline or "=" in a:
                    value = inline
                elif i + 1 < len(args):
                    i += 1
                    value = args[i]
                else:
                    raise Exit(1, "flag needs an argument: {}\n".format(name))
                flags[key] = value
            else:
                flags[key] = True
        else:
            positionals.append(a)
        i += 1
    if len(positionals) > 1:
        raise Exit(1, "accepts at most 1 arg(s), received {}\n".format(len(positionals)))
    return (positionals[0] if positionals else None), flags


def load():
    with open(STATE_FILE) as f:
        return json.load(f)


def save(state):
    tmp = STATE_FILE + ".tmp"
    with open(tmp, "w") as f:
        json.dump(state, f, indent=1)
    os.replace(tmp, STATE_FILE)


def scripted_failure(state, key):
    for i, failure in enumerate(state["failures"]):
        if failure["command"] == key:
            if failure["times"] is not None:
                failure["times"] -= 1
                if failure["times"] <= 0:
                    del state["failures"][i]
                save(state)
            if failure.get("signal"):
                # Dies as Ctrl-C kills it: alone, or with its whole process group.
                signal.signal(signal.SIGINT, signal.SIG_DFL)
                os.kill(0 if failure["group"] else os.getpid(), signal.SIGINT)
                signal.pause()
            raise Exit(failure["exit_code"], failure["stderr"], failure["stdout"])


def for_branch(state, branch):
    prs = [p for p in state["prs"] if p["headRefName"] == branch]
    # gh prefers an open pull request, then the newest.
    prs.sort(key=lambda p: (p["state"] == "OPEN", p["number"]), reverse=True)
    return prs[0] if prs else None


def select(state, selector):
    """The pull request a view/edit/ready/merge/diff/close argument names."""
    if selector is None or not re.fullmatch(r"#?\d+|https?://.*/pull/\d+", selector):
        branch = current_branch() if selector is None else selector
        pr = for_branch(state, branch)
        if pr is None:
            raise Exit(1, 'no pull requests found for branch "{}"\n'.format(branch))
        return pr
    number = int(re.search(r"\d+$", selector).group())
    for pr in state["prs"]:
        if pr["number"] == number:
            return pr
    raise Exit(1, "GraphQL: Could not resolve to a PullRequest with the number of {}. "
                  "(repository.pullRequest)\n".format(number))


def export(pr, fields):
    names = fields.split(",")
    for name in names:
        if name not in FIELDS:
            raise Exit(1, 'Unknown JSON field: "{}"\n'.format(name))
    return {name: pr[name] for name in names}


def emit(value, jq):
    if jq is None:
        return json.dumps(value) + "\n"
    match = re.fullmatch(r"\.([A-Za-z]+)", jq)
    if not match or not isinstance(value, dict) or match.group(1) not in value:
        raise Exit(1, "fake gh: unsupported --jq expression {}\n".format(jq))
    v = value[match.group(1)]
    if isinstance(v, bool):
        return ("true" if v else "false") + "\n"
    if v is None:
        return "null\n"
    return (v if isinstance(v, str) else json.dumps(v)) + "\n"


def default_branch():
    code, out, _ = git("symbolic-ref", "--quiet", "--short", "refs/remotes/origin/HEAD")
    return out.split("/", 1)[1] if code == 0 and "/" in out else "main"


def pr_list(state, flags):
    want = flags.get("--state", "open").upper()
    prs = [p for p in state["prs"] if want == "ALL" or p["state"] == want]
    if "--head" in flags:
        prs = [p for p in prs if p["headRefName"] == flags["--head"]]
    if "--base" in flags:
        prs = [p for p in prs if p["baseRefName"] == flags["--base"]]
    prs.sort(key=lambda p: p["number"], reverse=True)
    if "--json" not in flags:
        return "".join("{}\t{}\t{}\t{}\n".format(p["number"], p["title"], p["headRefName"], p["state"]) for p in prs)
    rows = [export(p, flags["--json"]) for p in prs]
    if "--jq" in flags:
        raise Exit(1, "fake gh: --jq on a list is not supported\n")
    return json.dumps(rows) + "\n"


def pr_create(state, flags):
    head = flags.get("--head") or current_branch()
    base = flags.get("--base") or default_branch()
    if head == base:
        raise Exit(1, 'head branch "{}" is the same as base branch "{}", cannot create a pull request\n'.format(
            head, base))
    code, out, err = git("ls-remote", "--heads", "origin", "refs/heads/" + head)
    if code != 0 or not out:
        raise Exit(1, "aborted: you must first push the current branch to a remote, or use the --head flag\n")
    existing = for_branch(state, head)
    if existing is not None and existing["state"] == "OPEN":
        raise Exit(1, 'a pull request for branch "{}" into branch "{}" already exists:\n{}\n'.format(
            head, existing["baseRefName"], existing["url"]))
    if flags.get("--fill"):
        code, out, _ = git("log", "--format=%s%x00%b%x01", "origin/{}..HEAD".format(base))
        commits = [c.split("\0", 1) for c in out.split("\x01") if c.strip()]
        if len(commits) == 1:
            title, body = commits[0][0].strip(), commits[0][1].strip()
        else:
            title, body = head, "".join("- {}\n".format(c[0].strip()) for c in reversed(commits))
        title = flags.get("--title", title)
        body = flags.get("--body", body)
    elif "--title" in flags and "--body" in flags:
        title, body = flags["--title"], flags["--body"]
    else:
        raise Exit(1, "must provide `--title` and `--body` (or `--fill`) when not running interactively\n")
    number = state["next_number"]
    state["next_number"] += 1
    pr = {"number": number, "url": "{}/pull/{}".format(state["base_url"], number), "state": "OPEN",
          "isDraft": bool(flags.get("--draft")), "title": title, "body": body, "headRefName": head,
          "baseRefName": base, "autoMergeRequest": None}
    state["prs"].append(pr)
    save(state)
    return pr["url"] + "\n", "\nCreating pull request for {} into {} in fake/repo\n\n".format(head, base)


def pr_merge(state, pr, flags):
    methods = [m for m in ("--squash", "--merge", "--rebase") if flags.get(m)]
    if pr["state"] != "OPEN":
        raise Exit(1, "X Pull request #{} was already merged or closed\n".format(pr["number"]))
    if not flags.get("--auto"):
        raise Exit(1, "fake gh: only auto-merge is modelled\n")
    pr["autoMergeRequest"] = {"mergeMethod": methods[0][2:].upper(), "commitHeadline": flags.get("--subject"),
                              "commitBody": flags.get("--body")}
    if state["on_auto_merge"]:
        pr["state"] = state["on_auto_merge"]
        if pr["state"] == "MERGED" and state.get("origin"):
            squash_on_origin(state["origin"], pr)
    save(state)
    return "", "✓ Pull request #{} will be automatically merged via {} when all requirements are met\n".format(
        pr["number"], methods[0][2:])


def squash_on_origin(origin, pr):
    """Squash-merges the pull request's branch into its base on the bare `origin`, as
    GitHub does once the requirements of an auto-merge are met."""
    import tempfile
    with tempfile.TemporaryDirectory() as tmp:
        clone = os.path.join(tmp, "clone")
        for args in (["clone", "-q", origin, clone], ["-C", clone, "checkout", "-q", pr["baseRefName"]],
                     ["-C", clone, "merge", "-q", "--squash", "origin/" + pr["headRefName"]],
                     ["-C", clone, "commit", "-q", "-m", "{} (#{})".format(pr["title"], pr["number"])],
                     ["-C", clone, "push", "-q", "origin", pr["baseRefName"]]):
            code, _, err = git(*args)
            if code != 0:
                raise Exit(1, "fake gh: the merge on origin failed: {}".format(err))


def pr_diff(pr):
    # Untrimmed: the diff is handed on as gh prints it.
    done = subprocess.run([GIT, "diff", "origin/{}...origin/{}".format(pr["baseRefName"], pr["headRefName"])],
                          capture_output=True)
    if done.returncode != 0:
        raise Exit(1, done.stderr.decode("utf-8", "replace"))
    return done.stdout.decode("utf-8", "replace"), ""


def run():
    state = load()
    if ARGS == ["--version"]:
        scripted_failure(state, "--version")
        return "gh version 2.23.0 (fake)\nhttps://github.com/cli/cli/releases/tag/v2.23.0\n", ""
    if len(ARGS) < 2 or ARGS[0] != "pr" or ARGS[1] not in FLAGS:
        raise Exit(1, "fake gh: unsupported command: {}\n".format(" ".join(ARGS)))
    sub = ARGS[1]
    scripted_failure(state, "pr " + sub)
    selector, flags = parse(sub, ARGS[2:])
    # Like gh, judge the flags before asking for any pull request.
    if "--json" in flags:
        export(dict.fromkeys(FIELDS), flags["--json"])
    if sub == "merge" and len([m for m in ("--squash", "--merge", "--rebase") if flags.get(m)]) != 1:
        raise Exit(1, "--merge, --rebase, or --squash required when not running interactively\n")
    if sub == "list":
        return pr_list(state, flags), ""
    if sub == "create":
        return pr_create(state, flags)
    pr = select(state, selector)
    if sub == "view":
        if "--json" not in flags:
            return "title:\t{}\nstate:\t{}\nurl:\t{}\n--\n{}\n".format(pr["title"], pr["state"], pr["url"],
                                                                        pr["body"]), ""
        return emit(export(pr, flags["--json"]), flags.get("--jq")), ""
    if sub == "edit":
        for flag, key in (("--title", "title"), ("--body", "body"), ("--base", "baseRefName")):
            if flag in flags:
                pr[key] = flags[flag]
        save(state)
        return pr["url"] + "\n", ""
    if sub == "ready":
        if not pr["isDraft"]:
            return "", '! Pull request #{} is already "ready for review"\n'.format(pr["number"])
        pr["isDraft"] = False
        save(state)
        return "", '✓ Pull request #{} is marked as "ready for review"\n'.format(pr["number"])
    if sub == "merge":
        return pr_merge(state, pr, flags)
    if sub == "diff":
        return pr_diff(pr)
    if sub == "close":
        if pr["state"] != "OPEN":
            return "", "! Pull request #{} is already {}\n".format(pr["number"], pr["state"].lower())
        pr["state"] = "CLOSED"
        save(state)
        return "", "✓ Closed pull request #{}\n".format(pr["number"])
    raise Exit(1, "fake gh: unsupported command\n")


def main():
    record()
    try:
        out, err = run()
        code = 0
    except Exit as e:
        out, err, code = e.stdout, e.stderr, e.code
    sys.stdout.write(out)
    sys.stderr.write(err)
    sys.exit(code)


main()
