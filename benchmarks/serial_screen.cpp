// SPDX-License-Identifier: GPL-2.0-or-later
// The scan's screen on a slow line: SCAN's pass over the default bench's first 3000 blocks in
// real time, its screen rendered into a scratch file as on a 115200-baud serial console (the
// running command's updates budgeted) and as on a fast terminal (every update sent). Reports
// the bytes a second each sent, their share of the line's 11,520, the flushes, and the pass's
// time with the budget over the time without (at 1, the budget costs nothing).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench_support.h"
#include "console/text_console.h"
#include "default_bench.h"
#include "device/channels.h"
#include "drive/init_standby.h"
#include "platform/real_clock.h"
#include "platform/terminal.h"
#include "platform/terminal_keyboard.h"
#include "scan/classify.h"
#include "scan/scan_pass.h"
#include "sim/bench.h"
#include "sim/sim_bus.h"
#include "vorn.h"

namespace vorn {
namespace {

constexpr int64_t kBlocks = 3000, kEnd = kBlocks * 255 - 1;
constexpr uint32_t kLineBytesPerSecond = 11'520;

struct ScreenRun {
  double seconds = 0;
  double bytes = 0;
  double flushes = 0;
};

// I, then the pass; the screen into a scratch file whose size is what the line was sent.
ScreenRun Scan(uint32_t line_bytes_per_s) {
  setenv("LINES", "25", 1);
  setenv("COLUMNS", "80", 1);
  FILE* out = std::tmpfile();
  FILE* in = std::fopen("/dev/null", "r");
  int key_pipe[2];
  if (!out || !in || pipe(key_pipe) != 0) std::abort();
  ScreenRun run;
  {
    TextConsole console;
    Terminal terminal(out, in, "screen", false);
    terminal.SetLineBytesPerSecond(line_bytes_per_s);
    TerminalKeyboard keys(key_pipe[0], terminal, console);
    SilentSpeaker speaker;
    RealClock clock;
    auto bus = DefaultBench(clock);
    Machine m{*bus, clock, keys, speaker, console};
    Vorn v(m, BenchDir());
    clock.SetWaitHook([&] { terminal.Flush(console, false); });
    v.dev.number = 1;
    SelectDevice(v, 0, false);
    I(v);
    terminal.Flush(console, true);
    std::fflush(out);
    const long before = std::ftell(out);
    const uint64_t flushes = terminal.flushes();
    v.scan_settings = {.lba_mode = true, .start_lba = 0, .end_lba = kEnd, .lba_allowed = true};
    v.scan.run.current_lba = 0;
    ClearBlockCounters(v);
    SeekBeforePass(v);
    const uint64_t start = clock.NowUs();
    RunLbaPass(v);
    run.seconds = static_cast<double>(clock.NowUs() - start) * 1e-6;
    std::fflush(out);
    std::fseek(out, 0, SEEK_END);
    run.bytes = static_cast<double>(std::ftell(out) - before);
    run.flushes = static_cast<double>(terminal.flushes() - flushes);
    clock.SetWaitHook(nullptr);
    terminal.Close();
  }
  std::fclose(out);
  std::fclose(in);
  close(key_pipe[0]);
  close(key_pipe[1]);
  return run;
}

void BM_ScanScreenOnASlowLine(benchmark::State& state) {
  for (auto _ : state) {
    const ScreenRun paced = Scan(kLineBytesPerSecond);
    const ScreenRun unpaced = Scan(0);
    state.counters["paced_Bps"] = paced.bytes / paced.seconds;
    state.counters["unpaced_Bps"] = unpaced.bytes / unpaced.seconds;
    state.counters["paced_line_share"] = paced.bytes / paced.seconds / kLineBytesPerSecond;
    state.counters["unpaced_line_share"] = unpaced.bytes / unpaced.seconds / kLineBytesPerSecond;
    state.counters["paced_flushes_per_s"] = paced.flushes / paced.seconds;
    state.counters["unpaced_flushes_per_s"] = unpaced.flushes / unpaced.seconds;
    state.counters["paced_time_ratio"] = paced.seconds / unpaced.seconds;
  }
}
BENCHMARK(BM_ScanScreenOnASlowLine)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn

int main(int argc, char** argv) {
  return vorn::RunBenchmarks(argc, argv);
}
