// SPDX-License-Identifier: GPL-2.0-or-later
// VORN's own LBA pass, timed, on a real bus in the guest: the scan engine with the platform
// parts wired as the program wires them (real clock, terminal on the console, its keyboard),
// so that the time is what a SCAN of that range takes, without its menu.
#pragma once

#include <cstdint>

#include "device/machine.h"

namespace vorn::guest {

struct ScanTiming {
  double seconds = 0;
  int32_t blocks = 0;
  int32_t flagged = 0;  // errors and warnings: a clean disk has none
};

// Where the pass draws its screen: on the console (standard input and output); on the console
// with every update sent as on a fast terminal (no budget for a slow line); on a
// pseudo-terminal that a child process drains as fast as it comes (the same screen without the
// console's line), every update sent or (kPacedPty) spaced as on a 115200-baud line; or nowhere
// (no terminal at all, the keys a headless run's).
enum class ScanScreen { kConsole, kUnpaced, kPty, kPacedPty, kNone };

// Scans LBA first..last of device `number`; false when the console is not a usable terminal.
// `read`: the read scan (READ SECTORS) in place of the verify scan.
bool TimeScanPass(PortBus& bus, int number, int32_t first, int32_t last, bool read, ScanTiming& out,
                  ScanScreen screen = ScanScreen::kConsole);

}  // namespace vorn::guest
