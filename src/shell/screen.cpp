/*
 * Draws the fixed screen areas and returns output to the command area. Drawing in another window
 * follows one order: SaveCursor, set the window, draw, RestoreCommandArea. There is a single saved
 * position, so such drawings must not be nested. Direct cell writes need none of this.
 */
#include "shell/screen.h"

#include "shell/markup.h"
#include "shell/shared_texts.h"
#include "shell/text.h"
#include "vorn.h"

namespace vorn {

void SaveCursor(Vorn& v) {
  v.saved_cursor = {v.con().WhereX(), v.con().WhereY()};
}

void RestoreCommandArea(Vorn& v) {
  v.con().SetWindow(kCommandLeft, kCommandTop, kCommandRight, kCommandBottom);
  v.con().GotoXY(v.saved_cursor.column, v.saved_cursor.row);
}

void ClearWholeScreen(Vorn& v) {
  TextConsole& con = v.con();
  con.SetWindow(1, 1, TextConsole::kColumns, TextConsole::kRows);
  con.SetTextColor(7);
  con.SetBackground(0);
  con.ClearWindow();
}

void DrawStartupScreen(Vorn& v) {
  TextConsole& con = v.con();
  ClearWholeScreen(v);
  v.flags = {};
  PrintMarkup(
      v, R"(\08   ERR INDX CORR DREQ DRSC WRFT DRDY BUSY        AMNF T0NF ABRT IDNF UNCR BBK   )");
  // The legend above fills all 80 columns, so this line starts on row 2 without a line break.
  PrintMarkup(
      v,
      R"(\08  [ \07Drive parameters - PRESS F2 to DETECT\08 ]   [        \07Current position\08       ] )");
  con.GotoXY(1, 25);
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

void DrawClock(Vorn& v) {
  SaveCursor(v);
  const TimeOfDay t = v.m.clock.Time();
  const std::string text =
      "| " + TwoDigitText(t.hour) + ":" + TwoDigitText(t.minute) + ":" + TwoDigitText(t.second);
  TextConsole& con = v.con();
  // The text is shorter than these twelve columns, so the one-row window does not scroll.
  con.SetWindow(69, 25, 80, 25);
  con.SetBackground(1);
  PrintMarkup(v, R"(\15 )" + text);
  con.SetBackground(0);
  RestoreCommandArea(v);
}

void PutTextAttr(Vorn& v, int column, int row, uint8_t attr, std::string_view text) {
  for (size_t k = 0; k < text.size(); ++k)
    v.con().PutCell(column + static_cast<int>(k), row, Cell{static_cast<uint8_t>(text[k]), attr});
}

void PutTextColors(Vorn& v, int column, int row, int foreground, int background,
                   std::string_view text) {
  // The background goes in the high four bits: background 1 with foreground 15 gives 1Fh.
  PutTextAttr(v, column, row, static_cast<uint8_t>(background * 16 + foreground), text);
}

}  // namespace vorn
