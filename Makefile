# Quick start: `make run` and `make test`. See README.md.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
DEMO       := $(CURDIR)/demo

.PHONY: all deps build run demo test asan-test install package format clean bench

all: build

deps:
	@sh tools/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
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
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKORVALIN_SANITIZE=ON -DKORVALIN_BENCH=OFF >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

bench: build
	sh bench/run.sh $(BUILD)

install: build
	cmake --install $(BUILD)

# A Debian package of korvalin and vaskdb with their manual pages, in $(BUILD).
package: build
	cd $(BUILD) && cpack -G DEB

format:
	find src tests tools bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
