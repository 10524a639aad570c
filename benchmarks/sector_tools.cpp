// SPDX-License-Identifier: GPL-2.0-or-later
// The sector tools on the simulated bench against `dd bs=512` over the same image file, in one
// run: TOF (drive to file) and FF (file to drive) throughput as a ratio to dd's, and ERASE
// against AERASE. The drive runs in virtual time, so the wall time is the tools' own work
// (dialogue, registers, one string transfer per sector, the file) plus the drive model's;
// the virtual time is what the modelled drive would take.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>

#include "bench_support.h"
#include "console/text_console.h"
#include "platform/virtual_machine.h"
#include "shell/shell.h"
#include "sim/bench.h"
#include "sim/sim_bus.h"
#include "tools/disk_image.h"
#include "tools/erase.h"
#include "vorn.h"

namespace vorn {
namespace {

constexpr uint32_t kSectors = 40'000;  // 20 MB
constexpr double kBytes = kSectors * 512.0;
// Identification is over well before the answers are due.
constexpr uint64_t kAnswersAfterUs = 5'000'000;

std::filesystem::path Media() {
  return BenchDir() / "drive1.img";
}

double WallSeconds(auto&& run) {
  const auto t0 = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// In virtual time the bench takes every wait whole; this bus ends a wait when the drive
// leaves BSY, so that the virtual time of a run is the drive model's own.
class ModelTimeBus : public PortBus {
 public:
  ModelTimeBus(sim::SimBus& bus, VirtualClock& clock) : bus_(bus), clock_(clock) {}
  uint8_t In8(uint16_t port) override { return bus_.In8(port); }
  uint16_t In16(uint16_t port) override { return bus_.In16(port); }
  void Out8(uint16_t port, uint8_t value) override { bus_.Out8(port, value); }
  void Out16(uint16_t port, uint16_t value) override { bus_.Out16(port, value); }
  void InWords(uint16_t port, std::span<uint16_t> words) override { bus_.InWords(port, words); }
  void OutWords(uint16_t port, std::span<const uint16_t> words) override {
    bus_.OutWords(port, words);
  }
  void WaitWhileBusy(uint16_t, Clock&, uint32_t us) override {
    const uint64_t now = clock_.NowUs();
    const uint64_t until = bus_.Drive(1)->BusyUntil(now);
    clock_.AdvanceToUs(until > now && until - now < us ? until : now + us);
  }

 private:
  sim::SimBus& bus_;
  VirtualClock& clock_;
};

struct ToolRun {
  double wall_s = 0;
  double virtual_s = 0;
};

// One tool on a fresh bench drive of 100000 sectors, its answers typed after identification.
ToolRun RunTool(void (*tool)(Vorn&), const std::string& answers) {
  const std::string toml =
      "[[drive]]\ndevice = 1\ncapacity = 100000\nfeatures = []\nmedia = \"drive1.img\"\n";
  sim::BenchDescription desc;
  std::string error;
  if (!sim::ParseBench(toml, "bench", BenchDir(), desc, error)) std::abort();
  VirtualClock clock;
  auto sim_bus = sim::BuildSimBus(desc, clock, error);
  if (!sim_bus) std::abort();
  ModelTimeBus bus(*sim_bus, clock);
  ScriptedKeyboard keys(clock);
  SilentSpeaker speaker;
  TextConsole console;
  Machine m{bus, clock, keys, speaker, console};
  Vorn v(m, BenchDir());
  std::ofstream(BenchDir() / "vorn.cfg") << "#DEVICE=1\r\n";
  StartShell(v);
  keys.PushText(answers, clock.NowUs() + kAnswersAfterUs);
  ToolRun r;
  const uint64_t t0 = clock.NowUs() + kAnswersAfterUs;
  r.wall_s = WallSeconds([&] { tool(v); });
  r.virtual_s = static_cast<double>(clock.NowUs() - t0) * 1e-6;
  if (!keys.Empty()) std::abort();
  return r;
}

double Dd(const std::string& args) {
  const std::string command =
      "dd bs=512 count=" + std::to_string(kSectors) + " status=none " + args;
  return WallSeconds([&] {
    if (std::system(command.c_str()) != 0) std::abort();
  });
}

// The image the tools read: every sector different, so nothing is sparse.
void FillMedia() {
  std::ofstream out(Media(), std::ios::binary | std::ios::trunc);
  std::string sector(512, ' ');
  for (uint32_t s = 0; s < kSectors; ++s) {
    const std::string name = "sector " + std::to_string(s);
    sector.replace(0, name.size(), name);
    out << sector;
  }
}

// The tool's rate, dd's over the same bytes, their ratio, and the drive model's own rate.
void ReportAgainstDd(benchmark::State& state, const std::string& tool, const ToolRun& run,
                     double dd_s) {
  state.counters[tool + "_MBps"] = kBytes / run.wall_s / 1e6;
  state.counters["dd_MBps"] = kBytes / dd_s / 1e6;
  state.counters[tool + "_to_dd"] = dd_s / run.wall_s;
  state.counters["model_MBps"] = kBytes / run.virtual_s / 1e6;
}

std::string Answers(const std::string& file) {
  return "y" + file + "\r0\r" + std::to_string(kSectors - 1) + "\r\r";
}

void BM_TofAgainstDd(benchmark::State& state) {
  FillMedia();
  for (auto _ : state) {
    Dd("if=" + Media().string() + " of=/dev/null");  // the image in the page cache for both
    const ToolRun tof = RunTool(TOF, Answers((BenchDir() / "tof.bin").string()));
    const double dd = Dd("if=" + Media().string() + " of=" + (BenchDir() / "dd.bin").string());
    ReportAgainstDd(state, "tof", tof, dd);
  }
}
BENCHMARK(BM_TofAgainstDd)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FfAgainstDd(benchmark::State& state) {
  FillMedia();
  const std::string source = (BenchDir() / "source.bin").string();
  std::filesystem::copy_file(Media(), source, std::filesystem::copy_options::overwrite_existing);
  for (auto _ : state) {
    Dd("if=" + source + " of=/dev/null");
    const ToolRun ff = RunTool(FF, Answers(source));
    const double dd = Dd("if=" + source + " of=" + Media().string() + " conv=notrunc");
    ReportAgainstDd(state, "ff", ff, dd);
  }
}
BENCHMARK(BM_FfAgainstDd)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_EraseAgainstAerase(benchmark::State& state) {
  FillMedia();
  const std::string range = "y0\r" + std::to_string(kSectors - 1) + "\r\r";
  for (auto _ : state) {
    const ToolRun fast = RunTool(ERASE, range);
    const ToolRun slow = RunTool(AERASE, range);
    state.counters["erase_MBps"] = kBytes / fast.wall_s / 1e6;
    state.counters["aerase_MBps"] = kBytes / slow.wall_s / 1e6;
    state.counters["erase_to_aerase"] = slow.wall_s / fast.wall_s;
    state.counters["erase_model_MBps"] = kBytes / fast.virtual_s / 1e6;
    state.counters["aerase_model_MBps"] = kBytes / slow.virtual_s / 1e6;
    state.counters["model_erase_to_aerase"] = slow.virtual_s / fast.virtual_s;
  }
}
BENCHMARK(BM_EraseAgainstAerase)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn

int main(int argc, char** argv) {
  return vorn::RunBenchmarks(argc, argv);
}
