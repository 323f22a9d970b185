"""Texts reach the engine whole: a NUL is refused rather than cut at, and lone
surrogates in paths name the bytes they stand for, as os.fsencode does."""
import os
import random

import pytest

import _varnel_probe as probe
from varnel import engine
from support.repos import make_repo

git = engine.git

# One call per kind of text parameter, each with a NUL in the named parameter; `{repo}`
# is replaced by a real repository. Programs are fakes, to show that nothing ran.
NUL_CALLS = [
    ("message", git.py_git_commit, ("{repo}", "first\0second"), {}),
    ("repo", git.py_git_is_clean, ("{repo}\0/elsewhere",), {}),
    ("prompt", engine.py_launch_agent, ("claude", "visible\0hidden"), {}),
    ("model", engine.py_launch_agent, ("claude\0x", "p"), {}),
    ("model_variant", engine.py_launch_agent, ("claude", "p"), {"model_variant": "opus\0x"}),
    ("cwd", engine.py_launch_agent, ("claude", "p"), {"cwd": "{repo}\0x"}),
    ("main_branch", git.py_git_sync_main, ("{repo}", "main\0x"), {}),
    ("strategy", git.py_git_land, ("{repo}", "squash\0"), {}),
    ("new_path", git.py_git_worktree_move, ("{repo}", "{repo}/a", "{repo}/b\0c"), {}),
    ("directions", engine.run_step, ("review",), {"repo_root": "{repo}", "directions": ["ok", "a\0b"]}),
    ("repo_root", engine.py_gather_context, ("{repo}\0x",), {}),
    ("step", engine.py_gather_context, ("{repo}",), {"step": "review\0x"}),
]


def fill(value, repo):
    if isinstance(value, str):
        return value.replace("{repo}", repo)
    if isinstance(value, list):
        return [fill(item, repo) for item in value]
    return value


@pytest.mark.parametrize("param, function, args, kwargs", NUL_CALLS, ids=[c[0] for c in NUL_CALLS])
def test_nul_is_refused_before_anything_runs(param, function, args, kwargs, repo, fakes):
    programs = [fakes.program(name) for name in ("git", "gh", "claude")]
    args = [fill(a, str(repo)) for a in args]
    kwargs = {k: fill(v, str(repo)) for k, v in kwargs.items()}
    with pytest.raises(ValueError) as caught:
        function(*args, **kwargs)
    assert type(caught.value) is ValueError
    assert str(caught.value) == f"argument '{param}': embedded null character"
    assert [p.calls for p in programs] == [[], [], []]


def test_nul_from_a_configuration_file_is_refused_by_the_process_runner(repo, fakes):
    claude = fakes.program("claude")
    repo.write(".vn/config.yaml", 'agent_model: "claude:opus\\0--dangerous"\n')
    with pytest.raises(RuntimeError) as caught:
        engine.run_step("review", repo_root=str(repo))
    assert caught.value.args == ("io error: embedded null character in an argument",)
    assert claude.calls == []


def test_nul_is_an_ordinary_character_where_text_is_only_read():
    assert engine.py_parse_model("claude\0:opus\0") == ("claude\0", "opus\0")
    assert engine.py_count_tokens("a\0" + " word" * 100) > 100  # the whole text was counted


# Lone surrogates outside path parameters: refused with the parameter named.
@pytest.mark.parametrize("param, function, args, kwargs", [
    ("message", git.py_git_commit, ("/r", "caf\udce9"), {}),
    ("model", engine.py_parse_model, ("claude:\ud800",), {}),
    ("model_variant", engine.py_launch_agent, ("claude", "p"), {"model_variant": "\udce9"}),
    ("main_branch", git.py_git_sync_main, ("/r", "\udce9"), {}),
    ("directions", engine.run_step, ("review",), {"directions": ("ok", "\udce9")}),
    ("repo", git.py_git_is_clean, ("/r/\ud800",), {}),  # not what os.fsdecode makes: fsencode refuses it too
])
def test_lone_surrogates_are_refused_outside_paths(param, function, args, kwargs, only_fakes_on_path):
    with pytest.raises(ValueError) as caught:
        function(*args, **kwargs)
    assert type(caught.value) is ValueError
    assert str(caught.value) == f"argument '{param}': {caught.value.__cause__}"
    assert isinstance(caught.value.__cause__, UnicodeEncodeError)
    assert "surrogates not allowed" in str(caught.value)


@pytest.mark.parametrize("text", ["plain", "é 日本", os.fsdecode(b"caf\xe9/\xff\x80"), "a\udc80"])
def test_paths_encode_as_os_fsencode(text):
    path, checked, _, _ = probe.forms(text, "x", "x", "x")
    assert bytes.fromhex(path) == os.fsencode(text)


@pytest.mark.parametrize("text, same_as", [
    ("a\ud800b", "a\ufffdb"),
    ("\udce9\udce9", "\ufffd\ufffd"),
    ("\ud83d\ude00", "\U0001f600"),  # a surrogate pair is the character it encodes
    ("x\ude00\ud83d", "x\ufffd\ufffd"),  # reversed, they pair with nothing
    ("\ud800\ud83d\ude00 ok\ud83d", "\ufffd\U0001f600 ok\ufffd"),  # a high one pairs with the next low one only
    ("日本\udfff語" * 50, "日本\ufffd語" * 50),
])
def test_token_counts_read_lone_surrogates_as_replacement_characters(text, same_as):
    assert bytes.fromhex(probe.forms("p", "x", "x", text)[3]) == same_as.encode()
    assert bytes.fromhex(probe.token_bytes(text)) == same_as.encode()
    assert engine.py_count_tokens(text) == engine.py_count_tokens(same_as)


@pytest.mark.parametrize("odd", ["", "\xe9", "\u0416", "\u65e5", "\ufffd", "\U0001f600", "\ud800", "\udc00",
                                 "\ud83d\ude00", "\x7f\x80"])
@pytest.mark.parametrize("widest", ["", "\xff", "\u0100", "\U00010000"])
def test_token_bytes_of_every_kind_of_str(odd, widest):
    # A str is held as Latin-1, UCS-2 or UCS-4 by its widest character; ASCII goes sixteen
    # characters at a time, so the odd one is put at every place around those blocks.
    for before in range(0, 36):
        for after in (0, 1, 15, 16, 17):
            text = widest + "a" * before + odd + "b" * after
            expected = text.encode("utf-16", "surrogatepass").decode("utf-16", "replace").encode()
            assert bytes.fromhex(probe.token_bytes(text)) == expected, (before, after)


@pytest.mark.parametrize("alphabet", [
    "ab \x7f\x80\xe9\xff",  # Latin-1
    "a \x7f\x80\u07ff\u0800\u0416\u65e5\ud7ff\ue000\uffff",  # one, two and three bytes
    "a\u0416\u65e5\ud800\udbff\udc00\udfff",  # surrogates, paired or not, among them
    "a\u0416\u65e5\U0001f600\U0010ffff\ud83d",  # four bytes
])
def test_token_bytes_of_texts_beyond_ascii(alphabet):
    # Characters of every length in UTF-8 mixed at random, in runs long enough to go
    # through the conversion eight and sixteen at a time.
    rng = random.Random(alphabet.encode("utf-16", "surrogatepass"))
    for _ in range(300):
        text = "".join(rng.choice(alphabet) for _ in range(rng.randrange(80)))
        expected = text.encode("utf-16", "surrogatepass").decode("utf-16", "replace").encode()
        assert bytes.fromhex(probe.token_bytes(text)) == expected, ascii(text)


def test_repository_under_a_directory_whose_name_is_not_utf8(tmp_path):
    parent = tmp_path / os.fsdecode(b"d\xe9p\xf4t-\xff")
    repo = make_repo(parent)
    root = str(repo.path)
    with pytest.raises(UnicodeEncodeError):
        root.encode()

    assert git.py_git_is_clean(root) is True
    assert git.py_git_rev_parse(root, "HEAD") == repo.head()
    assert git.py_git_get_default_branch(root) == "main"

    repo.write("notes.md", "# Notes\n")
    assert git.py_git_is_clean(root) is False
    git.py_git_stage_all(root)
    git.py_git_commit(root, "add notes")
    assert repo.git("log", "-1", "--format=%s") == "add notes"

    components = engine.py_gather_context(root, step="review")
    assert components.repo_root == root
    assert "# Notes" in components.format()

    worktree = str(parent / os.fsdecode(b"tree-\xe9"))
    git.py_git_worktree_add(root, worktree, "feature", "main")
    assert os.path.isdir(os.fsencode(worktree))
    assert git.py_git_rev_parse(worktree, "HEAD") == repo.head()
