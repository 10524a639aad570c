// The SG_IO register shim's own cost: a READ VERIFY written to the task file and polled to
// completion through the shim's worker thread, against calling a disk that answers at once
// directly. The ratio of the two is what the shim leaves of the fastest possible disk; the
// guest benchmark (tests/qemu) measures the same against QEMU's disk through the kernel.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/real_clock.h"
#include "platform/sgio_bus.h"

namespace {

using vorn::SgioReply;
using vorn::SgioRequest;

// Answers every command at once with the status return of a successful verify.
class InstantDisk : public vorn::SgioTransport {
 public:
  SgioReply Execute(const SgioRequest&) override {
    SgioReply r;
    r.scsi_status = 0x02;
    r.driver_status = 0x08;
    const uint8_t sense[] = {0x72, 0x01, 0x00, 0x1D, 0, 0, 0, 14, 0x09, 0x0C, 0,
                             0,    0,    0,    0,    0, 0, 0, 0,  0,    0x40, 0x50};
    std::copy(std::begin(sense), std::end(sense), r.sense.begin());
    r.sense_length = sizeof sense;
    return r;
  }
};

void DirectCall(benchmark::State& state) {
  InstantDisk disk;
  const vorn::TaskRegisters tf{0, 255, 0, 0, 0, 0x40, 0x40};
  const auto cdb = vorn::BuildPassThrough16(tf, vorn::ShapeOf(tf), true);
  SgioRequest request;
  request.cdb = cdb;
  for (auto _ : state) {
    const auto c = vorn::InterpretReply(disk.Execute(request), tf);
    benchmark::DoNotOptimize(c);
  }
  state.counters["commands/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(DirectCall)->UseRealTime();

// poll_us 500 is the scan's poll; 0 spins on the status register.
void ThroughShim(benchmark::State& state) {
  std::vector<vorn::SgioDisk> disks;
  disks.push_back({1, std::make_unique<InstantDisk>()});
  vorn::SgioBus bus(std::move(disks));
  vorn::RealClock clock;
  const auto poll_us = static_cast<uint32_t>(state.range(0));
  uint32_t lba = 0;
  for (auto _ : state) {
    bus.Out8(0x1F6, 0x40);
    bus.Out8(0x1F1, 0);
    bus.Out8(0x1F2, 255);
    bus.Out8(0x1F3, uint8_t(lba));
    bus.Out8(0x1F4, uint8_t(lba >> 8));
    bus.Out8(0x1F5, uint8_t(lba >> 16));
    bus.Out8(0x1F6, 0x40);
    bus.Out8(0x1F7, 0x40);
    while (bus.In8(0x1F7) & 0x80)
      if (poll_us) bus.WaitWhileBusy(0x1F7, clock, poll_us);
    lba += 255;
  }
  state.counters["commands/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(ThroughShim)->Arg(500)->Arg(0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
