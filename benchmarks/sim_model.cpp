// SPDX-License-Identifier: GPL-2.0-or-later
// The cost of the simulated drive model on one core: per data-port word, per status read,
// and sectors per second of READ VERIFY and of PIO READ SECTORS, each against the fastest
// media rate of the built-in bench (85 MB/s = 166016 sectors/s). The model must never be
// what limits a scan or an image copy: at least ten times that rate.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <filesystem>

#include "platform/virtual_machine.h"
#include "sim/bench.h"

namespace {

using namespace vorn;

constexpr double kFastestMediaSectorsPerS = 85e6 / 512;

struct Bench {
  VirtualClock clock;
  std::filesystem::path dir;
  std::unique_ptr<sim::SimBus> bus;
  PortBus* port = nullptr;  // the system reaches the bus through the interface

  Bench() {
    dir = std::filesystem::temp_directory_path() / ("vorn-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    sim::BenchDescription desc;
    std::string error;
    sim::LoadDefaultBench(desc, error);
    for (auto& d : desc.drives) d.media = dir / d.media.filename();
    bus = sim::BuildSimBus(desc, clock, error);
    port = bus.get();
    benchmark::DoNotOptimize(port);
    // A real sparse image, so that reads go through the file.
    Out(6, 0xE0);
    Out(2, 1);
    Out(3, 0);
    Out(4, 0);
    Out(5, 0);
    Out(7, 0x30);
    WaitNotBusy(10);
    for (int i = 0; i < 256; ++i) bus->Out16(0x1F0, 0x1234);
    WaitNotBusy(10);
  }
  ~Bench() { std::filesystem::remove_all(dir); }
  void Out(int reg, uint8_t v) {
    clock.ChargePortAccess();
    bus->Out8(static_cast<uint16_t>(0x1F0 + reg), v);
  }
  uint8_t Status() {
    clock.ChargePortAccess();
    return port->In8(0x1F7);
  }
  uint8_t WaitNotBusy(uint32_t step_us) {
    uint8_t s;
    while ((s = Status()) & 0x80) clock.WaitUs(step_us);
    return s;
  }
  void Issue(uint8_t command, uint32_t lba, uint8_t count) {
    Out(2, count);
    Out(3, static_cast<uint8_t>(lba));
    Out(4, static_cast<uint8_t>(lba >> 8));
    Out(5, static_cast<uint8_t>(lba >> 16));
    Out(6, static_cast<uint8_t>(0x40 | (lba >> 24)));
    Out(7, command);
  }
};

void Report(benchmark::State& state, double sectors) {
  state.counters["sectors_per_s"] = benchmark::Counter(sectors, benchmark::Counter::kIsRate);
  state.counters["x_fastest_media"] =
      benchmark::Counter(sectors / kFastestMediaSectorsPerS, benchmark::Counter::kIsRate);
}

void BM_StatusRead(benchmark::State& state) {
  Bench b;
  for (auto _ : state) benchmark::DoNotOptimize(b.Status());
}
BENCHMARK(BM_StatusRead);

void BM_DataPortWord(benchmark::State& state) {
  Bench b;
  uint32_t lba = 0;
  int words_left = 0;
  for (auto _ : state) {
    if (words_left == 0) {
      if (!(b.WaitNotBusy(10) & 0x08)) {
        b.Issue(0x20, lba, 0);  // 256 sectors
        lba = (lba + 256) % 1'000'000;
        b.WaitNotBusy(10);
      }
      words_left = 256;
    }
    benchmark::DoNotOptimize(b.port->In16(0x1F0));
    --words_left;
  }
}
BENCHMARK(BM_DataPortWord);

// The drive model alone, without the bus interface's virtual call.
void BM_DriveDataWord(benchmark::State& state) {
  Bench b;
  sim::SimDrive& d = *b.bus->Drive(1);
  uint32_t lba = 0;
  int words_left = 0;
  for (auto _ : state) {
    if (words_left == 0) {
      if (!(b.WaitNotBusy(10) & 0x08)) {
        b.Issue(0x20, lba, 0);
        lba = (lba + 256) % 1'000'000;
        b.WaitNotBusy(10);
      }
      words_left = 256;
    }
    benchmark::DoNotOptimize(d.ReadData());
    --words_left;
  }
}
BENCHMARK(BM_DriveDataWord);

// The scan's way: 255 sectors a command, status polled every 500 us.
void BM_ReadVerifySectors(benchmark::State& state) {
  Bench b;
  uint32_t lba = 0;
  double sectors = 0;
  for (auto _ : state) {
    b.Issue(0x41, lba, 255);
    b.WaitNotBusy(500);
    lba = (lba + 255) % 70'000'000;
    sectors += 255;
  }
  Report(state, sectors);
}
BENCHMARK(BM_ReadVerifySectors);

// An image copy's way: 256 sectors a command, every word read through the data port.
void BM_PioReadSectors(benchmark::State& state) {
  Bench b;
  uint32_t lba = 0;
  double sectors = 0;
  for (auto _ : state) {
    b.Issue(0x20, lba, 0);
    for (int s = 0; s < 256; ++s) {
      b.WaitNotBusy(10);
      for (int w = 0; w < 256; ++w) {
        b.clock.ChargePortAccess();
        benchmark::DoNotOptimize(b.port->In16(0x1F0));
      }
    }
    lba = (lba + 256) % 70'000'000;
    sectors += 256;
  }
  Report(state, sectors);
}
BENCHMARK(BM_PioReadSectors);

}  // namespace

BENCHMARK_MAIN();
