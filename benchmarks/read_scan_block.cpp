// SPDX-License-Identifier: GPL-2.0-or-later
// The read scan's own processor cost per block over the SG_IO shim, on a disk that answers at
// once: a 255-sector READ SECTORS pass-through whose data the block takes from the data
// register sector by sector, against a READ VERIFY block on the same disk. What is left of a
// guest's read block beyond this is the pass-through's own time (tests/qemu/read_bench.sh).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "bench_support.h"
#include "console/text_console.h"
#include "device/channels.h"
#include "instant_disk.h"
#include "platform/real_clock.h"
#include "platform/sgio_bus.h"
#include "scan/classify.h"
#include "scan/scan_pass.h"
#include "vorn.h"

namespace vorn {
namespace {

double MicrosecondsPerBlock(bool read, int32_t blocks) {
  std::vector<SgioDisk> disks;
  disks.push_back({1, std::make_unique<InstantDisk>()});
  SgioBus bus(std::move(disks));
  RealClock clock;
  NoKeys keys;
  SilentSpeaker speaker;
  TextConsole console;
  Machine m{bus, clock, keys, speaker, console};
  Vorn v(m, BenchDir());
  console.SetWindow(1, 3, 59, 24);
  SelectDevice(v, 0, false);
  v.drive.cylinders = 16383;
  v.drive.heads = 16;
  v.drive.sectors = 63;
  v.drive.lba_capacity = 0x0FFFFFFF;
  v.scan_settings = {.lba_mode = true,
                     .start_lba = 0,
                     .end_lba = int64_t{blocks} * 255 - 1,
                     .timeout_seconds = 10,
                     .lba_allowed = true,
                     .read_mode = read};
  ClearBlockCounters(v);
  const auto t0 = std::chrono::steady_clock::now();
  RunLbaPass(v);
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() /
         blocks;
}

void ReadBlockAgainstVerifyBlock(benchmark::State& state) {
  constexpr int32_t kBlocks = 4096;
  for (auto _ : state) {
    const double read = MicrosecondsPerBlock(true, kBlocks);
    const double verify = MicrosecondsPerBlock(false, kBlocks);
    state.counters["read_us_per_block"] = read;
    state.counters["verify_us_per_block"] = verify;
    state.counters["read_to_verify"] = read / verify;
  }
}
BENCHMARK(ReadBlockAgainstVerifyBlock)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn

int main(int argc, char** argv) {
  return vorn::RunBenchmarks(argc, argv);
}
