# Front door of the project. `make run` and `make test` are the two commands of the README.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: setup configure build window run test bench bench-all screenshot package clean

setup:
	@bash scripts/setup-deps.sh

configure: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j$(JOBS)

## Sets up, builds (Release) only the window and starts it: one line per step, the build's
## own output in $(BUILD)/window-build.log. The same build folder serves `make test` later.
window:
	@VRK_SETUP_LOG=$(BUILD)/setup.log bash scripts/setup-deps.sh
	@bash scripts/step.sh $(BUILD)/window-configure.log "Configuring the build in $(BUILD)/" \
		cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	@bash scripts/step.sh $(BUILD)/window-build.log "Building the window (VRK_Tool)" \
		cmake --build $(BUILD) -j$(JOBS) --target VRK_Tool

run: window
	@echo "Starting $(BUILD)/bin/VRK_Tool"
	@$(BUILD)/bin/VRK_Tool

## Sets up, builds and runs the whole test suite.
test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j$(JOBS)

## Prints the benchmark table: every vrk command at 1,000, 5,000 and 20,000 engines against its
## floor, and the window's first paint (Release build, a few minutes).
bench: build
	@BUILD=$(BUILD) bash bench/table.sh

## Runs every benchmark script under bench/ (window, accuracy, engines, ...) against the Release build.
bench-all: build
	@for script in bench/*_bench.sh; do echo "== $$script"; BUILD=$(BUILD) bash "$$script" || exit 1; done

## Pictures of the window under xvfb-run at 1024 x 768 and 1920 x 1080 (docs/window*.png).
screenshot: build
	BUILD=$(BUILD) bash scripts/screenshot.sh

## Builds the Debian package $(BUILD)/vrk-tool_VERSION_ARCH.deb; its dependencies come from the
## binaries (dpkg-shlibdeps). `bash scripts/check-package.sh` checks it unpacked.
package: build
	cd $(BUILD) && cpack

## Deletes the build folder, but never a store in it: a store beside the programs (the data of
## a portable copy, or of a build from before the user data folder) must be moved first.
clean:
	@if [ -e "$(BUILD)/bin/VRK_Tool.INI" ]; then \
		echo "make clean: $(BUILD)/bin holds the store VRK_Tool.INI (and maybe reports): move them," >&2; \
		echo "for example to ~/.local/share/VRK_Tool/, then run make clean again. Nothing deleted." >&2; \
		exit 1; \
	fi
	rm -rf $(BUILD)

# Reliability: the test suite under sanitizers, and the fuzz targets. Each has its own build folder.
SANITIZE_BUILD ?= build-sanitize
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
SECONDS ?= 60
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:strict_init_order=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/.ci/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
TSAN_ENV = TSAN_OPTIONS=suppressions=$(CURDIR)/.ci/tsan.supp:die_after_fork=0:halt_on_error=1

.PHONY: sanitize tsan fuzz

## Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs the whole test suite.
sanitize: setup
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Release -DVRK_SANITIZE=ON -DVRK_BUILD_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(SANITIZE_BUILD) -j$(JOBS)
	cd $(SANITIZE_BUILD) && $(SANITIZER_ENV) QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j$(JOBS)

## Builds everything with ThreadSanitizer and runs the whole test suite. Qt itself is not built
## with it, so races reported inside Qt's libraries (its own locking is invisible to it) are
## suppressed; the tests that fork need die_after_fork=0.
tsan: setup
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=Release -DVRK_SANITIZE_THREAD=ON -DVRK_BUILD_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(TSAN_BUILD) -j$(JOBS)
	cd $(TSAN_BUILD) && $(TSAN_ENV) QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j$(JOBS)

## Builds the libFuzzer targets with clang and runs each for SECONDS seconds (make fuzz SECONDS=60).
fuzz:
	@VRK_WITH_FUZZ=1 bash scripts/setup-deps.sh
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ \
		-DVRK_BUILD_FUZZ=ON -DVRK_SANITIZE=ON -DVRK_WARNINGS_AS_ERRORS=OFF -DBUILD_TESTING=OFF -DVRK_BUILD_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j$(JOBS) --target fuzzers
	bash fuzz/run-fuzzers.sh $(FUZZ_BUILD) $(SECONDS)
