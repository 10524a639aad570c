// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/markup.h"

#include "console/console.h"

namespace vorn {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// A code is one or two characters after the backslash; anything but digits reads as 0.
int CodeValue(std::string_view code) {
  int value = 0;
  for (char c : code) {
    if (!IsDigit(c)) return 0;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Writes `text`, calling `set_color` for every colour code. A code consumes its backslash and
// digits; the character right after a code is always written, even a backslash.
template <typename SetColor>
void WriteMarkup(TextConsole& con, std::string_view text, SetColor set_color) {
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    if (i + 1 < n && text[i] == '\\' && text[i + 1] != '\\') {
      const size_t start = ++i;
      if (i + 1 < n && IsDigit(text[i + 1])) ++i;
      set_color(CodeValue(text.substr(start, i - start + 1)));
      ++i;
    }
    if (i < n) con.Write(static_cast<uint8_t>(text[i]));
    ++i;
  }
}

}  // namespace

void PrintMarkup(Console& c, std::string_view text) {
  TextConsole& con = c.con();
  WriteMarkup(con, text, [&](int color) { con.SetTextColor(color); });
}

void PrintMarkupBlack(Console& c, std::string_view text) {
  TextConsole& con = c.con();
  WriteMarkup(con, text, [&](int) { con.SetTextColor(0); });
}

void LineBreak(Console& c) {
  c.con().Write("\r\n");
}

void ColorClearToEol(Console& c, int color) {
  c.con().SetTextColor(color);
  c.con().ClearToEol();
}

}  // namespace vorn
