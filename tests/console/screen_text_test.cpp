/*
 * Checks how a console screen is written out as terminal text with ANSI colour codes, and how
 * CP866 bytes and UTF-8 convert into each other.
 */
#include <gtest/gtest.h>

#include "console/cp866.h"
#include "console/cp866_text.h"
#include "platform/terminal.h"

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
  // Light red 12 on blue 1 comes out as 91;44, since ANSI numbers the colours differently. Row 2
  // was skipped but still gets its line.
  EXPECT_EQ(ScreenAsAnsiText(c),
            "\x1b[0;97mVORN\x1b[0;37m - ■\x1b[0m\n"
            "\x1b[0m\n"
            "\x1b[0;91;44mx\x1b[0m\n");
}

TEST(ScreenAsAnsiText, BlankScreenLeavesNothing) {
  TextConsole c;
  EXPECT_EQ(ScreenAsAnsiText(c), "");
}

TEST(Cp866Text, PrintableBytesRoundTrip) {
  std::string printable;
  for (int b = 32; b < 256; ++b)
    if (b != 127) printable.push_back(static_cast<char>(b));
  EXPECT_EQ(Utf8ToCp866(Cp866ToUtf8(printable)), printable);
  EXPECT_EQ(Cp866ToUtf8("\x01\x7F"), "☺⌂");  // control bytes show as their glyphs
  // The euro sign has no CP866 byte and is dropped; the blank is the one before it.
  EXPECT_EQ(Utf8ToCp866("Да €"), "\x84\xA0 ");
}

}  // namespace
}  // namespace vorn
