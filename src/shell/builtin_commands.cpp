// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/builtin_commands.h"

#include "console/markup.h"
#include "console/screen.h"
#include "vorn.h"

namespace vorn {

void EXIT(Vorn& v) {
  // RunShell tests this flag between turns, so RunCommandLine still finishes its work first.
  v.shell.exit_requested = true;
}

void CLS(Vorn& v) {
  // ClearWindow acts on the current window, so the command area is set first.
  v.con().SetWindow(kCommandLeft, kCommandTop, kCommandRight, kCommandBottom);
  v.con().ClearWindow();
}

void COPY(Vorn& v) {
  PrintMarkup(v, R"(\12SCAN7 is CHANGED to SCANSTATE. \15Copy unit is disabled.)");
}

}  // namespace vorn
