# The two commands of the README:
#   make run   set up, build, and run the main job
#   make test  set up, check the formatting, build, and run every test (C++ unit tests, the
#              same under AddressSanitizer and UndefinedBehaviorSanitizer, pytest under PyPy
#              and CPython, a part of it against each built wheel, and a short pass of every
#              fuzz target)
#   make wheel  the sdist, and from it a manylinux wheel for PyPy and one for CPython, in dist/
#   make wheel-test  every test against each wheel installed in a fresh venv
#   make fuzz  every fuzz target for FUZZ_SECONDS each (default 180)
#   make format  the root .clang-format applied to every C++ source and header in git
#   make check-format  fails where a C++ source or header in git differs from what make format makes
#   make docs  docs/api.md from the type stubs' docstrings
#   make test-interrupt  every ops workflow stopped at each program it starts, with SIGKILL
#              and SIGINT, then run again; prints the table of outcomes
#   make bench  the benchmarks of bench/; make bench-native  the engine's token counting in C++

SHELL := /bin/bash
JOBS ?= $(shell nproc)
PYPY := .venv/pypy/bin/python
CPYTHON := .venv/cpython/bin/python
export CCACHE_BASEDIR := $(CURDIR)
FUZZ_SECONDS ?= 180
# The pass of make test: long enough to replay the seeds and explore a little, short
# enough to stay a small part of CI's time.
FUZZ_TEST_SECONDS ?= 10
# The formatter of the same LLVM release as the clang that builds the fuzz targets.
CLANG_FORMAT ?= clang-format-19

.PHONY: run test bootstrap native asan install-pypy install-cpython install-pypy-probe install-cpython-probe \
        test-native test-asan test-pypy test-cpython test-interrupt bench bench-native clean fuzz-build fuzz test-fuzz format check-format \
        sdist wheel wheel-test test-wheel docs

run: bootstrap install-pypy
	$(PYPY) scripts/main.py

test: bootstrap
	$(MAKE) check-format
	$(MAKE) test-native
	$(MAKE) test-asan
	$(MAKE) test-pypy
	$(MAKE) test-cpython
	$(MAKE) test-wheel
	$(MAKE) test-fuzz

bootstrap:
	@scripts/bootstrap

native:
	@cmake -S . -B build/native -G Ninja -DVARNEL_BUILD_PYTHON=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build build/native -j $(JOBS)

asan:
	@cmake -S . -B build/asan -G Ninja -DVARNEL_BUILD_PYTHON=OFF -DVARNEL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
	@cmake --build build/asan -j $(JOBS)

test-native: native
	cd build/native && ctest -j $(JOBS) --output-on-failure

test-asan: asan
	cd build/asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest -j $(JOBS) --output-on-failure

# libFuzzer comes with clang; the whole build is instrumented, with ASan and UBSan. -O1 with
# line tables keeps the build quick and the reports readable.
fuzz-build:
	@CC=clang-19 CXX=clang++-19 cmake -S . -B build/fuzz -G Ninja -DVARNEL_FUZZ=ON -DVARNEL_BUILD_TESTS=OFF \
	  -DVARNEL_BUILD_PYTHON=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" >/dev/null
	@cmake --build build/fuzz -j $(JOBS)

fuzz: bootstrap fuzz-build
	fuzz/run -s $(FUZZ_SECONDS)

test-fuzz: fuzz-build
	fuzz/run -s $(FUZZ_TEST_SECONDS) -j $(JOBS)

PIP_INSTALL := -m pip install -q --disable-pip-version-check --no-build-isolation

# The module as users get it. Installed over a test install, it takes the probe away again.
install-pypy:
	@$(PYPY) $(PIP_INSTALL) .

install-cpython:
	@$(CPYTHON) $(PIP_INSTALL) .

# The module with _varnel_probe, the test-only module, beside it: for tests and benchmarks.
install-pypy-probe:
	@$(PYPY) $(PIP_INSTALL) -C cmake.define.VARNEL_BUILD_PROBE=ON .

install-cpython-probe:
	@$(CPYTHON) $(PIP_INSTALL) -C cmake.define.VARNEL_BUILD_PROBE=ON .

test-pypy: install-pypy-probe
	$(PYPY) -m pytest -q tests

test-cpython: install-cpython-probe
	$(CPYTHON) -m pytest -q tests

# The wheels are built from the sdist alone, then repaired by auditwheel so that every
# library beyond the manylinux policy travels inside them (scripts/build_wheels).
sdist: bootstrap
	@rm -f dist/varnel-*.tar.gz
	$(CPYTHON) -m build --sdist --no-isolation --outdir dist .

wheel: sdist
	CMAKE_BUILD_PARALLEL_LEVEL=$(JOBS) scripts/build_wheels

# Each wheel in a fresh venv, then the module with the build's libraries and compilers
# hidden (scripts/wheel_test.py). The tests of the test-only probe module need it from
# the set-up's venvs. make test runs the quick part: the whole suite twice more costs
# about six minutes.
wheel-test: wheel install-pypy-probe install-cpython-probe
	$(CPYTHON) scripts/wheel_test.py

test-wheel: wheel install-pypy-probe install-cpython-probe
	$(CPYTHON) scripts/wheel_test.py --quick

# The API reference is generated; tests/test_api_docs.py fails when it is stale.
docs: bootstrap
	$(CPYTHON) scripts/make_api_docs.py

# Every ops workflow stopped as it starts each of its programs, with SIGKILL and with SIGINT
# at every one, then run again (make test stops at every program with SIGKILL and at a sample
# with SIGINT). Prints one row per scenario and signal.
INTERRUPT_TABLE := build/interrupt-sweep.md
test-interrupt: bootstrap install-cpython-probe
	@mkdir -p build && printf '| scenario | programs | signal | runs stopped | same end | work lost | not the same end at | run again failed at |\n|---|---|---|---|---|---|---|---|\n' > $(INTERRUPT_TABLE)
	VARNEL_INTERRUPT_SWEEP=full VARNEL_INTERRUPT_TABLE=$(CURDIR)/$(INTERRUPT_TABLE) \
	  $(CPYTHON) -m pytest -q tests/test_ops_interrupted.py; status=$$?; cat $(INTERRUPT_TABLE); exit $$status

bench: bootstrap install-pypy-probe install-cpython-probe
	@for b in bench/*.py; do echo "== $$b"; $(CPYTHON) $$b || exit 1; done

# The engine's counting speed in C++ on the token benchmark's corpora, built as the
# module is (Release).
bench-native: bootstrap
	@cmake -S . -B build/release -G Ninja -DVARNEL_BUILD_PYTHON=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build build/release -j $(JOBS) --target varnel-tokens-bench
	@rm -rf build/bench-corpora
	@$(CPYTHON) bench/tokens.py --dump build/bench-corpora >/dev/null
	build/release/varnel-tokens-bench build/bench-corpora/*

# Only tracked *.cpp and *.hpp: generated tables (.inc) and test corpora keep their bytes.
format: bootstrap
	@git ls-files -z -- '*.cpp' '*.hpp' | xargs -0 -r $(CLANG_FORMAT) -i --style=file

# Outside a git checkout (an unpacked source archive) there is no list of files to check.
check-format: bootstrap
	@if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then \
	  echo "check-format: not a git checkout, formatting not checked"; \
	else \
	  git ls-files -z -- '*.cpp' '*.hpp' | xargs -0 -r $(CLANG_FORMAT) --dry-run -Werror --style=file || \
	    { echo "check-format: run make format"; exit 1; }; \
	fi

clean:
	rm -rf build dist
