// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/text_console.h"

#include <algorithm>
#include <cstring>

namespace vorn {

// Keeps a screen of character and attribute cells, with a text window, a cursor and a current
// attribute. Written characters land at the cursor, which is counted from 0 inside the window, and
// wrap and scroll within it; the Put methods take screen coordinates and leave the cursor alone.
// Changes pass through SetCell, or PutAttrs for attributes only, which mark cells dirty for
// TakeDirty and advance the top row's change count. The lights compare that count to learn whether
// row 1 was touched since they painted it.
void TextConsole::SetWindow(int left, int top, int right, int bottom) {
  left = std::clamp(left, 1, kColumns);
  // Clamped against the left edge already corrected, so a reversed window shrinks to one column
  // instead of getting a negative width.
  right = std::clamp(right, left, kColumns);
  top = std::clamp(top, 1, kRows);
  bottom = std::clamp(bottom, top, kRows);
  window_ = {left, top, right, bottom};
  cursor_x_ = cursor_y_ = 0;
}

void TextConsole::GotoXY(int column, int row) {
  const int x = column - 1, y = row - 1;
  // A position outside the window is ignored, not clamped: the cursor stays where it was.
  if (x < 0 || y < 0 || x > window_.right - window_.left || y > window_.bottom - window_.top)
    return;
  cursor_x_ = x;
  cursor_y_ = y;
}

void TextConsole::SetTextColor(int color) {
  // Colours from 16 up blink: 20 sets colour 4 and bit 7. A colour below 16 turns blinking off
  // again.
  const uint8_t blink = color >= 16 ? 0x80 : 0x00;
  attr_ = static_cast<uint8_t>((attr_ & 0x70) | (color & 0x0F) | blink);
}

void TextConsole::SetBackground(int color) {
  // The mask 0x8F keeps the text colour and the blink bit.
  attr_ = static_cast<uint8_t>((attr_ & 0x8F) | ((color & 0x07) << 4));
}

void TextConsole::Write(uint8_t ch) {
  switch (ch) {
    case 7:
      if (bell_) bell_();
      return;
    case 8:
      // Only moves the cursor, and not past the row's start; erasing takes a blank written over
      // the character, as line input does with "\b \b".
      if (cursor_x_ > 0) --cursor_x_;
      return;
    case 10:
      LineFeed();
      return;
    case 13:
      cursor_x_ = 0;
      return;
    default:
      break;
  }
  SetCell(Index(window_.left + cursor_x_, window_.top + cursor_y_), Cell{ch, attr_});
  // The wrap comes at once, not with the next character, so filling the last cell of the bottom
  // row scrolls the window.
  if (++cursor_x_ > window_.right - window_.left) {
    cursor_x_ = 0;
    LineFeed();
  }
}

void TextConsole::Write(std::string_view text) {
  for (char c : text) Write(static_cast<uint8_t>(c));
}

void TextConsole::ClearWindow() {
  for (int row = window_.top; row <= window_.bottom; ++row)
    for (int col = window_.left; col <= window_.right; ++col)
      SetCell(Index(col, row), Cell{' ', attr_});
  cursor_x_ = cursor_y_ = 0;
}

// The cursor stays where it is, and the blanks take the current attribute.
void TextConsole::ClearToEol() {
  const int row = window_.top + cursor_y_;
  for (int col = window_.left + cursor_x_; col <= window_.right; ++col)
    SetCell(Index(col, row), Cell{' ', attr_});
}

void TextConsole::PutCell(int column, int row, Cell cell) {
  if (column < 1 || column > kColumns || row < 1 || row > kRows) return;
  SetCell(Index(column, row), cell);
}

void TextConsole::PutAttr(int column, int row, uint8_t attr) {
  if (column < 1 || column > kColumns || row < 1 || row > kRows) return;
  const int i = Index(column, row);
  SetCell(i, Cell{cells_[i].ch, attr});
}

void TextConsole::PutAttrs(int column, int row, int width, uint8_t attr) {
  if (row < 1 || row > kRows) return;
  // A span wholly off the screen leaves last below first, so the loop does nothing.
  const int first = std::max(column, 1), last = std::min(column + width - 1, kColumns);
  // The lights' cells, several times a block during a scan: only the attribute is compared.
  bool changed = false;
  for (int i = Index(first, row), end = Index(last, row); i <= end; ++i) {
    if (cells_[size_t(i)].attr == attr) continue;
    cells_[size_t(i)].attr = attr;
    dirty_.set(size_t(i));
    changed = true;
  }
  if (!changed) return;
  any_dirty_ = true;
  // Adds the whole span even if one cell changed: the count shows that row 1 changed, not how many
  // cells did.
  if (row == 1) top_row_changes_ += uint64_t(last - first + 1);
}

void TextConsole::RestoreCells(const std::array<Cell, kCells>& cells) {
  // Going through SetCell marks only the cells that differ from the saved ones.
  for (int i = 0; i < kCells; ++i) SetCell(i, cells[i]);
}

// Hands over the marks and clears them, so the caller must act on every cell returned; the next
// call reports only later changes.
std::bitset<TextConsole::kCells> TextConsole::TakeDirty() {
  auto taken = dirty_;
  dirty_.reset();
  any_dirty_ = false;
  return taken;
}

void TextConsole::MarkAllDirty() {
  dirty_.set();
  any_dirty_ = true;
}

void TextConsole::SetCell(int index, Cell cell) {
  // Rewriting a cell with the same content is no change: it is neither marked dirty nor counted.
  if (cells_[index] == cell) return;
  cells_[index] = cell;
  dirty_.set(index);
  any_dirty_ = true;
  if (index < kColumns) ++top_row_changes_;
}

void TextConsole::LineFeed() {
  // The column is kept; only a carriage return goes back to the row's start.
  if (cursor_y_ < window_.bottom - window_.top)
    ++cursor_y_;
  else
    ScrollUp();
}

void TextConsole::ScrollUp() {
  const int width = window_.right - window_.left + 1;
  // Runs from the top down so that each row is copied up before it is overwritten. In a one-row
  // window nothing is copied and the row is just blanked.
  for (int row = window_.top; row < window_.bottom; ++row) {
    const Cell* below = &cells_[Index(window_.left, row + 1)];
    // Rows are often alike (a scan's map of good blocks): one that already holds the cells
    // of the row below stays as it is.
    if (std::memcmp(below, &cells_[Index(window_.left, row)], size_t(width) * sizeof(Cell)) == 0)
      continue;
    // Only the window's columns move; cells beside it keep their content.
    for (int k = 0; k < width; ++k) SetCell(Index(window_.left + k, row), below[k]);
  }
  for (int col = window_.left; col <= window_.right; ++col)
    SetCell(Index(col, window_.bottom), Cell{' ', attr_});
}

}  // namespace vorn
