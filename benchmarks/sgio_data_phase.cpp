// SPDX-License-Identifier: GPL-2.0-or-later
// The SG_IO register shim's data phase: ERASE's block, a 255-sector WRITE SECTORS whose words
// go in one string transfer a sector, through the shim to a disk that answers at once, against
// copying the same bytes into a buffer. The ratio copy / shim is what the shim's data phase
// leaves of a bare copy; the status reads and the command are part of the shim's figure.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/sgio_bus.h"
#include "platform/virtual_machine.h"

namespace {

constexpr int kSectors = 255;
constexpr size_t kWords = 256;

class InstantDisk : public vorn::SgioTransport {
 public:
  void Start(const vorn::SgioRequest& r) override {
    benchmark::DoNotOptimize(r.data.data());
    running_ = true;
  }
  std::optional<vorn::SgioReply> Poll(uint32_t) override {
    if (!running_) return std::nullopt;
    running_ = false;
    return vorn::SgioReply{};
  }

 private:
  bool running_ = false;
};

double ShimNsPerSector(int blocks) {
  std::vector<vorn::SgioDisk> disks;
  disks.push_back({1, std::make_unique<InstantDisk>()});
  vorn::SgioBus bus(std::move(disks));
  vorn::VirtualClock clock;
  const std::array<uint16_t, kWords> zeroes{};
  const auto t0 = std::chrono::steady_clock::now();
  for (int b = 0; b < blocks; ++b) {
    bus.Out8(0x1F2, kSectors);
    bus.Out8(0x1F6, 0xE0);
    bus.Out8(0x1F7, 0x30);
    for (int s = 0; s < kSectors; ++s) {
      while (!(bus.In8(0x1F7) & 0x08)) {
      }
      bus.OutWords(0x1F0, zeroes);
      while (bus.In8(0x1F7) & 0x80) bus.WaitWhileBusy(0x1F7, clock, 10'000);
    }
  }
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() /
         (double(blocks) * kSectors);
}

double CopyNsPerSector(int blocks) {
  std::vector<uint8_t> buffer(kSectors * kWords * 2);
  const std::array<uint16_t, kWords> zeroes{};
  const auto t0 = std::chrono::steady_clock::now();
  for (int b = 0; b < blocks; ++b) {
    for (int s = 0; s < kSectors; ++s)
      std::memcpy(buffer.data() + size_t(s) * kWords * 2, zeroes.data(), kWords * 2);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() /
         (double(blocks) * kSectors);
}

void ShimDataPhaseAgainstCopy(benchmark::State& state) {
  constexpr int kBlocks = 4'000;  // 1,020,000 sectors
  for (auto _ : state) {
    const double copy = CopyNsPerSector(kBlocks);
    const double shim = ShimNsPerSector(kBlocks);
    state.counters["copy_ns_per_sector"] = copy;
    state.counters["shim_ns_per_sector"] = shim;
    state.counters["copy_to_shim"] = copy / shim;
  }
}
BENCHMARK(ShimDataPhaseAgainstCopy)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
