"""Wrong calls: the TypeErrors say what Python says for its own functions."""
import inspect

import pytest

import varnel
from varnel import engine

git = engine.git


def functions():
    for module in (engine, git, varnel.ops):
        for name in module.__all__:
            member = getattr(module, name)
            # Under PyPy, py_count_tokens is a Python function in front of the C one.
            if inspect.isbuiltin(member) or inspect.isfunction(member):
                yield pytest.param(member, id=name)


def python_twin(function):
    """A Python function with the same name and text signature, whose call errors are
    the interpreter's own wording for Python functions."""
    namespace = {}
    exec(f"def {function.__name__}{inspect.signature(function)}: pass", namespace)
    return namespace[function.__name__]


def call_error(function, args, kwargs):
    with pytest.raises(TypeError) as caught:
        function(*args, **kwargs)
    return str(caught.value)


@pytest.mark.parametrize("function", functions())
def test_keyword_errors_read_as_for_a_python_function(function):
    params = list(inspect.signature(function).parameters)
    first = params[0]
    twin = python_twin(function)
    wrong_calls = [
        ((), {first: "a", "bogus": "b"}),
        (("a",), {first: "a"}),
        (("a",) * len(params), {params[-1]: "a"}),
    ]
    for args, kwargs in wrong_calls:
        assert call_error(function, args, kwargs) == call_error(twin, args, kwargs)


@pytest.mark.parametrize("function, args, kwargs, message", [
    (engine.py_count_tokens, ("a",), {"txt": "b"}, "py_count_tokens() got an unexpected keyword argument 'txt'"),
    (git.py_git_commit, ("r", "m"), {"repo": "r"}, "py_git_commit() got multiple values for argument 'repo'"),
    (git.py_git_commit, ("r",), {"message": "m", "repo": "r"},
     "py_git_commit() got multiple values for argument 'repo'"),
    (engine.run_step, ("review", "/r"), {"repo_root": "/r"}, "run_step() got multiple values for argument 'repo_root'"),
    (engine.py_gather_context, (), {"repo_root": "/r", "Step": "x"},
     "py_gather_context() got an unexpected keyword argument 'Step'"),
    (engine.py_launch_agent, ("claude", "p", True), {"auto": False},
     "py_launch_agent() got multiple values for argument 'auto'"),
    (git.py_git_land, ("w",), {"strategy": "squash", "main": "m"},
     "py_git_land() got an unexpected keyword argument 'main'"),
    # Several faults: the keywords are judged first, in the order given (the interpreters
    # differ here for their own functions; this module answers alike on both).
    (git.py_git_sync_main, ("r", "main", "x"), {"bogus": 1}, "py_git_sync_main() got an unexpected keyword argument 'bogus'"),
    (git.py_git_rebase, ("w",), {"bogus": 1, "worktree": "w"}, "py_git_rebase() got an unexpected keyword argument 'bogus'"),
    (git.py_git_rebase, ("w",), {"worktree": "w", "bogus": 1}, "py_git_rebase() got multiple values for argument 'worktree'"),
    # Missing and surplus arguments keep the interpreter's wording for built-in functions.
    (git.py_git_rev_parse, ("r",), {}, "py_git_rev_parse() missing required argument 'refspec' (pos 2)"),
    (engine.py_parse_model, (), {}, "py_parse_model() missing required argument 'model' (pos 1)"),
    (engine.run_step, (), {"model": "claude"}, "run_step() missing required argument 'step' (pos 1)"),
    (git.py_git_worktree_add, ("r", "p", "b", "s", "x"), {},
     "py_git_worktree_add() takes at most 4 arguments (5 given)"),
    (engine.py_count_tokens, ("a", "b"), {}, "py_count_tokens() takes at most 1 argument (2 given)"),
])
def test_wrong_calls(function, args, kwargs, message, only_fakes_on_path):
    assert call_error(function, args, kwargs) == message
