// SPDX-License-Identifier: GPL-2.0-or-later
// How fast the scan runs. On the 40 GB bench drive in real time: the rate achieved as a share
// of the drive's media rate and of the model's own time for the pass, on the simulated bus
// (which knows when BSY ends), behind a bus that does not know (status reads between the poll
// points, as on raw ports), and behind one that only waits the clock (each poll its whole
// 500 us). Then the engine's processor time per block in virtual time; the scan loop's own
// cost per block with the real clock, terminal and keyboard on a drive that is never busy; and
// the bytes per second the terminal renderer sends while the scan draws. Last, the same on a
// drive beyond 28 bits, whose blocks past LBA 0FFFFFFFh go as READ VERIFY SECTORS EXT.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>

#include "bench_support.h"
#include "console/text_console.h"
#include "default_bench.h"
#include "device/channels.h"
#include "platform/real_clock.h"
#include "platform/sgio_bus.h"
#include "platform/terminal.h"
#include "platform/terminal_keyboard.h"
#include "platform/virtual_machine.h"
#include "scan/classify.h"
#include "scan/scan_pass.h"
#include "sim/bench.h"
#include "sim/sim_bus.h"
#include "vorn.h"

namespace vorn {
namespace {

// The bench as seen through a bus that cannot tell when BSY clears: its busy waits are the
// base bus's, which read the status register between the poll points, as on raw ports.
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

// For comparison: every busy wait lasts its whole time on the clock.
class ClockWaitBus : public PlainWaitBus {
 public:
  using PlainWaitBus::PlainWaitBus;
  void WaitWhileBusy(uint16_t, Clock& clock, uint32_t us) override { clock.WaitUs(us); }
};

// A drive that verifies every block at once: what is left is the scan loop's own cost.
class InstantBus : public PortBus {
 public:
  uint8_t In8(uint16_t port) override { return port == 0x1F7 || port == 0x3F6 ? 0x50 : 0x00; }
  uint16_t In16(uint16_t) override { return 0; }
  void Out8(uint16_t, uint8_t) override {}
  void Out16(uint16_t, uint16_t) override {}
};

// The same drive behind the SG_IO register shim and the sg node's transport, with a kernel that
// answers every SG_IO at once as a successful verify: the shim's and the transport's own cost.
class InstantNode : public SgNode {
 public:
  bool Configure() override { return true; }
  int SgIo(sg_io_hdr_t& h) override {
    static constexpr uint8_t kSense[] = {0x72, 0x01, 0x00, 0x1D, 0, 0, 0, 14, 0x09, 0x0C, 0,
                                         0,    0,    0,    0,    0, 0, 0, 0,  0,    0x40, 0x50};
    std::memcpy(h.sbp, kSense, std::min<size_t>(sizeof kSense, h.mx_sb_len));
    h.sb_len_wr = sizeof kSense;
    h.status = 0x02;
    h.driver_status = 0x08;
    return 0;
  }
  int Send(const sg_io_hdr_t&) override { return ENOSYS; }
  int Take(sg_io_hdr_t&) override { return EAGAIN; }
  bool Await(uint32_t) override { return false; }
  uint64_t NowUs() override { return clock_.NowUs(); }

 private:
  RealClock clock_;
};

std::unique_ptr<SgioBus> InstantShim() {
  std::vector<SgioDisk> disks;
  disks.push_back({1, std::make_unique<SgNodeTransport>(std::make_unique<InstantNode>())});
  return std::make_unique<SgioBus>(std::move(disks));
}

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

constexpr int64_t kWideSectors = 300'000'000;
constexpr int64_t kFirstExtLba = 0x0FFFFFFF;  // every block from here on is EXT

// The 40 GB bench drive's spindle and zones on 300,000,000 sectors: a drive with 48-bit
// commands, alone on the bench.
std::unique_ptr<sim::SimBus> WideBench(Clock& clock) {
  const std::string toml = "[[drive]]\ndevice = 1\nheads = 16\nsectors = 63\ncapacity = " +
                           std::to_string(kWideSectors) +
                           "\nrpm = 7200\nmb_per_s = [85, 45]\nfeatures = []\nmedia = \"" +
                           (BenchDir() / "wide.img").string() + "\"\n";
  sim::BenchDescription desc;
  std::string error;
  if (!sim::ParseBench(toml, "wide bench", BenchDir(), desc, error)) std::abort();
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

// A terminal drawn into a scratch file, and its keyboard reading a pipe nobody writes to.
struct ScratchTerminal {
  ScratchTerminal() {
    setenv("LINES", "25", 1);
    setenv("COLUMNS", "80", 1);
    out = std::tmpfile();
    in = std::fopen("/dev/null", "r");
    if (!out || !in || pipe(key_pipe) != 0) std::abort();
    terminal = std::make_unique<Terminal>(out, in, "xterm-256color", false);
    keys = std::make_unique<TerminalKeyboard>(key_pipe[0], *terminal, console);
  }
  ~ScratchTerminal() {
    keys.reset();
    terminal->Close();
    terminal.reset();
    std::fclose(out);
    std::fclose(in);
    close(key_pipe[0]);
    close(key_pipe[1]);
  }
  long BytesSent() {
    std::fflush(out);
    return std::ftell(out);
  }
  FILE* out = nullptr;
  FILE* in = nullptr;
  int key_pipe[2] = {-1, -1};
  TextConsole console;
  std::unique_ptr<Terminal> terminal;
  std::unique_ptr<TerminalKeyboard> keys;
};

enum class Waits : uint8_t { Knowing, StatusReads, ClockOnly };

// The system's view of the bench drive: through the bus that knows when BSY ends (in virtual
// time, one that ends the wait exactly then), or through one of the two that do not.
struct BenchBus {
  BenchBus(Clock& clock, Waits waits, bool wide = false)
      : sim(wide ? WideBench(clock) : DefaultBench(clock)), plain(*sim), clock_only(*sim) {
    bus = sim.get();
    if (waits == Waits::StatusReads) bus = &plain;
    if (waits == Waits::ClockOnly) bus = &clock_only;
    if (auto* v = dynamic_cast<VirtualClock*>(&clock); v && waits == Waits::Knowing) {
      model = std::make_unique<ModelTimeBus>(*sim, *v);
      bus = model.get();
    }
  }
  std::unique_ptr<sim::SimBus> sim;
  PlainWaitBus plain;
  ClockWaitBus clock_only;
  std::unique_ptr<ModelTimeBus> model;
  PortBus* bus = nullptr;
};

// One LBA pass over [start, end] on `bus`, timed on `clock`; with `t` the screen is rendered
// to its terminal and the keys are polled on its keyboard, as in a real run. The drive is the
// 40 GB bench drive, or one of `capacity` sectors (beyond 28 bits: with 48-bit commands).
PassResult ScanPass(PortBus& bus, Clock& clock, int64_t start, int64_t end,
                    ScratchTerminal* t = nullptr, int64_t capacity = 78165360) {
  NoKeys no_keys;
  SilentSpeaker speaker;
  TextConsole own_console;
  TextConsole& console = t ? t->console : own_console;
  Terminal* terminal = t ? t->terminal.get() : nullptr;
  Machine m{bus, clock, t ? static_cast<Keyboard&>(*t->keys) : no_keys, speaker, console};
  Vorn v(m, BenchDir());
  console.SetWindow(1, 3, 59, 24);
  SelectDevice(v, 0, false);
  v.drive.cylinders = 16383;
  v.drive.heads = 16;
  v.drive.sectors = 63;
  v.drive.lba_capacity = static_cast<int32_t>(std::min<int64_t>(capacity, 0x0FFFFFFF));
  if (capacity > 0x0FFFFFFF) {
    v.drive.lba48_capacity = capacity;
    v.drive.identify[83] = 0x0400;
  }
  v.scan_settings = {.lba_mode = true,
                     .start_lba = start,
                     .end_lba = end,
                     .timeout_seconds = 10,
                     .lba_allowed = true};
  v.scan.run.current_lba = start;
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
  for (int32_t c : v.scan.results.block_counters) r.blocks += c;
  return r;
}

PassResult ScanPass(Clock& clock, int32_t start, int32_t end, Waits waits,
                    ScratchTerminal* t = nullptr) {
  BenchBus b(clock, waits);
  return ScanPass(*b.bus, clock, start, end, t);
}

// The same blocks beyond 28 bits on the 300,000,000-sector drive.
PassResult WidePass(Clock& clock, int64_t start, int64_t end) {
  BenchBus b(clock, Waits::Knowing, true);
  return ScanPass(*b.bus, clock, start, end, nullptr, kWideSectors);
}

constexpr int32_t kRealBlocks = 1500;  // about 2.5 s of the outer zone at 85 MB/s

// The bench drive in real time through each kind of bus, in one run.
void BM_RealTimeRate(benchmark::State& state) {
  const int32_t end = kRealBlocks * 255 - 1;
  const double bytes = (end + 1.0) * 512;
  const double media = MediaRateMBps(end);
  for (auto _ : state) {
    VirtualClock virtual_clock;
    const PassResult model = ScanPass(virtual_clock, 0, end, Waits::Knowing);
    RealClock real_clock;
    const PassResult knowing = ScanPass(real_clock, 0, end, Waits::Knowing);
    const PassResult reading = ScanPass(real_clock, 0, end, Waits::StatusReads);
    const PassResult clock_only = ScanPass(real_clock, 0, end, Waits::ClockOnly);
    state.counters["media_MBps"] = media;
    state.counters["model_MBps"] = bytes / model.seconds / 1e6;
    state.counters["knowing_to_media"] = bytes / knowing.seconds / 1e6 / media;
    state.counters["knowing_to_model"] = model.seconds / knowing.seconds;
    state.counters["status_reads_to_media"] = bytes / reading.seconds / 1e6 / media;
    state.counters["clock_only_to_media"] = bytes / clock_only.seconds / 1e6 / media;
    state.counters["status_reads_cpu_share"] = reading.cpu_seconds / reading.seconds;
    state.counters["blocks"] = knowing.blocks;
  }
}
BENCHMARK(BM_RealTimeRate)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_EngineCpuPerBlockInVirtualTime(benchmark::State& state) {
  const int32_t end = 20'000 * 255 - 1;
  for (auto _ : state) {
    VirtualClock clock;
    const PassResult r = ScanPass(clock, 0, end, Waits::Knowing);
    state.counters["cpu_us_per_block"] = r.cpu_seconds / r.blocks * 1e6;
    state.counters["blocks"] = r.blocks;
  }
}
BENCHMARK(BM_EngineCpuPerBlockInVirtualTime)->Iterations(3)->Unit(benchmark::kMillisecond);

// The scan loop's own cost per block in real time, on a drive that is never busy: bare, behind
// the SG_IO shim, and with the terminal rendering and the keyboard polled once a block, as in
// a real run. Against one 255-sector block of a 150 MB/s drive (870 us) and of a solid-state
// drive at 500 MB/s.
void BM_LoopCostPerBlock(benchmark::State& state) {
  constexpr int32_t kBlocks = 200'000;
  const int32_t end = kBlocks * 255 - 1;
  for (auto _ : state) {
    InstantBus bus;
    RealClock clock;
    const PassResult bare = ScanPass(bus, clock, 0, end);
    ScratchTerminal t;
    const PassResult full = ScanPass(bus, clock, 0, end, &t);
    const auto shim_bus = InstantShim();
    const PassResult shim = ScanPass(*shim_bus, clock, 0, end);
    const double bare_us = bare.seconds / bare.blocks * 1e6;
    state.counters["through_sgio_shim_us_per_block"] = shim.seconds / shim.blocks * 1e6;
    const double full_us = full.seconds / full.blocks * 1e6;
    state.counters["bare_us_per_block"] = bare_us;
    state.counters["with_terminal_us_per_block"] = full_us;
    state.counters["share_of_150MBps_block"] = full_us / (255 * 512 / 150.0);
    state.counters["share_of_500MBps_block"] = full_us / (255 * 512 / 500.0);
    state.counters["blocks"] = full.blocks;
  }
}
BENCHMARK(BM_LoopCostPerBlock)->Iterations(1)->Unit(benchmark::kMillisecond);

// The terminal renderer drawing the scan into a file: bytes sent per second of scanning.
void BM_TerminalBytesPerSecond(benchmark::State& state) {
  const int32_t end = kRealBlocks * 255 - 1;
  for (auto _ : state) {
    ScratchTerminal t;
    RealClock clock;
    const double seconds = ScanPass(clock, 0, end, Waits::Knowing, &t).seconds;
    state.counters["terminal_bytes_per_s"] = static_cast<double>(t.BytesSent()) / seconds;
  }
}
BENCHMARK(BM_TerminalBytesPerSecond)->Iterations(1)->Unit(benchmark::kMillisecond);

// The scan beyond 28 bits: each EXT block writes four registers more. In real time on the
// 300,000,000-sector drive, as a share of the model's own time for the same blocks (compare
// knowing_to_model above); and the loop's own cost per EXT block against a 28-bit block's on
// a drive that is never busy.
void BM_Lba48(benchmark::State& state) {
  const int64_t start = kFirstExtLba, end = start + int64_t{kRealBlocks} * 255 - 1;
  constexpr int64_t kLoopBlocks = 100'000;  // both ranges lie inside the drive
  for (auto _ : state) {
    VirtualClock virtual_clock;
    const PassResult model = WidePass(virtual_clock, start, end);
    RealClock real_clock;
    const PassResult knowing = WidePass(real_clock, start, end);
    InstantBus bus;
    const PassResult narrow =
        ScanPass(bus, real_clock, 0, kLoopBlocks * 255 - 1, nullptr, kWideSectors);
    const PassResult ext = ScanPass(bus, real_clock, kFirstExtLba,
                                    kFirstExtLba + kLoopBlocks * 255 - 1, nullptr, kWideSectors);
    const double narrow_us = narrow.seconds / narrow.blocks * 1e6;
    const double ext_us = ext.seconds / ext.blocks * 1e6;
    state.counters["ext_model_MBps"] =
        static_cast<double>(end - start + 1) * 512 / model.seconds / 1e6;
    state.counters["ext_knowing_to_model"] = model.seconds / knowing.seconds;
    state.counters["lba28_loop_us_per_block"] = narrow_us;
    state.counters["ext_loop_us_per_block"] = ext_us;
    state.counters["ext_to_lba28_loop_cost"] = ext_us / narrow_us;
    state.counters["blocks"] = knowing.blocks;
  }
}
BENCHMARK(BM_Lba48)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn

int main(int argc, char** argv) {
  return vorn::RunBenchmarks(argc, argv);
}
