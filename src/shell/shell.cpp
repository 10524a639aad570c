// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/shell.h"

#include "console/key_codes.h"
#include "console/line_input.h"
#include "console/markup.h"
#include "console/screen.h"
#include "device/config_file.h"
#include "device/indicators.h"
#include "drive/device_select.h"
#include "shell/command_line.h"
#include "shell/startup_screen.h"
#include "vorn.h"

namespace vorn {
namespace {

// The exit banner, printed on a cleared screen.
constexpr std::string_view kBanner =
    R"(\15VORN\07 - low-level diagnostic and repair console for ATA hard disks)";

}  // namespace

void StartShell(Vorn& v) {
  // The state starts at zero with a fresh Vorn.
  v.shell = {};
  DrawStartupScreen(v);
  ChooseStartupDevice(v);
  if (ConfigFileTooLarge(v)) {
    PrintMarkup(v, R"(\12 ! vorn.cfg is over 64 KiB: its settings are not used.)");
    LineBreak(v);
  }
  v.shell.prompt_pending = true;
}

void ShellTurn(Vorn& v) {
  ShellState& s = v.shell;
  RefreshIndicators(v);
  v.m.keys.TakeCtrlCAsItself(true);
  PollKey(v);
  v.m.keys.TakeCtrlCAsItself(false);
  if (v.last_key == kKeyCtrlC) {
    SayHowToLeave(v);
    v.last_key = kNoKey;
  } else if (v.last_key == kKeyEsc) {
    DiscardCommandLine(v);
  } else if (v.last_key == kKeyExtended) {
    PollKey(v);
    HandleHotKey(v, v.last_key);
    // The keys already waiting behind an extended key are dropped: a held or repeated hot key
    // must not queue up commands.
    while (v.m.keys.KeyWaiting()) v.m.keys.ReadKey();
    if (v.last_key != kKeyEnter) v.last_key = kNoKey;
  }
  if (s.prompt_pending) DrawPrompt(v);
  EditCommandLine(v, v.last_key);
  if (v.last_key == kKeyEnter) RunCommandLine(v);
  v.last_key = kNoKey;
}

int FinishShell(Vorn& v) {
  ClearWholeScreen(v);
  PrintMarkup(v, kBanner);
  LineBreak(v);
  return 0;
}

int RunShell(Vorn& v) {
  StartShell(v);
  while (!v.shell.exit_requested) {
    ShellTurn(v);
    v.m.keys.RestUntilKey();  // at the prompt VORN waits for the user
  }
  return FinishShell(v);
}

}  // namespace vorn
