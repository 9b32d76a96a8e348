# Front door of the project. `make run` and `make test` are the two commands of the README.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: setup configure build run test bench clean

setup:
	@bash scripts/setup-deps.sh

configure: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j$(JOBS)

## Sets up, builds (Release) and starts the window.
run: build
	$(BUILD)/bin/VRK_Tool

## Sets up, builds and runs the whole test suite.
test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j$(JOBS)

## Runs every benchmark script under bench/ against the Release build.
bench: build
	@for script in bench/*_bench.sh; do echo "== $$script"; BUILD=$(BUILD) bash "$$script" || exit 1; done

clean:
	rm -rf $(BUILD)
