# Two commands do everything on a fresh machine: `make demo` and `make test`.
BUILD_DIR ?= $(CURDIR)/build
JOBS ?= $(shell nproc)
export BUILD_DIR

.PHONY: all setup configure build test demo demo-workstation gallery bench clean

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

# The demo on an administrator's workstation: the organisation's hub and
# mail server run as servers of their own, started and stopped by the demo.
demo-workstation: build
	@DEMO_SERVERS=1 DEMO_SCRIPT=$(CURDIR)/examples/workstation.ums \
	  DEMO_DOMAIN=$(CURDIR)/examples/workstation-domain.sh DEMO_CHECK=$(CURDIR)/examples/workstation-check.sh \
	  scripts/demo

gallery: build
	@scripts/gallery

bench: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target dravu_bench
	@scripts/run-bench

clean:
	rm -rf $(BUILD_DIR)
