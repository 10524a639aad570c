# SPDX-License-Identifier: GPL-2.0-or-later
# The two set-up commands: `make run` starts VORN on its simulated bench, `make test` runs the tests.
# `make check` is the quick run: every test but those that boot QEMU (CTest label `qemu`).
# Both install the Debian packages they need when run as root, and otherwise print the apt-get line.

BUILD ?= build
BUILD_TYPE ?= Release
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

PACKAGES := g++ cmake make pkg-config libncurses-dev libtomlplusplus-dev \
            libgtest-dev libgmock-dev libbenchmark-dev tmux nasm man-db

# `make install` puts the program, its help file and its manual page under PREFIX, staged
# under DESTDIR when given (CMake's install rules, as the Debian package uses them);
# `make uninstall` removes them again.
PREFIX ?= /usr/local
DESTDIR ?=
SBINDIR = $(DESTDIR)$(PREFIX)/sbin
DATADIR = $(DESTDIR)$(PREFIX)/share/vorn
MAN8DIR = $(DESTDIR)$(PREFIX)/share/man/man8

# What only the tests use: smartmontools brings the drive database the SMART tests compare
# with; without it those tests are skipped, so a missing package does not stop the run.
TEST_PACKAGES := smartmontools

.PHONY: test-deps run test check test-qemu bench-qemu build configure static deps clean format \
        format-check lint install uninstall deb

# Only the program: the tests and benchmarks are built by the targets that run them.
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target vorn
	$(abspath $(BUILD))/vorn

# Every program the tests start, then CTest; the skipped tests are told with their reasons.
test: configure test-deps
	cmake --build $(BUILD) -j $(JOBS) --target vorn_test_programs
	cd $(BUILD) && ctest --output-on-failure --output-junit ctest-results.xml -j $(JOBS); status=$$?; \
	  $(CURDIR)/tools/ctest-skipped .; exit $$status

check: configure test-deps
	cmake --build $(BUILD) -j $(JOBS) --target vorn_test_programs
	cd $(BUILD) && ctest --output-on-failure --output-junit ctest-results.xml -j $(JOBS) -LE qemu; status=$$?; \
	  $(CURDIR)/tools/ctest-skipped .; exit $$status

# Only the QEMU guest tests (also part of `make test`): real buses against QEMU's disks.
test-qemu:
	bash tests/qemu/run.sh $(BUILD)/qemu

# The guest benchmark (not part of `make test`): VORN's scan against sg_verify, and its sector
# tools against sg_dd and a bare loop of their commands, in QEMU.
bench-qemu:
	@./tools/ensure-packages qemu-system-x86 linux-image-amd64 busybox-static cpio tmux sg3-utils
	bash tests/qemu/bench.sh $(BUILD)/qemu-bench

# Everything, benchmarks included.
build: configure
	cmake --build $(BUILD) -j $(JOBS)

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS) >/dev/null

deps:
	@./tools/ensure-packages $(PACKAGES)

# One self-contained program for a rescue stick: libstdc++, ncursesw and the C library linked
# in, and terminfo entries for the usual consoles built in.
STATIC_BUILD ?= build-static
static: deps
	cmake -S . -B $(STATIC_BUILD) -DCMAKE_BUILD_TYPE=Release -DVORN_STATIC=ON -DVORN_TESTS=OFF \
	  -DVORN_BENCHMARKS=OFF >/dev/null
	cmake --build $(STATIC_BUILD) -j $(JOBS) --target vorn
	@if ldd $(STATIC_BUILD)/vorn >/dev/null 2>&1; then echo "$(STATIC_BUILD)/vorn is not static" >&2; exit 1; fi
	@echo "$(STATIC_BUILD)/vorn: static, no shared library needed"

test-deps:
	@./tools/ensure-packages $(TEST_PACKAGES) || echo "(the drive database tests will be skipped)"

# Builds first only when there is no program yet, so that installing a finished build does
# not reconfigure it.
$(BUILD)/vorn:
	$(MAKE) configure
	cmake --build $(BUILD) -j $(JOBS) --target vorn

install: $(BUILD)/vorn
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

uninstall:
	rm -f $(SBINDIR)/vorn $(MAN8DIR)/vorn.8 $(DATADIR)/VORN.HLP $(DATADIR)/vorn-identify.schema.json \
	  $(DATADIR)/vorn-smart.schema.json $(DATADIR)/vorn-scan@.service
	if [ -d $(DATADIR) ]; then rmdir $(DATADIR); fi

# The Debian package, built from a copy of the tree in $(BUILD)/deb (its build dependencies
# installed as for `make test`) and checked with lintian: $(BUILD)/deb/vorn_VERSION_ARCH.deb.
deb:
	JOBS=$(JOBS) ./tools/make-deb $(BUILD)/deb

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

# Fails, naming each file and line, when a tracked source is not as `make format` leaves it.
format-check:
	@./tools/ensure-packages clang-format
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.h')

# clang-tidy (the checks of .clang-tidy) over src/ with BUILD's compile database, JOBS at once.
lint: build
	@./tools/ensure-packages clang-tidy
	./tools/lint $(BUILD) $(JOBS)

clean:
	rm -rf $(BUILD)
