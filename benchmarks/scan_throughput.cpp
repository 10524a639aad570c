// How fast the scan runs on a simulated drive: the rate achieved in real time as a share of
// the drive's media rate and of the model's own time for the pass, the engine's processor time per
// block, and the bytes per second the terminal renderer sends while the scan draws.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>

#include "bench_support.h"
#include "console/text_console.h"
#include "device/channels.h"
#include "platform/real_clock.h"
#include "platform/terminal.h"
#include "platform/virtual_machine.h"
#include "scan/classify.h"
#include "scan/scan_engine.h"
#include "sim/bench.h"
#include "sim/sim_bus.h"
#include "vorn.h"

namespace vorn {
namespace {

class NoKeys : public Keyboard {
 public:
  bool KeyWaiting() override { return false; }
  uint8_t ReadKey() override { return 27; }
};

// The bench as seen through a bus that cannot tell when BSY clears: every poll waits 500 us.
class PlainWaitBus : public PortBus {
 public:
  explicit PlainWaitBus(PortBus& inner) : inner_(inner) {}
  uint8_t In8(uint16_t port) override { return inner_.In8(port); }
  uint16_t In16(uint16_t port) override { return inner_.In16(port); }
  void Out8(uint16_t port, uint8_t value) override { inner_.Out8(port, value); }
  void Out16(uint16_t port, uint16_t value) override { inner_.Out16(port, value); }

 private:
  PortBus& inner_;
};

// In virtual time the bench takes every wait whole. This bus ends a wait exactly when the drive
// leaves BSY, so that a virtual pass takes the drive model's own time: the rate to reach.
class ModelTimeBus : public PlainWaitBus {
 public:
  ModelTimeBus(sim::SimBus& bus, VirtualClock& clock)
      : PlainWaitBus(bus), bus_(bus), clock_(clock) {}
  void WaitWhileBusy(uint16_t, Clock& clock, uint32_t us) override {
    const uint64_t now = clock_.NowUs();
    const uint64_t until = bus_.Drive(1)->BusyUntil(now);
    if (until > now && until - now < us)
      clock_.AdvanceToUs(until);
    else
      clock.WaitUs(us);
  }

 private:
  sim::SimBus& bus_;
  VirtualClock& clock_;
};

std::unique_ptr<sim::SimBus> DefaultBench(Clock& clock) {
  sim::BenchDescription desc;
  std::string error;
  if (!sim::LoadDefaultBench(desc, error)) std::abort();
  for (auto& d : desc.drives) d.media = BenchDir() / ("drive" + std::to_string(d.device) + ".img");
  auto bus = sim::BuildSimBus(desc, clock, error);
  if (!bus) std::abort();
  return bus;
}

// The drive's media rate in MB/s over [0, end]: it falls linearly from the outer zone's
// rate at LBA 0 to the inner zone's at the last LBA.
double MediaRateMBps(int32_t end) {
  sim::BenchDescription desc;
  std::string error;
  if (!sim::LoadDefaultBench(desc, error)) std::abort();
  const sim::DriveDescription& d = desc.drives.front();
  const double where = end / 2.0 / static_cast<double>(*d.capacity);
  return d.mb_outer - (d.mb_outer - d.mb_inner) * where;
}

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct PassResult {
  double seconds = 0;  // on the pass's own clock
  double cpu_seconds = 0;
  int32_t blocks = 0;
};

// One LBA pass over [start, end] of the 40 GB bench drive, timed on `clock`.
PassResult ScanPass(Clock& clock, int32_t start, int32_t end, Terminal* terminal = nullptr,
                    bool plain_waits = false) {
  auto sim_bus = DefaultBench(clock);
  PlainWaitBus plain(*sim_bus);
  auto* virtual_clock = dynamic_cast<VirtualClock*>(&clock);
  std::unique_ptr<ModelTimeBus> model;
  if (virtual_clock) model = std::make_unique<ModelTimeBus>(*sim_bus, *virtual_clock);
  PortBus* bus = plain_waits ? static_cast<PortBus*>(&plain) : sim_bus.get();
  if (model && !plain_waits) bus = model.get();
  NoKeys keys;
  SilentSpeaker speaker;
  TextConsole console;
  Machine m{*bus, clock, keys, speaker, console};
  Vorn v(m, BenchDir());
  console.SetWindow(1, 3, 59, 24);
  SelectDevice(v, 0, false);
  v.drive.cylinders = 16383;
  v.drive.heads = 16;
  v.drive.sectors = 63;
  v.drive.lba_capacity = 78165360;
  v.scan_settings = {
      .LbaMode = true, .StartLba = start, .EndLba = end, .TimeoutSeconds = 10, .LbaAllowed = true};
  v.scan.run.CurrentLba = start;
  ClearBlockCounters(v);
  SeekBeforePass(v);
  auto* real = dynamic_cast<RealClock*>(&clock);
  if (terminal && real) real->SetWaitHook([&] { terminal->Flush(console, false); });
  const uint64_t t0 = clock.NowUs();
  const double cpu0 = ProcessCpuSeconds();
  RunLbaPass(v);
  PassResult r;
  r.seconds = static_cast<double>(clock.NowUs() - t0) * 1e-6;
  r.cpu_seconds = ProcessCpuSeconds() - cpu0;
  if (real) real->SetWaitHook(nullptr);
  for (int32_t c : v.scan.results.BlockCounters) r.blocks += c;
  return r;
}

constexpr int32_t kRealBlocks = 1500;  // about 2.5 s of the outer zone at 85 MB/s

void BM_RealTimeRateVersusModel(benchmark::State& state) {
  const int32_t end = kRealBlocks * 255 - 1;
  const double bytes = (end + 1.0) * 512;
  for (auto _ : state) {
    VirtualClock virtual_clock;
    const PassResult model = ScanPass(virtual_clock, 0, end);
    RealClock real_clock;
    const PassResult real = ScanPass(real_clock, 0, end);
    const double real_rate = bytes / real.seconds / 1e6;
    state.counters["media_MBps"] = MediaRateMBps(end);
    state.counters["model_MBps"] = bytes / model.seconds / 1e6;
    state.counters["real_MBps"] = real_rate;
    state.counters["ratio_to_media"] = real_rate / MediaRateMBps(end);
    state.counters["ratio_to_model"] = model.seconds / real.seconds;
    state.counters["blocks"] = real.blocks;
  }
}
BENCHMARK(BM_RealTimeRateVersusModel)->Iterations(1)->Unit(benchmark::kMillisecond);

// For comparison: the same pass when each poll waits its whole 500 us.
void BM_RealTimeRateWithPlainPolling(benchmark::State& state) {
  const int32_t end = kRealBlocks * 255 - 1;
  for (auto _ : state) {
    RealClock real_clock;
    const PassResult real = ScanPass(real_clock, 0, end, nullptr, true);
    state.counters["ratio_to_media"] = (end + 1.0) * 512 / real.seconds / 1e6 / MediaRateMBps(end);
  }
}
BENCHMARK(BM_RealTimeRateWithPlainPolling)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_EngineCpuPerBlockInVirtualTime(benchmark::State& state) {
  const int32_t end = 20'000 * 255 - 1;
  for (auto _ : state) {
    VirtualClock clock;
    const PassResult r = ScanPass(clock, 0, end);
    state.counters["cpu_us_per_block"] = r.cpu_seconds / r.blocks * 1e6;
    state.counters["blocks"] = r.blocks;
  }
}
BENCHMARK(BM_EngineCpuPerBlockInVirtualTime)->Iterations(3)->Unit(benchmark::kMillisecond);

// The terminal renderer drawing the scan into a file: bytes sent per second of scanning.
void BM_TerminalBytesPerSecond(benchmark::State& state) {
  setenv("LINES", "25", 1);
  setenv("COLUMNS", "80", 1);
  const int32_t end = kRealBlocks * 255 - 1;
  for (auto _ : state) {
    FILE* out = std::tmpfile();
    FILE* in = std::fopen("/dev/null", "r");
    if (!out || !in) std::abort();
    double seconds = 0;
    {
      Terminal terminal(out, in, "xterm-256color", false);
      RealClock clock;
      seconds = ScanPass(clock, 0, end, &terminal).seconds;
      terminal.Close();
    }
    std::fflush(out);
    state.counters["terminal_bytes_per_s"] = static_cast<double>(std::ftell(out)) / seconds;
    std::fclose(out);
    std::fclose(in);
  }
}
BENCHMARK(BM_TerminalBytesPerSecond)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn

int main(int argc, char** argv) {
  return vorn::RunBenchmarks(argc, argv);
}
