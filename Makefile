# The commands of the README: `make run` builds the program and opens the
# bundled sample floppy as drive A:; `make test` builds and runs every test;
# `make bench` runs the benchmarks; `make install` installs the program, its
# manual page and the sample under PREFIX (below DESTDIR when given);
# `make deb` builds the Debian package. All first install what a fresh
# machine lacks. Warnings are errors here (WERROR=OFF to build past them);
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

.PHONY: all run test bench deps configure build program install deb clean FORCE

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
	python3 bench/scan.py --bin-dir $(BUILD)
	@scripts/ensure-deps peers
	python3 bench/pgdn.py --bin-dir $(BUILD)

clean:
	rm -rf $(BUILD) $(DEB_BUILD)
