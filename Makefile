# The commands of the README: `make run` builds the program and opens the
# bundled sample floppy as drive A:; `make test` builds and runs every test;
# `make bench` runs the benchmarks. All first install what a fresh machine
# lacks. Warnings are errors here (WERROR=OFF to build past them); CI runs
# `make test`.
BUILD ?= build
SANITIZE ?= OFF
WERROR ?= ON
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

OPTIONS := -DBEXLOR_SANITIZE=$(SANITIZE) -DBEXLOR_WERROR=$(WERROR)

.PHONY: all run test bench deps configure build program clean FORCE

all: build

deps:
	@scripts/ensure-deps

# The options the build folder was last configured with: rewritten only
# when they change, so that a changed SANITIZE or WERROR configures again.
$(BUILD)/make-options: FORCE
	@mkdir -p $(BUILD)
	@echo '$(OPTIONS)' | cmp -s - $@ || echo '$(OPTIONS)' > $@

$(BUILD)/build.ninja: CMakeLists.txt $(BUILD)/make-options
	cmake -S . -B $(BUILD) -G Ninja $(OPTIONS)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The program and its sample alone: no tests, no benchmarks.
program: configure
	cmake --build $(BUILD) -j $(JOBS) --target bexlor sample

run: program
	$(BUILD)/bexlor --drive A=$(BUILD)/sample/floppy.img A:

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	$(BUILD)/bench/bexlor_bench
	$(BUILD)/bench/bexlor_terminal_bench
	python3 bench/scan.py --bin-dir $(BUILD)

clean:
	rm -rf $(BUILD)
