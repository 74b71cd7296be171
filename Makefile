# The commands of the README: `make run` builds the program and opens the
# bundled sample floppy as drive A:; `make test` builds and runs every test;
# `make bench` runs the benchmarks; `make install` installs the program, its
# manual page and the sample under PREFIX (below DESTDIR when given);
# `make deb` builds the Debian package; `make fuzz` runs a fuzz target
# (below). All first install what a fresh machine lacks. Warnings are errors here (WERROR=OFF to build past them);
# CI runs `make test`.
BUILD ?= build
SANITIZE ?= OFF
WERROR ?= ON
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
DESTDIR ?=

OPTIONS := -DBEXLOR_SANITIZE=$(SANITIZE) -DBEXLOR_WERROR=$(WERROR) -DCMAKE_INSTALL_PREFIX=$(PREFIX)

# The package is built apart, configured for /usr (where Debian installs
# it, and where the packaged program then finds itself installed), without
# sanitizers, benchmarks or tests.
DEB_BUILD ?= build-deb
DEB_OPTIONS := -DBEXLOR_WERROR=$(WERROR) -DCMAKE_INSTALL_PREFIX=/usr -DBEXLOR_BENCH=OFF -DBEXLOR_TESTS=OFF

.PHONY: all run test bench deps configure build program install deb fuzz fuzz-merge clean FORCE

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

# The installed program runs as an installed one only from PREFIX/bin: a
# program staged below DESTDIR keeps its settings in itself until it is
# moved to its place.
install: configure
	cmake --build $(BUILD) -j $(JOBS) --target bexlor install_files
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD)

$(DEB_BUILD)/make-options: FORCE
	@mkdir -p $(DEB_BUILD)
	@echo '$(DEB_OPTIONS)' | cmp -s - $@ || echo '$(DEB_OPTIONS)' > $@

$(DEB_BUILD)/build.ninja: CMakeLists.txt $(DEB_BUILD)/make-options
	cmake -S . -B $(DEB_BUILD) -G Ninja $(DEB_OPTIONS)

# The package lands in $(DEB_BUILD)/package/.
deb: FORCE
	@scripts/ensure-deps program tests package
	@$(MAKE) --no-print-directory $(DEB_BUILD)/build.ninja
	cmake --build $(DEB_BUILD) -j $(JOBS) --target bexlor install_files
	cd $(DEB_BUILD) && cpack -G DEB

bench: build
	$(BUILD)/bench/bexlor_bench
	$(BUILD)/bench/bexlor_terminal_bench
	$(BUILD)/bench/bexlor_frame_bench --benchmark_repetitions=7 --benchmark_report_aggregates_only=true
	python3 bench/scan.py --bin-dir $(BUILD)
	@scripts/ensure-deps peers
	python3 bench/pgdn.py --bin-dir $(BUILD)

# The fuzz build: clang and libFuzzer, every file under AddressSanitizer and
# UndefinedBehaviorSanitizer. `make fuzz TARGET=program SECONDS=600`
# fuzzes one target (keys, entry, program, settings or where) for that long,
# starting from its committed corpus and keeping what it finds in
# $(FUZZ_BUILD)/corpus/TARGET, each failing input in $(FUZZ_BUILD)/crashes/;
# `make fuzz-merge TARGET=...` then minimises both into the committed corpus.
FUZZ_BUILD ?= build-fuzz
TARGET ?= program
SECONDS ?= 600
FUZZ_JOBS ?= 1
# A run over FUZZ_TIMEOUT seconds is a hang, a process past FUZZ_RSS_MB a blow-up.
FUZZ_TIMEOUT ?= 30
FUZZ_RSS_MB ?= 4096
FUZZ_OPTIONS := -DCMAKE_CXX_COMPILER=clang++-14 -DBEXLOR_FUZZ=ON -DBEXLOR_TESTS=OFF -DBEXLOR_BENCH=OFF -DBEXLOR_WERROR=$(WERROR)
FUZZ_CORPUS := tests/fuzz/corpus/$(TARGET)

$(FUZZ_BUILD)/make-options: FORCE
	@mkdir -p $(FUZZ_BUILD)
	@echo '$(FUZZ_OPTIONS)' | cmp -s - $@ || echo '$(FUZZ_OPTIONS)' > $@

$(FUZZ_BUILD)/build.ninja: CMakeLists.txt $(FUZZ_BUILD)/make-options
	cmake -S . -B $(FUZZ_BUILD) -G Ninja $(FUZZ_OPTIONS)

# A target may change its working directory, so every path it is given is
# absolute. FUZZ_JOBS processes fuzz at once; a failing input is kept and
# the fuzzing goes on. The fuzzer runs in $(FUZZ_BUILD)/logs/TARGET.
FUZZ_DIR := $(abspath $(FUZZ_BUILD))

fuzz: FORCE
	@scripts/ensure-deps program fuzz
	@$(MAKE) --no-print-directory $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_$(TARGET)
	mkdir -p $(FUZZ_DIR)/corpus/$(TARGET) $(FUZZ_DIR)/crashes $(FUZZ_DIR)/logs/$(TARGET)
	cd $(FUZZ_DIR)/logs/$(TARGET) && $(FUZZ_DIR)/tests/fuzz/fuzz_$(TARGET) -max_total_time=$(SECONDS) -timeout=$(FUZZ_TIMEOUT) \
	  -rss_limit_mb=$(FUZZ_RSS_MB) -fork=$(FUZZ_JOBS) -ignore_crashes=1 -artifact_prefix=$(FUZZ_DIR)/crashes/$(TARGET)- \
	  $(FUZZ_DIR)/corpus/$(TARGET) $(CURDIR)/$(FUZZ_CORPUS)

# The merge keeps, of the committed corpus and what the runs found, the
# fewest inputs (at most FUZZ_KEEP) that reach every code edge the merge saw,
# then features while room is left (tests/fuzz/pick.py).
FUZZ_KEEP ?= 90

fuzz-merge: FORCE
	rm -rf $(FUZZ_DIR)/merged/$(TARGET) $(FUZZ_DIR)/merged/$(TARGET).control && mkdir -p $(FUZZ_DIR)/merged/$(TARGET) $(FUZZ_DIR)/logs/$(TARGET)
	cd $(FUZZ_DIR)/logs/$(TARGET) && $(FUZZ_DIR)/tests/fuzz/fuzz_$(TARGET) -merge=1 -timeout=30 \
	  -merge_control_file=$(FUZZ_DIR)/merged/$(TARGET).control \
	  $(FUZZ_DIR)/merged/$(TARGET) $(CURDIR)/$(FUZZ_CORPUS) $(FUZZ_DIR)/corpus/$(TARGET)
	python3 tests/fuzz/pick.py $(FUZZ_DIR)/merged/$(TARGET).control $(FUZZ_KEEP) $(FUZZ_CORPUS)

clean:
	rm -rf $(BUILD) $(DEB_BUILD) $(FUZZ_BUILD)
