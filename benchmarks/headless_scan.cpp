// SPDX-License-Identifier: GPL-2.0-or-later
// The headless scan against the console's over the same range, in real time on the default
// bench's 40 GB drive: each identifies and initialises the drive and verifies the first 1500
// blocks; the console's draws its screen into a terminal (a scratch file) as SCAN does, the
// headless one writes the same report. Three alternating rounds; the medians and their ratio
// (headless_speedup above 1: the headless run is the faster).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include "bench_support.h"
#include "console/text_console.h"
#include "default_bench.h"
#include "device/channels.h"
#include "device/waits.h"
#include "drive/init_standby.h"
#include "headless/headless_run.h"
#include "platform/real_clock.h"
#include "platform/terminal.h"
#include "platform/terminal_keyboard.h"
#include "scan/classify.h"
#include "scan/scan_pass.h"
#include "scan/scan_report.h"
#include "scan/scan_settings.h"
#include "sim/bench.h"
#include "sim/sim_bus.h"
#include "vorn.h"

namespace vorn {
namespace {

constexpr int64_t kBlocks = 1500, kEnd = kBlocks * 255 - 1;

double Seconds(RealClock& clock, uint64_t since) {
  return static_cast<double>(clock.NowUs() - since) * 1e-6;
}

// The console's way: I, then SCAN's ready wait, seek, pass and report (into the bench folder's
// vorn-reports), the screen rendered to a terminal as it goes and the keyboard polled once a
// block.
double ConsoleRun() {
  setenv("LINES", "25", 1);
  setenv("COLUMNS", "80", 1);
  FILE* out = std::tmpfile();
  FILE* in = std::fopen("/dev/null", "r");
  int key_pipe[2];
  if (!out || !in || pipe(key_pipe) != 0) std::abort();
  double seconds = 0;
  {
    TextConsole console;
    Terminal terminal(out, in, "xterm-256color", false);
    TerminalKeyboard keys(key_pipe[0], terminal, console);
    SilentSpeaker speaker;
    RealClock clock;
    auto bus = DefaultBench(clock);
    Machine m{*bus, clock, keys, speaker, console};
    Vorn v(m, BenchDir());
    clock.SetWaitHook([&] { terminal.Flush(console, false); });
    const uint64_t start = clock.NowUs();
    v.dev.number = 1;
    SelectDevice(v, 0, false);
    I(v);
    v.scan_settings = {.lba_mode = true, .start_lba = 0, .end_lba = kEnd, .lba_allowed = true};
    v.scan.run.current_lba = 0;
    ClearBlockCounters(v);
    BeginScanReport(v);
    WaitReady(v, ScanWaitLimit(v));
    NoteScanPass(v);
    SeekBeforePass(v);
    RunLbaPass(v);
    EndScanReport(v, ScanEnding::Finished, "");
    terminal.Flush(console, true);
    seconds = Seconds(clock, start);
    clock.SetWaitHook(nullptr);
    terminal.Close();
  }
  std::fclose(out);
  std::fclose(in);
  close(key_pipe[0]);
  close(key_pipe[1]);
  return seconds;
}

// The same drive and range by --scan, its summary and complaints into a scratch file.
double HeadlessRun() {
  static volatile std::sig_atomic_t no_stop = 0;
  FILE* out = std::tmpfile();
  if (!out) std::abort();
  RealClock clock;
  auto bus = DefaultBench(clock);
  HeadlessRequest request;
  request.mode = HeadlessMode::Scan;
  request.start_lba = 0;
  request.end_lba = kEnd;
  request.report_dir = (BenchDir() / "reports").string();
  const uint64_t start = clock.NowUs();
  RunHeadless({.bus = *bus,
               .clock = clock,
               .bus_info = {},
               .reserved = {},
               .dir = BenchDir(),
               .stop = no_stop,
               .out = out,
               .err = out},
              request);
  const double seconds = Seconds(clock, start);
  std::fclose(out);
  return seconds;
}

double Median(std::array<double, 3> v) {
  std::sort(v.begin(), v.end());
  return v[1];
}

void BM_HeadlessAgainstConsoleScan(benchmark::State& state) {
  const double bytes = (kEnd + 1.0) * 512;
  for (auto _ : state) {
    std::array<double, 3> console{}, headless{};
    for (size_t round = 0; round < 3; ++round) {  // alternating, so that drift hits both
      if (round % 2 == 0) {
        console[round] = ConsoleRun();
        headless[round] = HeadlessRun();
      } else {
        headless[round] = HeadlessRun();
        console[round] = ConsoleRun();
      }
    }
    const double c = Median(console), h = Median(headless);
    state.counters["console_s"] = c;
    state.counters["headless_s"] = h;
    state.counters["console_MBps"] = bytes / c / 1e6;
    state.counters["headless_MBps"] = bytes / h / 1e6;
    state.counters["headless_speedup"] = c / h;
  }
}
BENCHMARK(BM_HeadlessAgainstConsoleScan)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn

int main(int argc, char** argv) {
  return vorn::RunBenchmarks(argc, argv);
}
