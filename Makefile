# Two commands do everything on a fresh machine: `make demo` and `make test`.
BUILD_DIR ?= $(CURDIR)/build
JOBS ?= $(shell nproc)
export BUILD_DIR

.PHONY: all setup configure build test demo gallery bench clean

all: build

setup:
	@scripts/setup

configure: setup
	@if [ ! -f $(BUILD_DIR)/CMakeCache.txt ]; then \
	  cmake -S . -B $(BUILD_DIR) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-i686.cmake \
	    -DDRAVU_DEPS_DIR=$(BUILD_DIR)/deps >/dev/null; fi

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target all dravu_tests

test: build
	@scripts/run-tests

demo: build
	@scripts/demo

gallery: build
	@scripts/gallery

bench: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target dravu_bench
	@scripts/run-bench

clean:
	rm -rf $(BUILD_DIR)
