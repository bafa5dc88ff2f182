# Thin front over the CMake build. Every target sets up the machine first.
JOBS ?= $(shell nproc 2>/dev/null || echo 4)
SAMPLE ?= tests/fixtures/sample.pdf
# make bench FULL=1 adds the 60,000-page documents to the tools' benchmark, and the checker's
# documents of 20,000 to 50,000 pages.
FULL ?=

.PHONY: setup run test bench clean

setup:
	@./scripts/setup

# Only ludo and what it loads (the library, the resource library): no tests.
run: setup
	cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build build-release -j $(JOBS) --target ludo vettlers
	./build-release/bin/ludo audit $(SAMPLE)

test: setup
	cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DVETTLERS_SANITIZE=ON -DVETTLERS_WERROR=ON >/dev/null
	cmake --build build-test -j $(JOBS)
	cd build-test && xvfb-run -a ctest --output-on-failure -j $(JOBS)

# Only what the benchmarks run (bench/run and bench/*.sh): ludo, the walk's benchmark, the
# generator of their documents and what those load. No tests.
bench: setup
	cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build build-release -j $(JOBS) --target ludo vettlers walkbench mkwalkfixtures
	./bench/run build-release $(if $(FULL),--full)

clean:
	rm -rf build-release build-test
