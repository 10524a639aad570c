// FIXME: stand-ins for the shell's markup, text and screen routines until the shell branch is
// merged; delete this file then (it would collide with the real definitions).
#include <cctype>
#include <string>

#include "shell/markup.h"
#include "shell/screen.h"
#include "shell/text.h"
#include "vorn.h"

namespace vorn {

// A backslash and one or two digits set the text colour, which stays set after the call; a
// backslash before anything else is printed as it is.
void PrintMarkup(Vorn& v, std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() &&
        std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
      int color = text[++i] - '0';
      // The second digit is taken only if the colour stays within 15: \15 gives 15, but \16 gives
      // colour 1 and prints a 6.
      if (i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1])) &&
          color * 10 + (text[i + 1] - '0') <= 15)
        color = color * 10 + (text[++i] - '0');
      v.con().SetTextColor(color);
      continue;
    }
    v.con().Write(static_cast<uint8_t>(text[i]));
  }
}

void ColorClearToEol(Vorn& v, int color) {
  v.con().SetTextColor(color);
  v.con().ClearToEol();
}

// There is one slot, so a second save before the restore loses the first position.
void SaveCursor(Vorn& v) {
  v.saved_cursor = {v.con().WhereX(), v.con().WhereY()};
}

void RestoreCommandArea(Vorn& v) {
  v.con().SetWindow(kCommandLeft, kCommandTop, kCommandRight, kCommandBottom);
  v.con().GotoXY(v.saved_cursor.column, v.saved_cursor.row);
}

void DrawClock(Vorn& v) {
  // Must precede SetWindow, since RestoreCommandArea goes back to this position.
  SaveCursor(v);
  const TimeOfDay t = v.m.clock.Time();
  v.con().SetWindow(69, 25, 80, 25);
  v.con().SetBackground(1);
  PrintMarkup(v, R"(\15 | )" + TwoDigitText(t.hour) + ":" + TwoDigitText(t.minute) + ":" +
                     TwoDigitText(t.second));
  v.con().SetBackground(0);
  RestoreCommandArea(v);
}

void PutTextAttr(Vorn& v, int column, int row, uint8_t attr, std::string_view text) {
  for (size_t k = 0; k < text.size(); ++k)
    v.con().PutCell(column + static_cast<int>(k), row, Cell{static_cast<uint8_t>(text[k]), attr});
}

std::string IntToText(int32_t value) {
  return std::to_string(value);
}

// Pads but never cuts: 7 gives 07, 123 stays 123.
std::string TwoDigitText(uint16_t value) {
  return (value < 10 ? "0" : "") + std::to_string(value);
}

std::optional<int32_t> TextToInt(std::string_view text) {
  std::string s(text);
  if (s.empty()) return std::nullopt;
  size_t used = 0;
  try {
    const long long value = std::stoll(s, &used, 10);
    // stoll stops at the first non-digit, so "12x" uses 2 of 3 characters and is refused, as is
    // 2147483648; leading blanks and a sign pass.
    if (used != s.size() || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(value);
  } catch (...) {
    // stoll throws when there are no digits or the value overflows long long.
    return std::nullopt;
  }
}

}  // namespace vorn
