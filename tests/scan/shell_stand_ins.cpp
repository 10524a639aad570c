// FIXME: minimal stand-ins for shell routines that have not landed on this branch yet, so that
// the scan tests link. Delete this file when the shell branch is merged.
#include <charconv>
#include <cstdint>
#include <string>

#include "scan/pending_interfaces.h"
#include "shell/markup.h"
#include "shell/screen.h"
#include "shell/text.h"
#include "vorn.h"

namespace vorn {

// Converts numbers to and from text, prints colour markup, reads keys and handles pop-up text
// windows on the console of v. A window is opened first, which stores the screen and cursor in the
// TextWindow; moving and closing it depend on that copy. The move routines only repair the
// uncovered edge and shift the position, so DrawTextWindow has to follow. Closing puts the stored
// cells, the command area and the cursor back.
std::string IntToText(int32_t value) {
  return std::to_string(value);
}
std::string TwoDigitText(uint16_t value) {
  return (value < 10 ? "0" : "") + std::to_string(value);
}
// Pads on the left only: 10 characters in width 20 get (20 - 10) / 2 + 1 = 6 blanks, and callers
// clear the rest of the row. The early return also keeps the unsigned subtraction from wrapping
// when the text is longer than the width.
std::string CenterText(std::string_view text, uint8_t width) {
  if (text.size() + 1 >= width) return std::string(text);
  return std::string((width - text.size()) / 2 + 1, ' ') + std::string(text);
}
// Accepts leading blanks, a sign and then $ for hexadecimal, so "-$10" is -16. Empty text, a lone
// sign or $, and numbers outside 32 bits give nullopt.
std::optional<int32_t> TextToInt(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  bool negative = false;
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (!text.empty() && text.front() == '$') {
    base = 16;
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // 64 bits, because the sign is applied after parsing: 2147483648 does not fit int32_t, but
  // -2147483648 does.
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // Parsing must use up the whole text; "12x" stops at the x and is refused.
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

namespace {
void Markup(Vorn& v, std::string_view t, bool black) {
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '\\' && i + 1 < t.size() && t[i + 1] >= '0' && t[i + 1] <= '9') {
      int color = t[i + 1] - '0';
      size_t used = 2;
      // The second digit joins only if the colour stays at 15 or below: \14 is colour 14, but \19
      // is colour 1 followed by the text 9.
      if (i + 2 < t.size() && t[i + 2] >= '0' && t[i + 2] <= '9' &&
          color * 10 + (t[i + 2] - '0') <= 15) {
        color = color * 10 + (t[i + 2] - '0');
        used = 3;
      }
      // In black mode the codes are still consumed, so they never show as text.
      v.con().SetTextColor(black ? 0 : color);
      // The loop's own increment skips the last character of the code.
      i += used - 1;
      continue;
    }
    v.con().Write(static_cast<uint8_t>(t[i]));
  }
}
}  // namespace

void PrintMarkup(Vorn& v, std::string_view text) {
  Markup(v, text, false);
}
void PrintMarkupBlack(Vorn& v, std::string_view text) {
  Markup(v, text, true);
}
void ColorClearToEol(Vorn& v, int color) {
  v.con().SetTextColor(color);
  v.con().ClearToEol();
}
void DrawClock(Vorn&) {}
void SaveCursor(Vorn& v) {
  v.saved_cursor = {v.con().WhereX(), v.con().WhereY()};
}
// The window is set before the cursor because GotoXY counts from the window's corner.
void RestoreCommandArea(Vorn& v) {
  v.con().SetWindow(kCommandLeft, kCommandTop, kCommandRight, kCommandBottom);
  v.con().GotoXY(v.saved_cursor.column, v.saved_cursor.row);
}
void PutTextAttr(Vorn& v, int column, int row, uint8_t attr, std::string_view text) {
  for (char c : text) {
    if (column > 80) break;
    v.con().PutCell(column++, row, Cell{static_cast<uint8_t>(c), attr});
  }
}
// Packs both colours into one byte, background in the high four bits: 15 on 1 gives 31.
void PutTextColors(Vorn& v, int column, int row, int foreground, int background,
                   std::string_view text) {
  PutTextAttr(v, column, row, static_cast<uint8_t>(background * 16 + foreground), text);
}

std::string_view TagLine() {
  return "VORN 0.1 | ATA diagnostic console";
}
// Asks for a waiting key first, so it does not block; without one, last_key becomes kNoKey rather
// than keeping the previous key.
void PollKey(Vorn& v) {
  v.shell.last_key = v.m.keys.KeyWaiting() ? v.m.keys.ReadKey() : kNoKey;
}
// Blocks until Enter. Keys beyond max_length are dropped without an echo, and Backspace on an
// empty line does nothing, since 8 fails the test for printable keys too.
std::string ReadLine(Vorn& v, int max_length) {
  std::string line;
  for (;;) {
    const uint8_t key = v.m.keys.ReadKey();
    if (key == 13) return line;
    if (key == 8 && !line.empty()) {
      line.pop_back();
      // Steps back, blanks the character and steps back again.
      v.con().Write("\b \b");
    } else if (key >= 32 && static_cast<int>(line.size()) < max_length) {
      line += static_cast<char>(key);
      v.con().Write(key);
    }
  }
}

// Items count from 1 and start on row 2, below the title. The rest of each row is cleared in the
// item's background, so the selection bar reaches the right edge.
void DrawTextWindowItems(Vorn& v, TextWindow& w) {
  TextConsole& con = v.con();
  con.GotoXY(1, 2);
  for (int k = 1; k <= w.ItemCount; ++k) {
    const std::string text =
        CenterText(w.Items[static_cast<size_t>(k)], static_cast<uint8_t>(w.Width));
    if (k == w.Selected) {
      con.SetBackground(2);
      // Needed although the markup is printed black: an item without colour codes would keep the
      // previous colour.
      con.SetTextColor(0);
      PrintMarkupBlack(v, text);
    } else {
      con.SetBackground(1);
      con.SetTextColor(15);
      PrintMarkup(v, text);
    }
    con.ClearToEol();
    if (k != w.ItemCount) con.Write("\r\n");
  }
}
void DrawTextWindow(Vorn& v, TextWindow& w) {
  TextConsole& con = v.con();
  // Both corners are inside, so the box has Width + 1 columns and Height + 1 rows; the footer goes
  // on row Height + 1.
  con.SetWindow(w.Left, w.Top, w.Left + w.Width, w.Top + w.Height);
  con.GotoXY(1, 1);
  con.SetTextColor(15);
  con.SetBackground(7);
  con.ClearToEol();
  con.Write(CenterText(w.Title, static_cast<uint8_t>(w.Width)));
  con.GotoXY(1, w.Height + 1);
  con.ClearToEol();
  con.Write(CenterText(w.Footer, static_cast<uint8_t>(w.Width)));
  con.SetBackground(1);
  DrawTextWindowItems(v, w);
}
void OpenTextWindow(Vorn& v, TextWindow& w) {
  SaveCursor(v);
  // Must be taken before drawing, which overwrites the cells and moves the cursor.
  w.SavedScreen = v.con().Cells();
  w.CursorColumn = static_cast<uint8_t>(v.con().WhereX());
  w.CursorRow = static_cast<uint8_t>(v.con().WhereY());
  DrawTextWindow(v, w);
}
void CloseTextWindow(Vorn& v, TextWindow& w) {
  v.con().RestoreCells(w.SavedScreen);
  v.con().SetBackground(0);
  v.con().SetTextColor(7);
  RestoreCommandArea(v);
  // Uses the window's own copy, as v.saved_cursor is shared and may have been overwritten by
  // another SaveCursor while the window was open.
  v.con().GotoXY(w.CursorColumn, w.CursorRow);
}
namespace {
void RestoreColumn(Vorn& v, TextWindow& w, int column) {
  for (int row = w.Top; row <= w.Top + w.Height; ++row)
    v.con().PutCell(column, row,
                    w.SavedScreen[static_cast<size_t>(TextConsole::Index(column, row))]);
}
void RestoreRow(Vorn& v, TextWindow& w, int row) {
  for (int column = w.Left; column <= w.Left + w.Width; ++column)
    v.con().PutCell(column, row,
                    w.SavedScreen[static_cast<size_t>(TextConsole::Index(column, row))]);
}
}  // namespace
// The edge is restored before Left changes: with Left 10 and Width 20, column 10 is repaired and
// the box then covers 11 to 31. No screen limit is checked here, so the caller must stop at the
// edge.
void MoveTextWindowRight(Vorn& v, TextWindow& w) {
  RestoreColumn(v, w, w.Left);
  ++w.Left;
}
void MoveTextWindowLeft(Vorn& v, TextWindow& w) {
  RestoreColumn(v, w, w.Left + w.Width);
  --w.Left;
}
void MoveTextWindowDown(Vorn& v, TextWindow& w) {
  RestoreRow(v, w, w.Top);
  ++w.Top;
}
// Moving up uncovers the bottom row, Top + Height, which must be worked out from the old Top.
void MoveTextWindowUp(Vorn& v, TextWindow& w) {
  RestoreRow(v, w, w.Top + w.Height);
  --w.Top;
}

}  // namespace vorn
