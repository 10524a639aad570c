// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/screen.h"

#include <gtest/gtest.h>

#include <string>

#include "support/console_harness.h"

namespace vorn {
namespace {

using test::ConsoleHarness;

// Row 25 blue as the start-up screen leaves it, and the command area as the window.
void DrawStatusRowAndCommandArea(ConsoleHarness& h) {
  PutTextAttr(h.con, 1, 25, 0x1F, std::string(80, ' '));
  h.console.SetWindow(1, 3, 59, 24);
  h.console.GotoXY(1, 1);
}

TEST(Screen, ClockDrawsTimeAndPutsCursorBack) {
  ConsoleHarness h({9, 5, 7, 0});
  DrawStatusRowAndCommandArea(h);
  h.console.Write("abc");
  h.console.SetTextColor(12);
  DrawClock(h.con);
  EXPECT_EQ(h.Text(69, 25, 12), " | 09:05:07 ");  // columns 69-79, then the row's blank
  for (int col = 69; col <= 80; ++col) EXPECT_EQ(h.Attr(col, 25), 0x1F) << col;
  EXPECT_EQ(h.CursorX(), 4);
  EXPECT_EQ(h.CursorY(), 3);
  EXPECT_EQ(h.console.TextAttr(), 0x0F);  // white on black: only the background is put back
  h.console.Write("d");
  EXPECT_EQ(h.Attr(4, 3), 0x0F);
}

TEST(Screen, ClockIsRedrawnOnlyOnANewSecond) {
  ConsoleHarness h({9, 0, 0, 0});
  DrawStatusRowAndCommandArea(h);
  TickClock(h.con);  // the first tick draws it, even at second 0
  EXPECT_EQ(h.Text(72, 25, 8), "09:00:00");
  h.console.PutCell(80, 25, {'#', 0x1F});
  h.clock.AdvanceUs(990'000);
  h.console.TakeDirty();
  TickClock(h.con);
  EXPECT_FALSE(h.console.AnyDirty());  // same second: row 25 untouched
  h.clock.AdvanceUs(10'000);
  TickClock(h.con);
  EXPECT_EQ(h.Text(72, 25, 8), "09:00:01");
}

TEST(Screen, RestoreCommandAreaLeavesOtherWindows) {
  ConsoleHarness h;
  h.console.SetWindow(61, 5, 79, 18);
  h.con.saved_cursor = {7, 2};
  RestoreCommandArea(h.con);
  EXPECT_EQ(h.console.Window(), (TextRect{1, 3, 59, 24}));
  EXPECT_EQ(h.CursorX(), 7);
  EXPECT_EQ(h.CursorY(), 4);
}

TEST(Screen, PutTextWritesCellsWithoutMovingTheCursor) {
  ConsoleHarness h;
  h.console.SetWindow(1, 3, 59, 24);
  h.console.GotoXY(5, 5);
  PutTextAttr(h.con, 43, 1, 0x1E, "HPA");
  PutTextColors(h.con, 46, 1, 14, 4, "PWD");
  PutTextAttr(h.con, 79, 2, 0x07, "xyz");  // the caller keeps it in the row; no wrap either way
  EXPECT_EQ(h.Text(43, 1, 6), "HPAPWD");
  EXPECT_EQ(h.Attr(43, 1), 0x1E);
  EXPECT_EQ(h.Attr(48, 1), 0x4E);
  EXPECT_EQ(h.Text(79, 2, 2), "xy");
  EXPECT_EQ(h.Row(3), "");
  EXPECT_EQ(h.CursorX(), 5);
  EXPECT_EQ(h.CursorY(), 7);
}

// A read-out keeps its field's right end: a short number is right-aligned in the field, a
// long one takes the cells before it, never those after.
TEST(Screen, FieldGrowsLeftwardsOnlyAsFarAsItsTextNeeds) {
  const struct {
    std::string_view text;
    std::string_view cells;  // columns 8 to 16
  } cases[] = {
      {"42", "  [   42]"},
      {"12345", "  [12345]"},
      {"123456", "  123456]"},
      {"12345678", "12345678]"},
  };
  for (const auto& c : cases) {
    ConsoleHarness h;
    PutTextAttr(h.con, 10, 2, 0x07, "[     ]");
    PutFieldAttr(h.con, 11, 2, 0x0B, c.text, 5);
    EXPECT_EQ(h.Text(8, 2, 9), c.cells) << c.text;
    EXPECT_EQ(h.Attr(15, 2), 0x0B);
  }
}

}  // namespace
}  // namespace vorn
