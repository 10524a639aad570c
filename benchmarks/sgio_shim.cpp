// SPDX-License-Identifier: GPL-2.0-or-later
// The SG_IO register shim's own cost per command: a READ VERIFY written to the task file and
// polled to completion through the shim, against starting and collecting the same command on
// the disk directly. Two disks answer at once: one in memory (the shim's bare processor cost),
// and one through an eventfd, which costs the two system calls the sg node's write() and
// read() do. The ratio direct / through the shim is what the shim leaves of the fastest
// possible disk; the guest benchmark (tests/qemu/bench.sh) measures the whole against
// sg_verify on QEMU's disk through the kernel.
#include <benchmark/benchmark.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <vector>

#include "instant_disk.h"
#include "platform/real_clock.h"
#include "platform/sgio_bus.h"

namespace {

using vorn::InstantDisk;
using vorn::SgioReply;
using vorn::SgioRequest;

// Sends by a write() and answers by a read() on an eventfd, which the kernel completes at once.
class EventFdDisk : public vorn::SgioTransport {
 public:
  EventFdDisk() : fd_(eventfd(0, EFD_NONBLOCK)) {}
  ~EventFdDisk() override { close(fd_); }
  void Start(const SgioRequest&) override {
    const uint64_t one = 1;
    if (write(fd_, &one, sizeof one) != sizeof one) std::abort();
  }
  std::optional<SgioReply> Poll(uint32_t) override {
    uint64_t n = 0;
    if (read(fd_, &n, sizeof n) != sizeof n) return std::nullopt;
    return vorn::SuccessfulReply();
  }

 private:
  int fd_;
};

constexpr vorn::TaskRegisters kVerify{0, 255, 0, 0, 0, 0x40, 0x40};

template <class Disk>
double DirectNsPerCommand(int n) {
  Disk disk;
  const auto cdb = vorn::BuildPassThrough16(kVerify, vorn::ShapeOf(kVerify), true);
  SgioRequest request;
  request.cdb = cdb;
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) {
    disk.Start(request);
    std::optional<SgioReply> reply;
    while (!(reply = disk.Poll(0))) {
    }
    const auto c = vorn::InterpretReply(*reply, kVerify);
    benchmark::DoNotOptimize(c);
  }
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() /
         n;
}

// As the scan does it: the task file, then status polls with a 500 us busy wait between.
template <class Disk>
double ShimNsPerCommand(int n) {
  std::vector<vorn::SgioDisk> disks;
  disks.push_back({1, std::make_unique<Disk>()});
  vorn::SgioBus bus(std::move(disks));
  vorn::RealClock clock;
  uint32_t lba = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i, lba += 255) {
    bus.Out8(0x1F1, 0);
    bus.Out8(0x1F2, 255);
    bus.Out8(0x1F3, uint8_t(lba));
    bus.Out8(0x1F4, uint8_t(lba >> 8));
    bus.Out8(0x1F5, uint8_t(lba >> 16));
    bus.Out8(0x1F6, 0x40);
    bus.Out8(0x1F7, 0x40);
    while (bus.In8(0x1F7) & 0x80) bus.WaitWhileBusy(0x1F7, clock, 500);
  }
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() /
         n;
}

template <class Disk>
void ShimAgainstDirect(benchmark::State& state) {
  constexpr int kCommands = 200'000;
  for (auto _ : state) {
    const double direct = DirectNsPerCommand<Disk>(kCommands);
    const double shim = ShimNsPerCommand<Disk>(kCommands);
    state.counters["direct_ns"] = direct;
    state.counters["shim_ns"] = shim;
    state.counters["direct_to_shim"] = direct / shim;
  }
}
BENCHMARK(ShimAgainstDirect<InstantDisk>)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ShimAgainstDirect<EventFdDisk>)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
