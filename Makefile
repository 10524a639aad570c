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
# under DESTDIR when given; `make uninstall` removes them again.
PREFIX ?= /usr/local
DESTDIR ?=
BINDIR = $(DESTDIR)$(PREFIX)/bin
DATADIR = $(DESTDIR)$(PREFIX)/share/vorn
MAN1DIR = $(DESTDIR)$(PREFIX)/share/man/man1

# What only the tests use: smartmontools brings the drive database the SMART tests compare
# with; without it those tests are skipped, so a missing package does not stop the run.
TEST_PACKAGES := smartmontools

.PHONY: test-deps run test check test-qemu bench-qemu build deps clean format format-check lint \
        install uninstall

run: build
	./$(BUILD)/vorn

test: build test-deps
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

check: build test-deps
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -LE qemu

# Only the QEMU guest tests (also part of `make test`): real buses against QEMU's disks.
test-qemu:
	bash tests/qemu/run.sh $(BUILD)/qemu

# The guest benchmark (not part of `make test`): VORN's scan against sg_verify in QEMU.
bench-qemu:
	@./tools/ensure-packages qemu-system-x86 linux-image-amd64 busybox-static cpio tmux sg3-utils
	bash tests/qemu/bench.sh $(BUILD)/qemu-bench

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

deps:
	@./tools/ensure-packages $(PACKAGES)

test-deps:
	@./tools/ensure-packages $(TEST_PACKAGES) || echo "(the drive database tests will be skipped)"

# Builds first only when there is no program yet, so that installing a finished build does
# not reconfigure it.
$(BUILD)/vorn:
	$(MAKE) build

install: $(BUILD)/vorn
	install -d $(BINDIR) $(MAN1DIR)
	install -m 0755 $(BUILD)/vorn $(BINDIR)/vorn
	install -m 0644 doc/vorn.1 $(MAN1DIR)/vorn.1
	if [ -f data/VORN.HLP ]; then \
	  install -d $(DATADIR) && install -m 0644 data/VORN.HLP $(DATADIR)/VORN.HLP; fi

uninstall:
	rm -f $(BINDIR)/vorn $(MAN1DIR)/vorn.1 $(DATADIR)/VORN.HLP
	if [ -d $(DATADIR) ]; then rmdir $(DATADIR); fi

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
