// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/startup_screen.h"

#include "console/markup.h"
#include "console/screen.h"
#include "console/shared_texts.h"
#include "vorn.h"

namespace vorn {

// Flags, exit_requested and the saved cursor are reset along with the picture.
void DrawStartupScreen(Vorn& v) {
  TextConsole& con = v.con();
  ClearWholeScreen(v);
  v.flags = {};
  PrintMarkup(
      v, R"(\08   ERR INDX CORR DREQ DRSC WRFT DRDY BUSY        AMNF T0NF ABRT IDNF UNCR BBK   )");
  PrintMarkup(
      v,
      R"(\08  [ \07Drive parameters - PRESS F2 to DETECT\08 ]   [        \07Current position\08       ] )");
  con.GotoXY(1, 25);
  // The tag line's colours are set before its row is cleared and written; 7 on 0 is put back
  // before RestoreCommandArea.
  con.SetBackground(1);
  con.SetTextColor(15);
  con.ClearToEol();
  con.Write(kTagLine);
  con.SetTextColor(7);
  con.SetBackground(0);
  v.shell.exit_requested = false;
  v.saved_cursor = {1, 1};
  RestoreCommandArea(v);
}

}  // namespace vorn
