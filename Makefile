# The two set-up commands: `make run` starts VORN on its simulated bench, `make test` runs the tests.
# Both install the Debian packages they need when run as root, and otherwise print the apt-get line.

BUILD ?= build
BUILD_TYPE ?= Release
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

PACKAGES := g++ cmake make pkg-config libncurses-dev libtomlplusplus-dev \
            libgtest-dev libgmock-dev libbenchmark-dev tmux nasm

.PHONY: run test test-qemu bench-qemu build deps clean format

run: build
	./$(BUILD)/vorn

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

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

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD)
