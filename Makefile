# Quick start: `make run` and `make test`. See README.md.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
DEMO       := $(CURDIR)/demo

.PHONY: all deps build run demo test asan-test fuzz-build fuzz fuzz-smoke install package format clean bench

all: build

deps:
	@sh tools/install-deps.sh

# Configure quietly, but show everything configure said when it fails.
build: deps
	@mkdir -p $(BUILD) && cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >$(BUILD)/configure.log 2>&1 || \
	  { cat $(BUILD)/configure.log; exit 1; }
	cmake --build $(BUILD) -j $(JOBS)

# The demo module directory: a generated database and a configuration file
# pointing at it (one line, ending in the separator, CR LF).
demo: build
	mkdir -p $(DEMO)/igm
	[ -f $(DEMO)/igm/EXPTRADE.DAT ] || $(BUILD)/mkplayers $(DEMO)/igm/EXPTRADE.DAT 40
	printf '%s/\r\n' "$(DEMO)/igm" > $(DEMO)/KORVALIN.CFG

run: demo
	cd $(DEMO) && $(CURDIR)/$(BUILD)/korvalin

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

asan-test: deps
	@mkdir -p $(ASAN_BUILD) && cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKORVALIN_SANITIZE=ON -DKORVALIN_BENCH=OFF \
	  >$(ASAN_BUILD)/configure.log 2>&1 || { cat $(ASAN_BUILD)/configure.log; exit 1; }
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# libFuzzer targets (fuzz/), built with clang and the sanitizers.
fuzz-build:
	@sh tools/install-deps.sh fuzz
	@mkdir -p $(FUZZ_BUILD) && CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DKORVALIN_FUZZ=ON -DKORVALIN_TESTS=OFF -DKORVALIN_BENCH=OFF >$(FUZZ_BUILD)/configure.log 2>&1 || \
	  { cat $(FUZZ_BUILD)/configure.log; exit 1; }
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

fuzz: fuzz-build
	sh fuzz/run.sh $(FUZZ_BUILD) full

fuzz-smoke: fuzz-build
	sh fuzz/run.sh $(FUZZ_BUILD) smoke

bench: build
	sh bench/run.sh $(BUILD)

install: build
	cmake --install $(BUILD)

# A Debian package of korvalin and vaskdb with their manual pages, in $(BUILD).
package: build
	cd $(BUILD) && cpack -G DEB

format:
	find src tests tools bench fuzz -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
