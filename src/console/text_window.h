// SPDX-License-Identifier: GPL-2.0-or-later
// Pop-up menus over the text screen: a title row, items with one highlighted, a footer row.
// Opening saves the whole screen; closing puts it back exactly, cursor included.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/text_console.h"

namespace vorn {

struct Console;

struct TextWindow {
  static constexpr int kMaxItems = 24;

  // Spans columns left..left+width and rows top..top+height (screen coordinates).
  int8_t left = 1, top = 1, width = 0, height = 0;
  uint8_t cursor_column = 1, cursor_row = 1;  // where the cursor was when the window opened
  int8_t selected = 1;                        // the highlighted item, from 1
  std::string title, footer;                  // plain text, at most 60 characters
  uint8_t item_count = 0;
  std::array<std::string, kMaxItems> items;  // items[0] is item 1; markup allowed
  std::array<Cell, TextConsole::kCells> saved_screen{};
};

// The caller keeps the rectangle on the screen, item_count at most height - 1 and the texts
// within the width; nothing is clipped.
void OpenTextWindow(Console& c, TextWindow& w);
void DrawTextWindow(Console& c, TextWindow& w);
void DrawTextWindowItems(Console& c, TextWindow& w);
void CloseTextWindow(Console& c, TextWindow& w);
// Each move uncovers one edge from the saved screen; the caller then calls DrawTextWindow.
void MoveTextWindowRight(Console& c, TextWindow& w);
void MoveTextWindowLeft(Console& c, TextWindow& w);
void MoveTextWindowDown(Console& c, TextWindow& w);
void MoveTextWindowUp(Console& c, TextWindow& w);

}  // namespace vorn
