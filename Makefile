# Quick start: `make run` starts Kovalin, `make test` runs every test. Both install what is
# missing first (see tools/debian-packages.txt). Warnings are errors in every build
# (KOVALIN_WERROR, on by default).
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build build-asan build-clang configure-windows windows lint test run \
  bench fuzz clean

all: build

deps:
	@tools/deps.sh

configure: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

build: configure
	cmake --build build -j$(JOBS)

build-asan: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DKOVALIN_SANITIZE=ON $(CMAKE_FLAGS) >/dev/null
	cmake --build build-asan -j$(JOBS)

# The same sources through clang, warnings as errors as in every build: what one compiler
# accepts and the other does not is found here, not by the next person with the other one.
build-clang: deps
	CC=clang CXX=clang++ cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS) >/dev/null
	cmake --build build-clang -j$(JOBS)

# The Windows program and its tests, cross-built with MinGW-w64 (cmake/Windows.cmake).
configure-windows: deps
	cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/MinGW.cmake \
	  -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null

windows: configure-windows
	cmake --build build-windows -j$(JOBS)

# clang-format (check mode) over every C++ file and clang-tidy over the builds' own
# translation units, Linux's and Windows' (.clang-tidy), JOBS at a time: no finding allowed.
lint: configure configure-windows
	tools/lint.py build $(JOBS) build-windows

# Lint, then every test, in the plain build and under AddressSanitizer and
# UndefinedBehaviorSanitizer, the unit and dialog tests of clang's build, then the Windows
# program's under Wine.
test: build build-asan build-clang windows lint
	tools/with-display.sh ctest --test-dir build --output-on-failure
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:fast_unwind_on_malloc=0 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  tools/with-display.sh ctest --test-dir build-asan --output-on-failure
	tools/with-display.sh ctest --test-dir build-clang --output-on-failure -R '^kovalin_'
	tools/with-display.sh ctest --test-dir build-windows --output-on-failure

run: build
	tools/run.sh build

bench: deps
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null
	cmake --build build-bench -j$(JOBS)
	build-bench/bench/bench_snapshot --benchmark_color=false
	build-bench/bench/bench_helper
	tools/with-display.sh build-bench/bench/bench_dialogs --benchmark_color=false
	tools/with-display.sh build-bench/bench/bench_chooser --benchmark_color=false
	bench/startup.sh build-bench
	bench/a11y_memory.sh build-bench
	bench/cli.sh build-bench
	bench/verify.sh build-bench
	bench/attacks.sh build-bench

# The maps line parser and the privileged helper's requests under libFuzzer, each for a
# bounded time (FUZZ_SECONDS).
FUZZ_SECONDS ?= 120
fuzz: deps
	mkdir -p build-fuzz/corpus
	clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -I. \
	  fuzz/fuzz_maps.cpp platform/linux/ProcMaps.cpp -o build-fuzz/fuzz_maps
	build-fuzz/fuzz_maps -max_total_time=$(FUZZ_SECONDS) build-fuzz/corpus fuzz/seeds
	mkdir -p build-fuzz/helper-corpus
	clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -I. -Iframework/linux -Iplatform/linux \
	  fuzz/fuzz_helper.cpp platform/linux/HelperProtocol.cpp platform/linux/LoadedFileList.cpp \
	  -o build-fuzz/fuzz_helper
	build-fuzz/fuzz_helper -max_total_time=$(FUZZ_SECONDS) build-fuzz/helper-corpus \
	  fuzz/helper-seeds

clean:
	rm -rf build build-asan build-bench build-clang build-fuzz build-windows
