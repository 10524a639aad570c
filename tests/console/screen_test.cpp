#include "console/screen.h"

#include <gtest/gtest.h>

#include "device/indicators.h"
#include "shell/startup_screen.h"
#include "support/shell_harness.h"

namespace vorn {
namespace {

using test::ShellHarness;

TEST(Screen, StartupScreenRows) {
  ShellHarness h;
  h.v.flags.busy = true;
  h.v.shell.exit_requested = true;
  DrawStartupScreen(h.v);
  EXPECT_EQ(h.Text(1, 1, 80),
            "   ERR INDX CORR DREQ DRSC WRFT DRDY BUSY        AMNF T0NF ABRT IDNF UNCR BBK   ");
  EXPECT_EQ(h.Text(1, 2, 80),
            "  [ Drive parameters - PRESS F2 to DETECT ]   [        Current position       ] ");
  for (int col = 1; col <= 80; ++col) EXPECT_EQ(h.Attr(col, 1), 0x08) << col;
  EXPECT_EQ(h.Attr(3, 2), 0x08);  // [
  EXPECT_EQ(h.Attr(5, 2), 0x07);  // Drive parameters ...
  EXPECT_EQ(h.Attr(41, 2), 0x07);
  EXPECT_EQ(h.Attr(43, 2), 0x08);  // ]
  EXPECT_EQ(h.Attr(56, 2), 0x07);  // Current position
  EXPECT_EQ(h.Attr(79, 2), 0x08);
  EXPECT_EQ(h.Row(25).substr(0, 6), " VORN ");
  for (int col = 1; col <= 80; ++col) EXPECT_EQ(h.Attr(col, 25), 0x1F) << col;
  EXPECT_EQ(h.Row(3), "");
  EXPECT_FALSE(h.v.flags.busy);
  EXPECT_FALSE(h.v.shell.exit_requested);
  EXPECT_EQ(h.console.Window(), (TextRect{1, 3, 59, 24}));
  EXPECT_EQ(h.CursorX(), 1);
  EXPECT_EQ(h.CursorY(), 3);
  EXPECT_EQ(h.console.TextAttr(), 0x07);
}

TEST(Screen, ClockDrawsTimeAndPutsCursorBack) {
  ShellHarness h(nullptr, {9, 5, 7, 0});
  DrawStartupScreen(h.v);
  h.console.Write("abc");
  h.console.SetTextColor(12);
  DrawClock(h.v);
  EXPECT_EQ(h.Text(69, 25, 12), " | 09:05:07 ");  // columns 69-79, then the row's blank
  for (int col = 69; col <= 80; ++col) EXPECT_EQ(h.Attr(col, 25), 0x1F) << col;
  EXPECT_EQ(h.CursorX(), 4);
  EXPECT_EQ(h.CursorY(), 3);
  EXPECT_EQ(h.console.TextAttr(), 0x0F);  // white on black: only the background is put back
  h.console.Write("d");
  EXPECT_EQ(h.Attr(4, 3), 0x0F);
}

TEST(Screen, ClockIsRedrawnOnlyOnANewSecond) {
  ShellHarness h(nullptr, {9, 0, 0, 0});
  DrawStartupScreen(h.v);
  RefreshIndicators(h.v);  // the first refresh draws it, even at second 0
  EXPECT_EQ(h.Text(72, 25, 8), "09:00:00");
  h.console.PutCell(80, 25, {'#', 0x1F});
  h.clock.AdvanceUs(990'000);
  h.console.TakeDirty();
  RefreshIndicators(h.v);
  EXPECT_FALSE(h.console.AnyDirty());  // same second: row 25 untouched
  h.clock.AdvanceUs(10'000);
  RefreshIndicators(h.v);
  EXPECT_EQ(h.Text(72, 25, 8), "09:00:01");
}

TEST(Screen, RestoreCommandAreaLeavesOtherWindows) {
  ShellHarness h;
  h.console.SetWindow(61, 5, 79, 18);
  h.v.saved_cursor = {7, 2};
  RestoreCommandArea(h.v);
  EXPECT_EQ(h.console.Window(), (TextRect{1, 3, 59, 24}));
  EXPECT_EQ(h.CursorX(), 7);
  EXPECT_EQ(h.CursorY(), 4);
}

TEST(Screen, PutTextWritesCellsWithoutMovingTheCursor) {
  ShellHarness h;
  h.console.SetWindow(1, 3, 59, 24);
  h.console.GotoXY(5, 5);
  PutTextAttr(h.v, 43, 1, 0x1E, "HPA");
  PutTextColors(h.v, 46, 1, 14, 4, "PWD");
  PutTextAttr(h.v, 79, 2, 0x07, "xyz");  // the caller keeps it in the row; no wrap either way
  EXPECT_EQ(h.Text(43, 1, 6), "HPAPWD");
  EXPECT_EQ(h.Attr(43, 1), 0x1E);
  EXPECT_EQ(h.Attr(48, 1), 0x4E);
  EXPECT_EQ(h.Text(79, 2, 2), "xy");
  EXPECT_EQ(h.Row(3), "");
  EXPECT_EQ(h.CursorX(), 5);
  EXPECT_EQ(h.CursorY(), 7);
}

}  // namespace
}  // namespace vorn
