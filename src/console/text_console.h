// SPDX-License-Identifier: GPL-2.0-or-later
// The 80x25 colour text screen: 2000 cells of a CP866 character and an attribute byte
// (background x 16 + foreground, bit 7 blink), a current text window, a cursor relative to it
// and the current colours. The cell buffer is the truth; the terminal only renders it.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <string_view>

namespace vorn {

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};
static_assert(sizeof(Cell) == 2, "cells compare as bytes");

// A rectangle in screen coordinates, 1-based and inclusive.
struct TextRect {
  int left = 1, top = 1, right = 80, bottom = 25;
  friend bool operator==(const TextRect&, const TextRect&) = default;
};

class TextConsole {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;
  static constexpr int kCells = kColumns * kRows;

  // Window: the rectangle writing and clearing are confined to; setting it homes the cursor.
  void SetWindow(int left, int top, int right, int bottom);
  TextRect Window() const { return window_; }

  // Cursor, 1-based within the window. Positions outside the window are ignored.
  void GotoXY(int column, int row);
  int WhereX() const { return cursor_x_ + 1; }
  int WhereY() const { return cursor_y_ + 1; }
  int CursorScreenX() const { return window_.left + cursor_x_; }
  int CursorScreenY() const { return window_.top + cursor_y_; }

  // Colours: text 0-15 (16 and above: that colour mod 16 with blink), background 0-7.
  void SetTextColor(int color);
  void SetBackground(int color);
  uint8_t TextAttr() const { return attr_; }
  void SetTextAttr(uint8_t attr) { attr_ = attr; }

  // Writes at the cursor in the current colours; 7, 8, 10 and 13 are controls.
  void Write(uint8_t ch);
  void Write(std::string_view text);
  void ClearWindow();
  void ClearToEol();

  // Direct cell access in screen coordinates (1-based); never moves the cursor.
  Cell GetCell(int column, int row) const { return cells_[Index(column, row)]; }
  void PutCell(int column, int row, Cell cell);
  void PutAttr(int column, int row, uint8_t attr);
  // The attribute of `width` cells from column on, clipped to the row.
  void PutAttrs(int column, int row, int width, uint8_t attr);
  const std::array<Cell, kCells>& Cells() const { return cells_; }
  void RestoreCells(const std::array<Cell, kCells>& cells);

  // Counts the changes to row 1's cells, so that what draws there can tell whether anyone
  // else has written it since.
  uint64_t TopRowChanges() const { return top_row_changes_; }

  // Change tracking for the renderer: cells written since the last TakeDirty.
  bool AnyDirty() const { return any_dirty_; }
  std::bitset<kCells> TakeDirty();
  void MarkAllDirty();

  // Called for a bell byte (7); nothing is written.
  void SetBellHandler(std::function<void()> bell) { bell_ = std::move(bell); }

  static int Index(int column, int row) { return (row - 1) * kColumns + (column - 1); }

 private:
  void SetCell(int index, Cell cell);
  void LineFeed();
  void ScrollUp();

  std::array<Cell, kCells> cells_{};
  std::bitset<kCells> dirty_;
  bool any_dirty_ = false;
  uint64_t top_row_changes_ = 0;
  TextRect window_{};
  int cursor_x_ = 0, cursor_y_ = 0;  // 0-based within the window
  uint8_t attr_ = 0x07;
  std::function<void()> bell_;
};

}  // namespace vorn
