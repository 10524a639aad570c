// SPDX-License-Identifier: GPL-2.0-or-later
// The device layer's harness (tests/device/, and device operations in a command's folder): a
// Vorn on a virtual machine with every port access recorded.
//
//   BenchScenario s(R"([[drive]] ...)");  // the simulated bench (support/bench_scenario.h)
//   s.h.Command("id");                   // through the shell, or call the operation on s.h.v
//   s.trace.Writes();                    // every access, in order
//   s.sim->Drive(1)->FailTransfer(3, ata::kErrorUnc);  // the third sector from now fails
//   s.script.Answer(ata::kIdentifyDevice,  // what no bench drive does: IDENTIFY refused
//                   {.status = {{0, 0x51}}, .error = ata::kErrorAbrt});
//
//   VirtualVorn t;                       // no bench: a Vorn on the scripted bus alone
//   t.script.Show({.status = {{0, 0x80}, {50'000, 0x50}}});  // BSY for 50 ms
//
// The chain is always recorder -> scripted bus -> inner bus, so a script can stand in front of
// the bench for one case and step aside for the rest.
#pragma once

#include "platform/virtual_machine.h"
#include "support/bench_scenario.h"
#include "support/console_harness.h"
#include "support/files.h"
#include "support/scripted_bus.h"
#include "vorn.h"

namespace vorn::test {

// A Vorn with no shell: scripted keys, a temporary folder, and the scripted bus in front of
// `inner` (floating when none).
struct VirtualVorn : ScreenAndKeys {
  explicit VirtualVorn(PortBus* inner = nullptr) : script(clock, inner) {}

  TempDir dir;
  ScriptedBus script;
  RecordingBus bus{&script};
  Machine machine{bus, clock, keys, speaker, console};
  Vorn v{machine, dir.path()};
};

}  // namespace vorn::test
