"""Checks the module's type stubs against the built module (CPython, mypy's stubtest).

Usage: python stubcheck.py [STUB_ROOT]
With STUB_ROOT (a directory holding a `varnel` stub package), those stubs are checked
in place of the installed `varnel-stubs`. Exits non-zero when they disagree.
"""
import os
import sys


def main(argv):
    if len(argv) > 1:
        os.environ["MYPYPATH"] = argv[1]

    import varnel
    from mypy import stubtest

    # The submodules are attributes, not importable modules; stubtest imports every
    # module it checks, so this process alone lets it find them.
    sys.modules["varnel.engine"] = varnel.engine
    sys.modules["varnel.engine.git"] = varnel.engine.git
    sys.modules["varnel.ops"] = varnel.ops
    return stubtest.test_stubs(stubtest.parse_options(["varnel"]))


if __name__ == "__main__":
    sys.exit(main(sys.argv))
