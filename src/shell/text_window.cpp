#include "shell/text_window.h"

#include "shell/markup.h"
#include "shell/screen.h"
#include "shell/text.h"
#include "vorn.h"

namespace vorn {
namespace {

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

void RestoreColumn(Vorn& v, const TextWindow& w, int column) {
  for (int row = w.top; row <= Bottom(w); ++row)
    v.con().PutCell(column, row, w.saved_screen[TextConsole::Index(column, row)]);
}

void RestoreRow(Vorn& v, const TextWindow& w, int row) {
  for (int column = w.left; column <= Right(w); ++column)
    v.con().PutCell(column, row, w.saved_screen[TextConsole::Index(column, row)]);
}

}  // namespace

void OpenTextWindow(Vorn& v, TextWindow& w) {
  SaveCursor(v);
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
    if (k < w.item_count) con.Write("\r\n");
  }
}

void CloseTextWindow(Vorn& v, TextWindow& w) {
  v.con().RestoreCells(w.saved_screen);
  v.con().SetBackground(0);
  v.con().SetTextColor(7);
  RestoreCommandArea(v);
  v.con().GotoXY(w.cursor_column, w.cursor_row);
}

void MoveTextWindowRight(Vorn& v, TextWindow& w) {
  RestoreColumn(v, w, w.left);
  ++w.left;
  SetWindowToRect(v, w);
}

void MoveTextWindowLeft(Vorn& v, TextWindow& w) {
  RestoreColumn(v, w, Right(w));
  --w.left;
  SetWindowToRect(v, w);
}

void MoveTextWindowDown(Vorn& v, TextWindow& w) {
  RestoreRow(v, w, w.top);
  ++w.top;
  SetWindowToRect(v, w);
}

void MoveTextWindowUp(Vorn& v, TextWindow& w) {
  RestoreRow(v, w, Bottom(w));
  --w.top;
  SetWindowToRect(v, w);
}

}  // namespace vorn
