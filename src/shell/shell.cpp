#include "shell/shell.h"

#include "device/device_select.h"
#include "shell/command_line.h"
#include "shell/indicators.h"
#include "shell/markup.h"
#include "shell/screen.h"
#include "shell/shared_texts.h"
#include "vorn.h"

namespace vorn {

void PollKey(Vorn& v) {
  v.shell.last_key = v.m.keys.KeyWaiting() ? v.m.keys.ReadKey() : kNoKey;
}

void ClearCurrentLine(Vorn& v) {
  v.con().GotoXY(1, v.con().WhereY());
  v.con().ClearToEol();
}

void StartShell(Vorn& v) {
  // The state starts at zero with a fresh Vorn; the shared texts are constants
  // (shell/shared_texts.h).
  v.shell = {};
  DrawStartupScreen(v);
  ChooseStartupDevice(v);
  v.shell.prompt_pending = true;
}

void ShellTurn(Vorn& v) {
  ShellState& s = v.shell;
  RefreshIndicators(v);
  PollKey(v);
  if (s.last_key == 27) {
    DiscardCommandLine(v);
  } else if (s.last_key == 0) {
    PollKey(v);
    HandleHotKey(v, s.last_key);
    // The keys already waiting behind an extended key are dropped: a held or repeated hot key
    // must not queue up commands.
    while (v.m.keys.KeyWaiting()) v.m.keys.ReadKey();
    if (s.last_key != 13) s.last_key = kNoKey;
  }
  if (s.prompt_pending) DrawPrompt(v);
  EditCommandLine(v, s.last_key);
  if (s.last_key == 13) RunCommandLine(v);
  s.last_key = kNoKey;
}

int FinishShell(Vorn& v) {
  ClearWholeScreen(v);
  PrintMarkup(v, kBanner);
  v.con().Write("\r\n");
  return 0;
}

int RunShell(Vorn& v) {
  StartShell(v);
  while (!v.shell.exit_requested) ShellTurn(v);
  return FinishShell(v);
}

}  // namespace vorn
