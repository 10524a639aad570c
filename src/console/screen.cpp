// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/screen.h"

#include "console/console.h"
#include "console/markup.h"
#include "console/text.h"

namespace vorn {

// Moves output between the command area and the other fixed parts of the screen, and writes
// read-outs straight into cells. The clock borrows the text window: it saves the cursor, switches
// to its own cells on row 25, prints, and then restores the command area. The saved position is
// relative to the window, so it fits only if the command area was active when it was saved.
void SaveCursor(Console& c) {
  c.saved_cursor = {c.con().WhereX(), c.con().WhereY()};
}

void RestoreCommandArea(Console& c) {
  c.con().SetWindow(kCommandLeft, kCommandTop, kCommandRight, kCommandBottom);
  // This must follow SetWindow, which sends the cursor to the window's top-left.
  c.con().GotoXY(c.saved_cursor.column, c.saved_cursor.row);
}

void ClearWholeScreen(Console& c) {
  TextConsole& con = c.con();
  con.SetWindow(1, 1, TextConsole::kColumns, TextConsole::kRows);
  con.SetTextColor(7);
  con.SetBackground(0);
  // The colours are set first because clearing fills the cells with the current attribute.
  con.ClearWindow();
}

void DrawClock(Console& c) {
  SaveCursor(c);
  const TimeOfDay t = c.time().Time();
  const std::string text =
      "| " + TwoDigitText(t.hour) + ":" + TwoDigitText(t.minute) + ":" + TwoDigitText(t.second);
  TextConsole& con = c.con();
  con.SetWindow(69, 25, 80, 25);
  con.SetBackground(1);
  // A blank and ten characters take 11 of the 12 cells; filling the twelfth would wrap and scroll
  // this one-row window.
  PrintMarkup(c, R"(\15 )" + text);
  con.SetBackground(0);
  RestoreCommandArea(c);
}

void TickClock(Console& c) {
  const uint8_t previous = c.clock.time.second;
  c.clock.time = c.time().Time();
  // The drawn flag forces the first drawing even when the second happens to equal the stored one.
  if (c.clock.time.second != previous || !c.clock.drawn) {
    DrawClock(c);
    c.clock.drawn = true;
  }
}

void ClearCurrentLine(Console& c) {
  c.con().GotoXY(1, c.con().WhereY());
  c.con().ClearToEol();
}

void PutTextAttr(Console& c, int column, int row, uint8_t attr, std::string_view text) {
  for (size_t k = 0; k < text.size(); ++k)
    c.con().PutCell(column + static_cast<int>(k), row, Cell{static_cast<uint8_t>(text[k]), attr});
}

void PutTextColors(Console& c, int column, int row, int foreground, int background,
                   std::string_view text) {
  // The background goes in the high four bits: 15 on 1 gives 0x1F.
  PutTextAttr(c, column, row, static_cast<uint8_t>(background * 16 + foreground), text);
}

void PutFieldAttr(Console& c, int column, int row, uint8_t attr, std::string_view text, int width) {
  const int length = static_cast<int>(text.size());
  // Five characters in a field of 3 at column 10 start at column 8 and still end at column 12.
  const int start = length > width ? column + width - length : column;
  PutTextAttr(c, start, row, attr, RightAligned(text, static_cast<size_t>(width)));
}

}  // namespace vorn
