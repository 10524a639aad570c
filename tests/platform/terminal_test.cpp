// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal.h"

#include <gtest/gtest.h>

#include "console/cp866.h"

namespace vorn {
namespace {

TEST(ScreenAsAnsiText, KeepsWrittenRowsWithColours) {
  TextConsole c;
  c.SetTextColor(15);
  c.Write("VORN");
  c.SetTextColor(7);
  c.Write(" - ■\r\n"_cp);
  c.GotoXY(1, 3);
  c.SetBackground(1);
  c.SetTextColor(12);
  c.Write("x");
  EXPECT_EQ(ScreenAsAnsiText(c),
            "\x1b[0;97mVORN\x1b[0;37m - ■\x1b[0m\n"
            "\x1b[0m\n"
            "\x1b[0;91;44mx\x1b[0m\n");
}

TEST(ScreenAsAnsiText, BlankScreenLeavesNothing) {
  TextConsole c;
  EXPECT_EQ(ScreenAsAnsiText(c), "");
}

}  // namespace
}  // namespace vorn
