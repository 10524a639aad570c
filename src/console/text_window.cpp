// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/text_window.h"

#include <algorithm>

#include "console/console.h"
#include "console/markup.h"
#include "console/screen.h"
#include "console/text.h"

namespace vorn {
namespace {

// The last column, itself part of the window: left 10 and width 20 give columns 10 to 30, which is
// 21 columns.
int Right(const TextWindow& w) {
  return w.left + w.width;
}
int Bottom(const TextWindow& w) {
  return w.top + w.height;
}
uint8_t Width(const TextWindow& w) {
  return static_cast<uint8_t>(w.width);
}

void SetWindowToRect(Console& c, const TextWindow& w) {
  c.con().SetWindow(w.left, w.top, Right(w), Bottom(w));
}

// Uncovers one edge of the rectangle from the screen as it was at opening, then shifts the
// rectangle by (dx, dy) and makes it the text window. Cells off the screen are skipped.
void UncoverEdgeAndShift(Console& c, TextWindow& w, TextRect edge, int dx, int dy) {
  // The clamp keeps Index within the 2000 cells when an edge lies partly off the screen; an edge
  // wholly outside gives an empty loop.
  for (int row = std::max(edge.top, 1); row <= std::min(edge.bottom, TextConsole::kRows); ++row)
    for (int column = std::max(edge.left, 1); column <= std::min(edge.right, TextConsole::kColumns);
         ++column)
      c.con().PutCell(column, row, w.saved_screen[TextConsole::Index(column, row)]);
  w.left = static_cast<int8_t>(w.left + dx);
  w.top = static_cast<int8_t>(w.top + dy);
  SetWindowToRect(c, w);
}

}  // namespace

// The screen and cursor must be captured before SetWindowToRect homes the cursor and drawing
// overwrites cells; the moves and CloseTextWindow rely on that copy.
void OpenTextWindow(Console& c, TextWindow& w) {
  SaveCursor(c);
  w.saved_screen = c.con().Cells();
  w.cursor_column = static_cast<uint8_t>(c.con().WhereX());
  w.cursor_row = static_cast<uint8_t>(c.con().WhereY());
  SetWindowToRect(c, w);
  DrawTextWindow(c, w);
}

void DrawTextWindow(Console& c, TextWindow& w) {
  TextConsole& con = c.con();
  SetWindowToRect(c, w);
  con.GotoXY(1, 1);
  con.SetTextColor(15);
  con.SetBackground(7);
  con.ClearToEol();
  con.Write(CenterText(w.title, Width(w)));
  // Rows top to top + height make height + 1 rows, so this is the last one. Items start on row 2.
  con.GotoXY(1, w.height + 1);
  con.ClearToEol();
  con.Write(CenterText(w.footer, Width(w)));
  con.SetBackground(1);
  DrawTextWindowItems(c, w);
}

// Positions are relative to the current text window, so the rectangle must already be set. Title
// and footer stay untouched, which suits a mere change of selection.
void DrawTextWindowItems(Console& c, TextWindow& w) {
  TextConsole& con = c.con();
  con.GotoXY(1, 2);
  for (int k = 1; k <= w.item_count && k <= TextWindow::kMaxItems; ++k) {
    const std::string text = CenterText(w.items[k - 1], Width(w));
    // Colours are set for each item because the one before may have been the highlighted one. The
    // attribute starts as 20h here (2 x 16 + 0) and 1Fh otherwise.
    if (k == w.selected) {
      con.SetBackground(2);
      con.SetTextColor(0);
      PrintMarkupBlack(c, text);
    } else {
      con.SetBackground(1);
      con.SetTextColor(15);
      PrintMarkup(c, text);
    }
    con.ClearToEol();
    if (k < w.item_count) con.Write("\r\n");
  }
}

void CloseTextWindow(Console& c, TextWindow& w) {
  c.con().RestoreCells(w.saved_screen);
  c.con().SetBackground(0);
  c.con().SetTextColor(7);
  RestoreCommandArea(c);
  // The saved position is relative to the window in force at opening, so it is set last, after
  // RestoreCommandArea.
  c.con().GotoXY(w.cursor_column, w.cursor_row);
}

// Moving right frees the old left column, taken from the rectangle before it shifts. Cells still
// covered keep the old drawing until the caller redraws.
void MoveTextWindowRight(Console& c, TextWindow& w) {
  UncoverEdgeAndShift(c, w, {w.left, w.top, w.left, Bottom(w)}, 1, 0);
}

void MoveTextWindowLeft(Console& c, TextWindow& w) {
  UncoverEdgeAndShift(c, w, {Right(w), w.top, Right(w), Bottom(w)}, -1, 0);
}

void MoveTextWindowDown(Console& c, TextWindow& w) {
  UncoverEdgeAndShift(c, w, {w.left, w.top, Right(w), w.top}, 0, 1);
}

void MoveTextWindowUp(Console& c, TextWindow& w) {
  UncoverEdgeAndShift(c, w, {w.left, Bottom(w), Right(w), Bottom(w)}, 0, -1);
}

}  // namespace vorn
