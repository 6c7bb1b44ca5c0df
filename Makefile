# The two everyday commands are `make run` and `make test`; both install
# what is missing first (scripts/install-deps is idempotent).
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: deps configure build run test test-package bench soak fuzz test-asan package clean

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -n "$$DISPLAY" ]; then ./$(BUILD)/src/pelorinhall; \
	else xvfb-run -a -s "-screen 0 1600x1000x24" ./$(BUILD)/src/pelorinhall; fi

# Unit, corpus-replay and end-to-end tests; the unit suites and the fuzz
# corpora again under the sanitizers; then the Debian package, installed,
# started and removed again.
test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory test-asan
	@$(MAKE) --no-print-directory test-package

# dpkg -i needs root; elsewhere the package is built and the check skipped.
test-package: package
	@if [ "$$(id -u)" -eq 0 ]; then scripts/check-package; \
	else echo "test-package: package built; install check skipped (dpkg -i needs root)"; fi

bench: deps
	@cmake -S . -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELORINHALL_BENCH=ON -DPELORINHALL_TESTS=OFF >/dev/null
	@cmake --build $(BUILD)-bench -j $(JOBS)
	@bench/run-all $(BUILD)-bench

# About ten minutes of bridge calls against the real program; writes
# bench/results/soak.csv and soak.png.
soak: build
	@PELORINHALL_E2E_BINARY=$(abspath $(BUILD))/src/pelorinhall-e2e tests/e2e/run-isolated.sh node bench/soak.mjs

fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B $(BUILD)-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DPELORINHALL_FUZZ=ON -DPELORINHALL_GUI=OFF -DPELORINHALL_TESTS=OFF >/dev/null
	@cmake --build $(BUILD)-fuzz -j $(JOBS)
	@fuzz/run-all $(BUILD)-fuzz $${FUZZ_SECONDS:-60}

test-asan: deps
	@cmake -S . -B $(BUILD)-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPELORINHALL_SANITIZE=ON -DPELORINHALL_GUI=OFF >/dev/null
	@cmake --build $(BUILD)-asan -j $(JOBS)
	@cd $(BUILD)-asan && ctest --output-on-failure -j $(JOBS) -L unit

package: deps
	@cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELORINHALL_TESTS=OFF >/dev/null
	@cmake --build build-package --target pelorinhall -j $(JOBS)
	@rm -f build-package/varnel-hall_*.deb
	@cd build-package && cpack -G DEB
	@realpath build-package/varnel-hall_*.deb

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-fuzz $(BUILD)-asan build-package
