#include "shell/builtin_commands.h"

#include "shell/markup.h"
#include "shell/screen.h"
#include "vorn.h"

namespace vorn {

void RunExitCommand(Vorn& v) {
  v.shell.exit_requested = true;
}

void RunClsCommand(Vorn& v) {
  v.con().SetWindow(kCommandLeft, kCommandTop, kCommandRight, kCommandBottom);
  v.con().ClearWindow();
}

void RunCopyCommand(Vorn& v) {
  PrintMarkup(v, R"(\12SCAN7 is CHANGED to SCANSTATE. \15Copy unit is disabled.)");
}

}  // namespace vorn
