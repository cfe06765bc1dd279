# Quick start: `make run` and `make test`. See README.md.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
PKG_BUILD  ?= build-pkg
WIN_BUILD  ?= build-windows
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
DEMO       := $(CURDIR)/demo

.PHONY: all deps configure build run-build run demo test asan-test fuzz-build fuzz fuzz-smoke install package package-check format clean bench \
  windows-configure windows windows-test windows-package

all: build

deps:
	@sh tools/install-deps.sh

# Configure quietly, but show everything configure said when it fails.
configure: deps
	@mkdir -p $(BUILD) && cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >$(BUILD)/configure.log 2>&1 || \
	  { cat $(BUILD)/configure.log; exit 1; }

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# `make run` needs only the editor and the sample generator, not the tests.
run-build: configure
	cmake --build $(BUILD) -j $(JOBS) --target korvalin mkplayers

# The demo module directory: a generated database and a configuration file
# pointing at it (one line, ending in the separator, CR LF).
demo: run-build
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

# A Debian package of korvalin and vaskdb with their manual pages and
# vaskdb's completion, from a Release build of its own, in $(PKG_BUILD),
# linked dynamically against the distribution's libraries.
package:
	@sh tools/install-deps.sh package
	@mkdir -p $(PKG_BUILD) && cmake -S . -B $(PKG_BUILD) -DCMAKE_BUILD_TYPE=Release -DKORVALIN_TESTS=OFF \
	  -DKORVALIN_BENCH=OFF -DKORVALIN_STATIC=OFF >$(PKG_BUILD)/configure.log 2>&1 || { cat $(PKG_BUILD)/configure.log; exit 1; }
	cmake --build $(PKG_BUILD) -j $(JOBS)
	cd $(PKG_BUILD) && cpack -G DEB

# The package unpacked and tried: its programs, its manual pages, lintian.
package-check: package
	sh tools/package-check.sh $(PKG_BUILD)

# Windows: cross-compiled with mingw-w64 (cmake/mingw-w64-x86_64.cmake) into
# $(WIN_BUILD), statically linked; the tests run under Wine.
windows-configure:
	@sh tools/install-deps.sh windows
	@mkdir -p $(WIN_BUILD) && cmake -S . -B $(WIN_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	  -DCMAKE_BUILD_TYPE=Release >$(WIN_BUILD)/configure.log 2>&1 || { cat $(WIN_BUILD)/configure.log; exit 1; }

# korvalin.exe, vaskdb.exe and mkplayers.exe; what does not compile is named.
windows: windows-configure
	@sh tools/windows-build.sh $(WIN_BUILD) $(JOBS) korvalin vaskdb mkplayers

# The test programs that build for Windows and the programs themselves, run
# under Wine; vaskdb.exe's output is compared with this Linux build's, and
# korvalin.exe is driven in a terminal by this Linux build's libvterm harness.
# A test whose program did not build is "Not Run", and fails.
windows-test: configure windows-configure
	cmake --build $(BUILD) -j $(JOBS) --target vaskdb mkplayers editor_under_wine_tests mixed_systems_tests
	@cmake $(WIN_BUILD) -DKORVALIN_LINUX_BUILD=$(CURDIR)/$(BUILD) >/dev/null
	@sh tools/windows-build.sh $(WIN_BUILD) $(JOBS) all; built=$$?; \
	  cd $(WIN_BUILD) && ctest --output-on-failure -j $(JOBS) && exit $$built

# korvalin-VERSION-win64.zip in $(WIN_BUILD) (CPack), then its contents
# checked.
windows-package: windows
	cmake --build $(WIN_BUILD) --target docs
	cd $(WIN_BUILD) && cpack -G ZIP
	sh tools/windows-package-check.sh $(WIN_BUILD)

format:
	find src tests tools bench fuzz -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(PKG_BUILD) $(WIN_BUILD)
