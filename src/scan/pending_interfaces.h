// FIXME: stand-in declarations of shell pieces that have not landed yet (tag line, key poll,
// line input, text windows). Replaced by the shell's own headers when they are merged.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text_console.h"

namespace vorn {

struct Vorn;

std::string_view TagLine();
void PollKey(Vorn& v);
std::string ReadLine(Vorn& v, int max_length);

struct TextWindow {
  int8_t Left = 1, Top = 1, Width = 0, Height = 0;
  uint8_t CursorColumn = 1, CursorRow = 1;
  int8_t Selected = 1;
  std::string Title, Footer;
  uint8_t ItemCount = 0;
  std::array<std::string, 25> Items;  // numbered from 1
  std::array<Cell, TextConsole::kCells> SavedScreen{};
};

void OpenTextWindow(Vorn& v, TextWindow& w);
void DrawTextWindow(Vorn& v, TextWindow& w);
void DrawTextWindowItems(Vorn& v, TextWindow& w);
void CloseTextWindow(Vorn& v, TextWindow& w);
void MoveTextWindowRight(Vorn& v, TextWindow& w);
void MoveTextWindowLeft(Vorn& v, TextWindow& w);
void MoveTextWindowDown(Vorn& v, TextWindow& w);
void MoveTextWindowUp(Vorn& v, TextWindow& w);

}  // namespace vorn
