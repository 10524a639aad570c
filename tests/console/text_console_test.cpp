// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/text_console.h"

#include <gtest/gtest.h>

#include "console/cp866.h"

namespace vorn {
namespace {

std::string RowText(const TextConsole& c, int row, int from = 1, int to = 80) {
  std::string s;
  for (int col = from; col <= to; ++col) s += static_cast<char>(c.GetCell(col, row).ch);
  return s;
}

TEST(TextConsole, WrapsAtWindowEdgeAndScrollsInsideWindow) {
  TextConsole c;
  c.SetWindow(1, 3, 59, 24);
  c.Write("x");
  for (int i = 0; i < 22; ++i) c.Write("\r\n");
  EXPECT_EQ(c.WhereY(), 22);
  EXPECT_EQ(c.GetCell(1, 3).ch, ' ');  // the row holding x scrolled off the top of the window
  c.GotoXY(59, 22);
  c.Write("ab");
  EXPECT_EQ(c.GetCell(59, 23).ch, 'a');  // scrolled up by the wrap
  EXPECT_EQ(c.GetCell(1, 24).ch, 'b');
  EXPECT_EQ(c.WhereX(), 2);
}

// A scroll moves every row of the window up, alike rows (a map of good blocks) as well as
// different ones, leaves the cells outside the window, and marks exactly the cells it changed.
TEST(TextConsole, ScrollMovesAlikeAndDifferentRowsAndMarksWhatChanged) {
  TextConsole c;
  c.SetWindow(3, 2, 6, 6);
  const char* rows[] = {"aaaa", "aaaa", "abca", "abca", "zzzz"};
  for (int r = 0; r < 5; ++r)
    for (int k = 0; k < 4; ++k) c.PutCell(3 + k, 2 + r, Cell{uint8_t(rows[r][k]), 0x07});
  c.PutCell(7, 3, Cell{'#', 0x07});
  c.TakeDirty();
  c.GotoXY(1, 5);
  c.Write("\r\n");
  const char* after[] = {"aaaa", "abca", "abca", "zzzz", "    "};
  for (int r = 0; r < 5; ++r) EXPECT_EQ(RowText(c, 2 + r, 3, 6), after[r]) << r;
  EXPECT_EQ(c.GetCell(7, 3).ch, '#');
  const auto dirty = c.TakeDirty();
  EXPECT_EQ(dirty.count(), 2u + 4u + 4u);  // bc over aa, zzzz over abca, the blank row
  EXPECT_TRUE(dirty.test(size_t(TextConsole::Index(4, 3))));
  EXPECT_FALSE(dirty.test(size_t(TextConsole::Index(3, 3))));
}

TEST(TextConsole, ControlBytesMoveTheCursorOnly) {
  TextConsole c;
  int bells = 0;
  c.SetBellHandler([&] { ++bells; });
  c.Write("ab\b\bc\a");
  EXPECT_EQ(RowText(c, 1, 1, 2), "cb");
  EXPECT_EQ(bells, 1);
  c.Write(std::string_view("\x01\x7F", 2));  // written as glyphs
  EXPECT_EQ(c.GetCell(2, 1).ch, 0x01);
  EXPECT_EQ(c.GetCell(3, 1).ch, 0x7F);
}

TEST(TextConsole, Cp866LiteralsConvertAtCompileTime) {
  static_assert("░▒▓█"_cp == "\xB0\xB1\xB2\xDB");
  static_assert("■ Да"_cp == "\xFE \x84\xA0");
  EXPECT_EQ(Cp866ToUnicode(0xFE), U'■');
  EXPECT_EQ(UnicodeToCp866(U'я'), 0xEF);
}

}  // namespace
}  // namespace vorn
