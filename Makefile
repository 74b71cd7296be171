# The commands of the README: `make run` builds the program and opens the
# bundled sample floppy as drive A:; `make test` builds and runs every test;
# `make bench` runs the benchmarks. All first install what a fresh machine
# lacks.
BUILD ?= build
SANITIZE ?= OFF
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all run test bench deps configure build clean

all: build

deps:
	@scripts/ensure-deps

$(BUILD)/build.ninja: CMakeLists.txt
	cmake -S . -B $(BUILD) -G Ninja -DBEXLOR_SANITIZE=$(SANITIZE)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bexlor --drive A=$(BUILD)/sample/floppy.img A:

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	$(BUILD)/bench/bexlor_bench
	python3 bench/scan.py --bin-dir $(BUILD)

clean:
	rm -rf $(BUILD)
