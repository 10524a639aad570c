// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/markup.h"

#include <gtest/gtest.h>

#include "support/console_harness.h"

namespace vorn {
namespace {

using test::ConsoleHarness;

// Checks how colour codes in a text are parsed and printed, by reading characters and attributes
// back from the harness's screen. Code shapes that differ just in text and colours are rows of one
// table, and MarkupTable runs each row as a test with a fresh console. Blink, black printing,
// scrolling and clearing have tests of their own, since they look at full attributes or need the
// console set up first.
struct MarkupCase {
  const char* name;
  std::string_view text;
  std::string_view shown;    // what lands on row 1
  std::string_view colours;  // the foreground of each shown cell, one hex digit each
  int colour_after;          // the text colour left for the next output
};

class MarkupTable : public testing::TestWithParam<MarkupCase> {};

TEST_P(MarkupTable, PrintsTextInItsColours) {
  const MarkupCase& c = GetParam();
  ConsoleHarness h;
  PrintMarkup(h.con, c.text);
  // One cell more than expected is read, so a stray character printed after the text fails the
  // test.
  EXPECT_EQ(h.Text(1, 1, static_cast<int>(c.shown.size()) + 1), std::string(c.shown) + " ");
  EXPECT_EQ(h.Colours(1, static_cast<int>(c.shown.size())), c.colours);
  EXPECT_EQ(h.console.TextAttr() & 0x0F, c.colour_after);
}

// A code ends after two digits: `\1548bit` is colour 15, then "48bit", and `\070=T0` needs its
// zero so that the next 0 is printed. The names become test names, so they must be unique and free
// of spaces.
INSTANTIATE_TEST_SUITE_P(
    Markup, MarkupTable,
    testing::Values(
        MarkupCase{"CodeAtEndSetsColourForCaller", R"(\15Scan in : \14)",
                   "Scan in : ", "FFFFFFFFFF", 14},
        MarkupCase{"CodeTakesAtMostTwoDigits", R"(\1548bit )", "48bit ", "FFFFFF", 15},
        MarkupCase{"OneDigitCodeBeforeLetter", R"(\15- \7Dis)", "- Dis", "FF777", 7},
        MarkupCase{"ZeroPaddedCodeBeforeDigit", R"(\070=T0)", "0=T0", "7777", 7},
        MarkupCase{"LetterAfterBackslashIsBlackAndSwallowed", R"(\15a\xyz)", "ayz", "F00", 0},
        MarkupCase{"TrailingBackslashIsPrinted", R"(\12ab\)", "ab\\", "CCC", 12},
        MarkupCase{"DoubleBackslashPrintsOneThenStartsCode", R"(\\12x)", "\\x", "7C", 12},
        MarkupCase{"BackslashRightAfterCodeIsText", R"(\07\)", "\\", "7", 7},
        MarkupCase{"NoCodes", "plain", "plain", "77777", 7},
        MarkupCase{"EmptyTextChangesNothing", "", "", "", 7}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Markup, CodesOfSixteenAndAboveBlink) {
  ConsoleHarness h;
  PrintMarkup(h.con, R"(\20x\15y)");
  // 20 is 16 + 4: the 16 turns into the blink bit 80h, the 4 stays as the foreground.
  EXPECT_EQ(h.Attr(1, 1), 0x84);  // colour 4 with blink
  EXPECT_EQ(h.Attr(2, 1), 0x0F);
}

TEST(Markup, BlackVariantParsesAlikeButPrintsBlack) {
  ConsoleHarness h;
  h.console.SetBackground(2);
  PrintMarkupBlack(h.con, R"(\12Scan \1548bit\)");
  EXPECT_EQ(h.Text(1, 1, 11), "Scan 48bit\\");
  // Background 2 over black is 20h; codes 12 and 15 are swallowed without effect.
  for (int col = 1; col <= 11; ++col) EXPECT_EQ(h.Attr(col, 1), 0x20) << col;
}

TEST(Markup, LineBreaksAndWrappingFollowTheWindow) {
  ConsoleHarness h;
  h.console.SetWindow(1, 3, 10, 4);
  // The window is ten columns by two rows, so the eleventh letter, "m", wraps and pushes "ab" out.
  PrintMarkup(h.con, "ab\r\ncdefghijklm");
  EXPECT_EQ(h.Text(1, 3, 10), "cdefghijkl");  // the first row scrolled away
  EXPECT_EQ(h.Text(1, 4, 3), "m  ");
}

TEST(Markup, ColorClearToEolClearsInCurrentBackground) {
  ConsoleHarness h;
  PrintMarkup(h.con, "xxxxxx");
  h.console.GotoXY(3, 1);
  h.console.SetBackground(1);
  ColorClearToEol(h.con, 14);
  EXPECT_EQ(h.Row(1), "xx");
  // Colour 14 on background 1 is 1Eh, from the cursor's column to the last; column 2 keeps 07h.
  EXPECT_EQ(h.Attr(3, 1), 0x1E);
  EXPECT_EQ(h.Attr(80, 1), 0x1E);
  EXPECT_EQ(h.Attr(2, 1), 0x07);
}

}  // namespace
}  // namespace vorn
