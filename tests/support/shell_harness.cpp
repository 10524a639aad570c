// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/shell_harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "device/config_file.h"
#include "shell/shell.h"

namespace vorn::test {

// Runs a whole shell on a virtual machine whose bus is the caller's, or a floating one when none
// is given. Start brings the shell up, then Run takes turns until the typed keys are used up or
// EXIT is asked for.
ShellHarness::ShellHarness(PortBus* bus, TimeOfDay start)
    : ScreenAndKeys(start),
      machine{bus ? *bus : floating, clock, watched, speaker, console},
      v(machine, dir.path()) {}

void ShellHarness::Restart() {
  // Rebuilding in place keeps `v` at the same address.
  std::destroy_at(&v);
  std::construct_at(&v, machine, dir.path());
  exit_code = std::nullopt;
}

void ShellHarness::Start() {
  // An existing vorn.cfg is left alone.
  if (startup_device && !std::filesystem::exists(v.File("vorn.cfg")))
    StoreConfigKey(v, "#DEVICE", std::to_string(*startup_device));
  StartShell(v);
}

void ShellHarness::Run(uint64_t max_turns) {
  for (uint64_t turn = 0; turn < max_turns; ++turn) {
    // Tested before idleness, so an EXIT that used the last key still gets its exit sequence.
    if (v.shell.exit_requested) {
      exit_code = FinishShell(v);
      return;
    }
    if (keys.Empty() && !v.shell.prompt_pending) return;
    // As the shell's idle rest, which lets keys due later come up.
    if (!keys.Empty()) keys.RestUntilKey();
    ShellTurn(v);
  }
  ADD_FAILURE() << "the shell did not become idle within " << max_turns << " turns";
}

void ShellHarness::Command(std::string_view utf8) {
  Type(utf8);
  Key(kKeyEnter);
  Run();
}

}  // namespace vorn::test
