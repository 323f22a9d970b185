"""The branch's changes in the prompt: unified diff, --stat summary, or nothing."""
import pytest

from support.repos import Repo
from varnel import engine

CHANGES = "Changes on this branch (diff against main).\n\n<vn:diff>\n"
# Every diff is asked for free of the user's colour, external diff, textconv and quoted names.
DIFF = ["-c", "core.quotePath=false", "diff", "--no-color", "--no-ext-diff", "--no-textconv"]


def changes(repo, **kwargs):
    """The text inside <vn:diff>, or None when the prompt has no changes section."""
    text = engine.py_gather_context(str(repo), vndocs=False, **kwargs).format()
    if CHANGES not in text:
        return None
    return text.split(CHANGES, 1)[1].split("\n</vn:diff>", 1)[0]


def on_branch(repo, files, name="feature"):
    repo.git("checkout", "-q", "-b", name)
    for path, text in files.items():
        repo.write(path, text)
    repo.commit("work")


def lines(n, width=1):
    return "".join("{}\n".format("w " * width + str(i)) for i in range(n))


# The full diff is asked for only when the file and line counts allow it.
@pytest.mark.parametrize("files, tier, asks_full_diff", [
    ({"a.txt": "one\n"}, "unified", True),
    ({"f{:02}.txt".format(i): "x\n" for i in range(20)}, "unified", True),
    ({"f{:02}.txt".format(i): "x\n" for i in range(21)}, "stat", False),
    ({"a.txt": lines(400), "b.txt": lines(300), "c.txt": lines(100)}, "unified", True),
    ({"a.txt": lines(400), "b.txt": lines(300), "c.txt": lines(101)}, "stat", False),
    ({"a.txt": lines(100, width=100), "b.txt": lines(100, width=100)}, "stat", True),  # 15000 tokens or more
], ids=["one-file", "20-files", "21-files", "800-lines", "801-lines", "many-tokens"])
def test_tier_follows_the_size_of_the_change(repo, fakes, real_git, files, tier, asks_full_diff):
    on_branch(repo, files)
    git = fakes.program("git", wraps=real_git)
    text = changes(repo)
    rng = "origin/main...HEAD"
    commands = [["branch", "--show-current"],
                ["-C", str(repo), "symbolic-ref", "--quiet", "--short", "refs/remotes/origin/HEAD"],
                DIFF + ["--name-only", rng], DIFF + ["--shortstat", rng], DIFF + ["--stat", rng]]
    assert git.argvs == commands + ([DIFF + [rng]] if asks_full_diff else [])
    if tier == "unified":
        assert text.startswith("diff --git a/")
        assert text == repo.git("diff", rng)
    else:
        assert text == repo.git("diff", "--stat", rng)
        assert " changed, " in text


def test_no_changes_section_without_a_branch_change(repo, new_repo, fakes, real_git):
    git = fakes.program("git", wraps=real_git)
    # On main: only the branch is asked for.
    assert changes(repo) is None
    assert git.argvs == [["branch", "--show-current"]]
    # Detached head.
    repo.git("checkout", "-q", "--detach")
    assert changes(repo) is None
    # A branch with nothing beyond the base.
    repo.git("checkout", "-q", "-b", "empty")
    assert changes(repo) is None
    # No origin: git diff --name-only fails.
    lone = new_repo(name="lone", origin=False)
    on_branch(lone, {"a.txt": "a\n"})
    assert changes(lone) is None
    # Neither flag: git is not run at all.
    on_branch(repo, {"a.txt": "a\n"}, name="more")
    calls = len(git.calls)
    assert changes(repo, diff_files=False) is None
    assert len(git.calls) == calls


def test_diff_flag_gathers_like_diff_files(repo):
    on_branch(repo, {"a.txt": "a\n"})
    assert changes(repo, diff_files=False, diff=True) == changes(repo) == repo.git("diff", "origin/main...HEAD")


def test_base_is_the_remote_default_branch(repo, fakes, real_git):
    repo.git("checkout", "-q", "-b", "develop")
    repo.git("push", "-q", "origin", "develop")
    repo.git("remote", "set-head", "origin", "develop")
    on_branch(repo, {"a.txt": "a\n"})
    git = fakes.program("git", wraps=real_git)
    assert changes(repo) == repo.git("diff", "origin/develop...HEAD")
    assert DIFF + ["--name-only", "origin/develop...HEAD"] in git.argvs
    # Without a recorded default the base is main.
    repo.git("remote", "set-head", "origin", "--delete")
    assert changes(repo) == repo.git("diff", "origin/main...HEAD")


@pytest.mark.parametrize("setting", ["diff.external", "diff.shown.textconv"])
def test_the_users_colour_and_diff_programs_do_not_reach_the_prompt(repo, tmp_path, setting):
    marker = tmp_path / "diff-program-ran"
    external = tmp_path / "diff-program"
    external.write_text("#!/bin/sh\ntouch {}\necho EXTERNAL\n".format(marker))
    external.chmod(0o755)
    repo.git("config", "color.ui", "always")
    repo.git("config", setting, str(external))
    (repo.path / ".git" / "info").mkdir(exist_ok=True)
    (repo.path / ".git" / "info" / "attributes").write_text("* diff=shown\n")
    on_branch(repo, {"a.txt": "a\n"})
    unified = changes(repo)
    on_branch(repo, {"f{:02}.txt".format(i): "x\n" for i in range(21)}, name="wide")
    stat = changes(repo)
    assert unified.startswith("diff --git a/a.txt b/a.txt\n") and "+a" in unified
    assert " 22 files changed, 22 insertions(+)" in stat  # a.txt of the branch it left, and 21 more
    for text in (unified, stat):
        assert "\x1b[" not in text and "EXTERNAL" not in text
    assert not marker.exists()


def test_the_stat_form_names_files_as_they_are(repo):
    files = {"f{:02}.txt".format(i): "x\n" for i in range(20)}
    files["docs/\u0444\u0430\u0439\u043b-\u044e\u043d\u0438\u043a\u043e\u0434.md"] = "x\n"
    on_branch(repo, files)
    stat = changes(repo)
    assert "docs/\u0444\u0430\u0439\u043b-\u044e\u043d\u0438\u043a\u043e\u0434.md | 1 +" in stat
    assert "\\3" not in stat


def test_a_remote_on_master_without_a_recorded_default_is_the_base(tmp_path):
    path = tmp_path / "made-here"
    path.mkdir()
    made = Repo(path)
    made.git("init", "-q", "-b", "master")
    made.commit("initial", **{"README.md": "# made here\n"})
    origin = tmp_path / "made-here-origin.git"
    made.git("init", "-q", "--bare", "-b", "master", str(origin))
    made.git("remote", "add", "origin", str(origin))
    made.git("push", "-q", "-u", "origin", "master")  # pushed, so no origin/HEAD is recorded
    assert made.git("symbolic-ref", "--quiet", "refs/remotes/origin/HEAD", check=False) == ""
    assert engine.git.py_git_get_default_branch(str(made)) == "master"
    on_branch(made, {"a.txt": "a\n"})
    assert changes(made) == made.git("diff", "origin/master...HEAD")
