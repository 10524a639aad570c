// SPDX-License-Identifier: GPL-2.0-or-later
#include "guest_scan.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "console/text_console.h"
#include "device/channels.h"
#include "guest_drive.h"
#include "platform/console_speaker.h"
#include "platform/real_clock.h"
#include "platform/terminal.h"
#include "platform/terminal_keyboard.h"
#include "scan/classify.h"
#include "scan/scan_pass.h"
#include "scan/scan_readouts.h"
#include "vorn.h"

namespace vorn::guest {

bool TimeScanPass(PortBus& bus, int number, int32_t first, int32_t last, bool read,
                  ScanTiming& out) {
  std::string error;
  if (!CheckTerminal(STDIN_FILENO, STDOUT_FILENO, error)) {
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
  {
    Terminal terminal(stdout, stdin, nullptr, true);
    TerminalKeyboard keys(STDIN_FILENO, terminal, console);
    ConsoleSpeaker speaker(STDIN_FILENO);
    clock.SetWaitHook([&] { terminal.Flush(console, false); });
    Machine m{bus, clock, keys, speaker, console};
    Vorn v(m, "/tmp");
    console.SetWindow(1, 3, 59, 24);
    SelectDevice(v, (number - 1) / 2, number % 2 == 0);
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
    ScanLegend(v);
    ClearBlockCounters(v);
    SeekBeforePass(v);
    const uint64_t t0 = clock.NowUs();
    RunLbaPass(v);
    out.seconds = static_cast<double>(clock.NowUs() - t0) * 1e-6;
    clock.SetWaitHook(nullptr);
    for (int32_t c : v.scan.results.block_counters) out.blocks += c;
    out.flagged = v.scan.results.error_total + v.scan.results.warning_total;
  }
  return true;
}

}  // namespace vorn::guest
