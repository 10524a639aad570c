// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/startup_screen.h"

#include <gtest/gtest.h>

#include "support/shell_harness.h"

namespace vorn {
namespace {

using test::ShellHarness;

TEST(Screen, StartupScreenRows) {
  ShellHarness h;
  // Both flags are set beforehand so that the checks below prove that drawing the screen resets
  // them, not merely that they start out false.
  h.v.flags.busy = true;
  h.v.shell.exit_requested = true;
  DrawStartupScreen(h.v);
  EXPECT_EQ(h.Text(1, 1, 80),
            "   ERR INDX CORR DREQ DRSC WRFT DRDY BUSY        AMNF T0NF ABRT IDNF UNCR BBK   ");
  EXPECT_EQ(h.Text(1, 2, 80),
            "  [ Drive parameters - PRESS F2 to DETECT ]   [        Current position       ] ");
  // One dark grey attribute across the whole row means that no status or error name is lit yet.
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
  // The window leaves out the two header rows, the bottom bar and the columns from 60 on, so
  // command output cannot scroll them. The cursor starts in its top left corner, in screen
  // coordinates.
  EXPECT_EQ(h.console.Window(), (TextRect{1, 3, 59, 24}));
  EXPECT_EQ(h.CursorX(), 1);
  EXPECT_EQ(h.CursorY(), 3);
  EXPECT_EQ(h.console.TextAttr(), 0x07);
}

}  // namespace
}  // namespace vorn
