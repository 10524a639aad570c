// SPDX-License-Identifier: GPL-2.0-or-later
// The raw-port busy wait against a device that holds BSY for a set time, polled every 500 us
// as the scan polls: how late after BSY clears the wait ends, and the processor time it takes
// while the drive is busy (a share of one core). Spinning first, then resting, against resting
// only (the base bus's wait, reading the status every 10 us).
#include <time.h>

#include "bench_support.h"
#include "device/ata.h"
#include "platform/raw_port_bus.h"
#include "platform/real_clock.h"

namespace vorn {
namespace {

double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Busy for busy_us of real time after each command write at 1F7h.
struct TimedDevice : PortBus {
  explicit TimedDevice(Clock& c) : clock(c) {}
  Clock& clock;
  uint64_t busy_us = 0, busy_until = 0;
  uint8_t In8(uint16_t) override { return clock.NowUs() < busy_until ? 0xD0 : 0x50; }
  uint16_t In16(uint16_t) override { return 0; }
  void Out8(uint16_t port, uint8_t) override {
    if (port == 0x1F7) busy_until = clock.NowUs() + busy_us;
  }
  void Out16(uint16_t, uint16_t) override {}
};

struct Forwarder : PortBus {  // the base bus's wait over the same device
  explicit Forwarder(PortBus& p) : inner(p) {}
  PortBus& inner;
  uint8_t In8(uint16_t port) override { return inner.In8(port); }
  uint16_t In16(uint16_t port) override { return inner.In16(port); }
  void Out8(uint16_t port, uint8_t v) override { inner.Out8(port, v); }
  void Out16(uint16_t port, uint16_t v) override { inner.Out16(port, v); }
};

void BM_BusyWait(benchmark::State& state) {
  const auto busy_us = static_cast<uint64_t>(state.range(0));
  const bool spin = state.range(1) != 0;
  RealClock clock;
  auto owned = std::make_unique<TimedDevice>(clock);
  TimedDevice& device = *owned;
  device.busy_us = busy_us;
  auto raw = MakeRawPortBus(std::move(owned));
  Forwarder rest_only(*raw);
  PortBus& bus = spin ? *raw : static_cast<PortBus&>(rest_only);
  double late_us = 0, busy_cpu = 0, busy_wall = 0;
  int commands = 0;
  for (auto _ : state) {
    bus.Out8(0x1F7, ata::kReadVerifySectors);
    const double cpu0 = CpuSeconds();
    const uint64_t t0 = clock.NowUs();
    while (bus.In8(0x1F7) & ata::kStatusBsy) bus.WaitWhileBusy(0x1F7, clock, 500);
    const uint64_t t1 = clock.NowUs();
    busy_cpu += CpuSeconds() - cpu0;
    busy_wall += static_cast<double>(t1 - t0) * 1e-6;
    late_us += static_cast<double>(t1 - device.busy_until);
    ++commands;
  }
  state.counters["late_us"] = late_us / commands;
  state.counters["busy_cpu_share"] = busy_wall > 0 ? busy_cpu / busy_wall : 0;
}
BENCHMARK(BM_BusyWait)
    ->ArgNames({"busy_us", "spin"})
    ->Args({150, 0})
    ->Args({150, 1})
    ->Args({5000, 0})
    ->Args({5000, 1})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Iterations(40)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vorn

int main(int argc, char** argv) {
  return vorn::RunBenchmarks(argc, argv);
}
