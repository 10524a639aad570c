// SPDX-License-Identifier: GPL-2.0-or-later
// The commands' harness (tests/shell/, and a command's folder: tests/scan/, tests/features/
// ...): a whole Vorn on a virtual machine, driven through the shell end to end.
//
//   ShellHarness h;                  // floating bus; or ShellHarness h(&my_bus);
//   h.Start();                       // start-up screen, prompt pending
//   h.Type("scan\r");                // UTF-8 text, converted to CP866 key codes
//   h.Extended(kF3);                 // 0 then the scan code
//   h.Run();                         // turns until idle at an empty prompt (or EXIT)
//   EXPECT_EQ(h.Row(3), "VORN>SCAN");
//   EXPECT_EQ(h.Attr(1, 3), 0x09);
//
// Time is virtual (h.clock) and passes only in waits; Run() rests before each turn as the
// shell does, up to 1 ms and never past the next key, so keys due later arrive. A blocking read
// with no key left fails the test and throws out of the system code. The Vorn's dir is a fresh
// temporary folder, removed with the harness. For a command on the simulated bench, use
// BenchScenario (support/bench_scenario.h), which holds one of these.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/virtual_machine.h"
#include "support/console_harness.h"
#include "support/files.h"
#include "vorn.h"

namespace vorn::test {

class ShellHarness : public ScreenAndKeys {
 public:
  explicit ShellHarness(PortBus* bus = nullptr, TimeOfDay start = {9, 0, 0, 0});

  FloatingBus floating;
  Machine machine;
  TempDir dir;
  Vorn v;
  std::optional<int> exit_code;  // set once the loop ended through EXIT

  // The device a vorn.cfg written before Start() names, so that start-up selects it without
  // the PORT list; nullopt leaves the folder as it is (a first run shows the list).
  std::optional<int> startup_device = 1;

  // A new Vorn on the same machine and folder, as the next run of VORN starts: the files and
  // the drives stay, the program's state goes.
  void Restart();
  void Start();  // StartShell
  // Runs turns until the script is used up and the prompt is drawn (the line may hold typed
  // text), or EXIT ran (then the exit sequence runs too and exit_code is set). Fails after
  // max_turns.
  void Run(uint64_t max_turns = 1'000'000);
  // Types text, then Enter, and runs.
  void Command(std::string_view utf8);
};

}  // namespace vorn::test
