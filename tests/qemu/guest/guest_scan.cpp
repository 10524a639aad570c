// SPDX-License-Identifier: GPL-2.0-or-later
#include "guest_scan.h"

#include <pty.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>

#include "console/text_console.h"
#include "device/channels.h"
#include "guest_drive.h"
#include "headless/stop_keys.h"
#include "platform/console_speaker.h"
#include "platform/real_clock.h"
#include "platform/terminal.h"
#include "platform/terminal_keyboard.h"
#include "scan/classify.h"
#include "scan/scan_pass.h"
#include "scan/scan_readouts.h"
#include "vorn.h"

namespace vorn::guest {

namespace {

// An 80x25 pseudo-terminal whose output a child process reads and drops, on another CPU
// than the scan's where there is one, as a fast terminal would.
struct DrainedPty {
  // The -1 and null defaults mark what Open has not reached, and the destructor tests them before
  // it closes or waits.
  int master = -1, slave = -1;
  pid_t drainer = -1;
  FILE* out = nullptr;
  FILE* in = nullptr;

  bool Open() {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) return false;
    // The child inherits both ends. It leaves through _exit, so it never flushes copies of the
    // parent's stdio buffers.
    drainer = ::fork();
    if (drainer < 0) return false;
    if (drainer == 0) {
      // The mask holds every CPU but 0; the kernel ignores the bits of CPUs that do not exist.
      cpu_set_t cpus;
      CPU_ZERO(&cpus);
      for (int cpu = 1; cpu < CPU_SETSIZE; ++cpu) CPU_SET(cpu, &cpus);
      ::sched_setaffinity(0, sizeof cpus, &cpus);  // fails harmlessly on one CPU
      ::close(slave);
      // The child has given up its own slave descriptor by now. Were it still open, the read on
      // the master would not end when the parent closes its streams, and the parent's waitpid
      // would hang.
      char buffer[4096];
      while (::read(master, buffer, sizeof buffer) > 0) {
      }
      ::_exit(0);
    }
    // Each stream owns a descriptor of its own, hence the dup for `in`: two fclose calls on one
    // descriptor would close it twice.
    out = ::fdopen(slave, "w");
    in = ::fdopen(::dup(slave), "r");
    return out != nullptr && in != nullptr;
  }
  // Both slave streams must be closed before the wait, since the drainer reads for as long as a
  // slave end is open.
  ~DrainedPty() {
    if (out) std::fclose(out);
    if (in) std::fclose(in);
    if (master >= 0) ::close(master);  // the drainer's read then ends
    if (drainer > 0) ::waitpid(drainer, nullptr, 0);
  }
};

void SetUpPass(Vorn& v, int number, const Identity& id, int32_t first, int32_t last, bool read) {
  v.con().SetWindow(1, 3, 59, 24);
  // Devices are numbered from 1, two to a channel: 3 gives channel 1 and false, 4 gives channel 1
  // and true.
  SelectDevice(v, (number - 1) / 2, number % 2 == 0);
  // A fixed geometry of 16 * 63 = 1008 sectors a cylinder, from which the cylinders follow:
  // 1,000,000 sectors give 992.
  v.drive.heads = 16;
  v.drive.sectors = 63;
  v.drive.lba_capacity = static_cast<int32_t>(id.sectors);
  // A drive past 8.4 GB reports 16383 cylinders; more would not fit the CHS fields.
  v.drive.cylinders = std::min(v.drive.lba_capacity / (16 * 63), 16383);
  v.scan_settings = {.lba_mode = true,
                     .start_lba = first,
                     .end_lba = last,
                     .timeout_seconds = 10,
                     .lba_allowed = true,
                     .read_mode = read};
  v.scan.run.current_lba = first;
}

// The legend, the cleared counters and the seek come before the first clock reading, so the time
// covers RunLbaPass alone.
void RunPass(Vorn& v, RealClock& clock, ScanTiming& out) {
  ScanLegend(v);
  ClearBlockCounters(v);
  SeekBeforePass(v);
  const uint64_t t0 = clock.NowUs();
  RunLbaPass(v);
  out.seconds = static_cast<double>(clock.NowUs() - t0) * 1e-6;
  // The counters are added to what `out.blocks` already holds, so the caller must pass a fresh
  // ScanTiming; the other two fields are overwritten.
  for (int32_t c : v.scan.results.block_counters) out.blocks += c;
  out.flagged = v.scan.results.error_total + v.scan.results.warning_total;
}

}  // namespace

// Also returns false when the pseudo-terminal cannot be opened or the device does not identify.
// Bad blocks do not make it false: they show in `out.flagged`.
bool TimeScanPass(PortBus& bus, int number, int32_t first, int32_t last, bool read, ScanTiming& out,
                  ScanScreen screen) {
  std::string error;
  // Declared at function level so that its streams outlive the Terminal in the inner block, which
  // writes to them.
  DrainedPty pty;
  FILE* term_out = stdout;
  FILE* term_in = stdin;
  if (screen == ScanScreen::kPty || screen == ScanScreen::kPacedPty) {
    if (!pty.Open()) {
      std::fprintf(stderr, "no pseudo-terminal\n");
      return false;
    }
    term_out = pty.out;
    term_in = pty.in;
  } else if (screen == ScanScreen::kConsole && !CheckTerminal(STDIN_FILENO, STDOUT_FILENO, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  RealClock clock;
  Drive d(bus, clock, number);
  Identity id;
  if (!Identify(d, id)) {
    std::fprintf(stderr, "device %d does not identify\n", number);
    return false;
  }
  TextConsole console;
  ConsoleSpeaker speaker(STDIN_FILENO);
  if (screen == ScanScreen::kNone) {
    // Nothing sets this flag, so no stop signal reaches the pass through it.
    static volatile std::sig_atomic_t never_stopped = 0;
    StopKeys keys(never_stopped);
    Machine m{bus, clock, keys, speaker, console};
    Vorn v(m, "/tmp");
    SetUpPass(v, number, id, first, last, read);
    RunPass(v, clock, out);
    return true;
  }
  {
    Terminal terminal(term_out, term_in, nullptr, true);
    if (screen == ScanScreen::kUnpaced) terminal.SetLineBytesPerSecond(0);
    // 11,520 bytes a second is 115200 baud at ten bits a byte, counting the start and stop bits.
    if (screen == ScanScreen::kPacedPty) terminal.SetLineBytesPerSecond(11'520);
    TerminalKeyboard keys(fileno(term_in), terminal, console);
    // The hook draws the screen whenever the clock waits. It holds references to `terminal` and
    // `console`.
    clock.SetWaitHook([&] { terminal.Flush(console, false); });
    Machine m{bus, clock, keys, speaker, console};
    Vorn v(m, "/tmp");
    SetUpPass(v, number, id, first, last, read);
    RunPass(v, clock, out);
    // The clock outlives this block, so the hook must go before the terminal it refers to is
    // destroyed.
    clock.SetWaitHook(nullptr);
  }
  return true;
}

}  // namespace vorn::guest
