/*
 * Draws a titled list window over the text screen and puts back what lay beneath it. Opening keeps
 * the screen's cells and the cursor position in the TextWindow; moving and closing read them back,
 * so OpenTextWindow has to run first. A move uncovers one edge and shifts the rectangle by one
 * cell, but draws no text at the new place: that takes a call to DrawTextWindow.
 */
#include "shell/text_window.h"

#include <algorithm>

#include "shell/markup.h"
#include "shell/screen.h"
#include "shell/text.h"
#include "vorn.h"

namespace vorn {
namespace {

// The last column, inclusive: left 10 with width 20 spans columns 10 to 30, one cell more than
// width. Bottom works the same way for rows.
int Right(const TextWindow& w) {
  return w.left + w.width;
}
int Bottom(const TextWindow& w) {
  return w.top + w.height;
}
uint8_t Width(const TextWindow& w) {
  return static_cast<uint8_t>(w.width);
}

void SetWindowToRect(Vorn& v, const TextWindow& w) {
  v.con().SetWindow(w.left, w.top, Right(w), Bottom(w));
}

// Uncovers one edge of the rectangle from the screen as it was at opening, then shifts the
// rectangle by (dx, dy) and makes it the text window. Cells off the screen are skipped.
void UncoverEdgeAndShift(Vorn& v, TextWindow& w, TextRect edge, int dx, int dy) {
  for (int row = std::max(edge.top, 1); row <= std::min(edge.bottom, TextConsole::kRows); ++row)
    for (int column = std::max(edge.left, 1); column <= std::min(edge.right, TextConsole::kColumns);
         ++column)
      v.con().PutCell(column, row, w.saved_screen[TextConsole::Index(column, row)]);
  w.left = static_cast<int8_t>(w.left + dx);
  w.top = static_cast<int8_t>(w.top + dy);
  SetWindowToRect(v, w);
}

}  // namespace

void OpenTextWindow(Vorn& v, TextWindow& w) {
  SaveCursor(v);
  // Cells and cursor are read before SetWindowToRect and the drawing change them.
  w.saved_screen = v.con().Cells();
  w.cursor_column = static_cast<uint8_t>(v.con().WhereX());
  w.cursor_row = static_cast<uint8_t>(v.con().WhereY());
  SetWindowToRect(v, w);
  DrawTextWindow(v, w);
}

void DrawTextWindow(Vorn& v, TextWindow& w) {
  TextConsole& con = v.con();
  SetWindowToRect(v, w);
  con.GotoXY(1, 1);
  con.SetTextColor(15);
  con.SetBackground(7);
  con.ClearToEol();
  con.Write(CenterText(w.title, Width(w)));
  // The footer sits on the rectangle's last row, height + 1 counted from its top.
  con.GotoXY(1, w.height + 1);
  con.ClearToEol();
  con.Write(CenterText(w.footer, Width(w)));
  con.SetBackground(1);
  DrawTextWindowItems(v, w);
}

void DrawTextWindowItems(Vorn& v, TextWindow& w) {
  TextConsole& con = v.con();
  con.GotoXY(1, 2);
  for (int k = 1; k <= w.item_count && k <= TextWindow::kMaxItems; ++k) {
    const std::string text = CenterText(w.items[k - 1], Width(w));
    if (k == w.selected) {
      con.SetBackground(2);
      con.SetTextColor(0);
      PrintMarkupBlack(v, text);
    } else {
      con.SetBackground(1);
      con.SetTextColor(15);
      PrintMarkup(v, text);
    }
    con.ClearToEol();
    // No line break after the last item, so the cursor stays on its row.
    if (k < w.item_count) con.Write("\r\n");
  }
}

void CloseTextWindow(Vorn& v, TextWindow& w) {
  v.con().RestoreCells(w.saved_screen);
  v.con().SetBackground(0);
  v.con().SetTextColor(7);
  RestoreCommandArea(v);
  // Placed last, once RestoreCommandArea has left the window's rectangle: the position was read
  // before that rectangle was set.
  v.con().GotoXY(w.cursor_column, w.cursor_row);
}

void MoveTextWindowRight(Vorn& v, TextWindow& w) {
  UncoverEdgeAndShift(v, w, {w.left, w.top, w.left, Bottom(w)}, 1, 0);
}

void MoveTextWindowLeft(Vorn& v, TextWindow& w) {
  UncoverEdgeAndShift(v, w, {Right(w), w.top, Right(w), Bottom(w)}, -1, 0);
}

void MoveTextWindowDown(Vorn& v, TextWindow& w) {
  UncoverEdgeAndShift(v, w, {w.left, w.top, Right(w), w.top}, 0, 1);
}

void MoveTextWindowUp(Vorn& v, TextWindow& w) {
  UncoverEdgeAndShift(v, w, {w.left, Bottom(w), Right(w), Bottom(w)}, 0, -1);
}

}  // namespace vorn
