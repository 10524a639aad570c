// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/text_window.h"

#include <gtest/gtest.h>

#include "console/markup.h"
#include "support/console_harness.h"

namespace vorn {
namespace {

using test::ConsoleHarness;

class TextWindows : public testing::Test {
 protected:
  void SetUp() override {
    // Something on the screen to cover and restore: a command area with a prompt, a long
    // message in two colours and a line being typed.
    h.console.SetWindow(1, 3, 59, 24);
    PrintMarkup(h.con, R"(\15VORN>\07copy)");
    LineBreak(h.con);
    PrintMarkup(h.con, R"(\12SCAN7 is CHANGED to SCANSTATE. \15Copy unit is disabled.)");
    LineBreak(h.con);
    PrintMarkup(h.con, R"(\15VORN>\07abc)");
    w.left = 10, w.top = 5, w.width = 43, w.height = 8;
    w.title = std::string(20, 'T');
    w.footer = "Esc - exit";
    w.item_count = 4;
    w.items = {R"(\14One)", R"(\10Two)", R"(\12Three\15!)", "Four"};
    w.selected = 3;
  }
  ConsoleHarness h;
  TextWindow w;
};

TEST_F(TextWindows, DrawsTitleItemsAndFooter) {
  OpenTextWindow(h.con, w);
  EXPECT_EQ(h.Text(10, 5, 44), std::string(12, ' ') + std::string(20, 'T') + std::string(12, ' '));
  EXPECT_EQ(h.Attr(10, 5), 0x7F);
  EXPECT_EQ(h.Attr(53, 5), 0x7F);
  EXPECT_EQ(h.Text(10, 13, 27), std::string(17, ' ') + "Esc - exit");
  EXPECT_EQ(h.Attr(53, 13), 0x7F);
  // Item 1: centred by its stored length (codes counted), coloured by its codes on blue.
  EXPECT_EQ(h.Text(10, 6, 22), std::string(19, ' ') + "One");
  EXPECT_EQ(h.Attr(10, 6), 0x1F);
  EXPECT_EQ(h.Attr(29, 6), 0x1E);
  EXPECT_EQ(h.Attr(53, 6), 0x1E);  // the rest of the row in the item's last colour on blue
  // Item 3 is selected: black on green, no codes shown, the bar spanning the width.
  EXPECT_EQ(h.Text(10, 8, 22), std::string(16, ' ') + "Three!");
  for (int col = 10; col <= 53; ++col) EXPECT_EQ(h.Attr(col, 8), 0x20) << col;
  EXPECT_EQ(h.Text(10, 10, 44), std::string(44, ' '));  // below the items: not drawn
  EXPECT_EQ(h.Attr(9, 6), 0x07);                        // outside: untouched
  EXPECT_EQ(h.Attr(54, 6), 0x07);
}

TEST_F(TextWindows, SelectionRedrawMovesTheBar) {
  OpenTextWindow(h.con, w);
  w.selected = 1;
  DrawTextWindowItems(h.con, w);
  EXPECT_EQ(h.Attr(29, 6), 0x20);
  EXPECT_EQ(h.Attr(27, 8), 0x1C);
}

TEST_F(TextWindows, OpenMoveCloseRestoresScreenAndCursorExactly) {
  const auto before = h.console.Cells();
  const int x = h.CursorX(), y = h.CursorY();
  const TextRect window = h.console.Window();
  OpenTextWindow(h.con, w);
  for (auto move : {MoveTextWindowRight, MoveTextWindowRight, MoveTextWindowDown,
                    MoveTextWindowLeft, MoveTextWindowUp, MoveTextWindowUp}) {
    move(h.con, w);
    DrawTextWindow(h.con, w);
  }
  EXPECT_EQ(w.left, 11);
  EXPECT_EQ(w.top, 4);
  EXPECT_EQ(h.console.Window(), (TextRect{11, 4, 54, 12}));
  CloseTextWindow(h.con, w);
  EXPECT_TRUE(h.console.Cells() == before);
  EXPECT_EQ(h.CursorX(), x);
  EXPECT_EQ(h.CursorY(), y);
  EXPECT_EQ(h.console.Window(), window);
  EXPECT_EQ(h.console.TextAttr(), 0x07);
}

TEST_F(TextWindows, MovingUncoversTheEdgeFromTheScreenAsItWasAtOpening) {
  OpenTextWindow(h.con, w);
  h.console.PutCell(10, 7, {'#', 0x4F});  // drawn over the window, not saved
  MoveTextWindowRight(h.con, w);
  EXPECT_EQ(h.console.GetCell(10, 7), h.console.GetCell(9, 7));  // the blank from before
  EXPECT_EQ(h.Attr(11, 7), 0x1F);  // the rest stays until the caller draws again
  MoveTextWindowDown(h.con, w);
  EXPECT_EQ(h.Text(11, 5, 44), std::string(44, ' '));
  EXPECT_EQ(h.Attr(20, 5), 0x07);
}

struct MoveCase {
  const char* name;
  void (*move)(Console&, TextWindow&);
  TextRect uncovered;  // the edge put back from the screen as it was at opening
  TextRect after;      // the rectangle, and the console's window, after the move
};

class TextWindowMoves : public TextWindows, public testing::WithParamInterface<MoveCase> {};

// The window spans columns 10-53 and rows 5-13; a move touches no cell but its one edge.
TEST_P(TextWindowMoves, UncoverOnlyTheEdgeLeftBehind) {
  const MoveCase& c = GetParam();
  const auto before = h.console.Cells();
  OpenTextWindow(h.con, w);
  const auto opened = h.console.Cells();
  c.move(h.con, w);
  for (int row = 1; row <= TextConsole::kRows; ++row)
    for (int col = 1; col <= TextConsole::kColumns; ++col) {
      const bool edge = col >= c.uncovered.left && col <= c.uncovered.right &&
                        row >= c.uncovered.top && row <= c.uncovered.bottom;
      const int i = TextConsole::Index(col, row);
      ASSERT_EQ(h.console.Cells()[i], edge ? before[i] : opened[i]) << col << "," << row;
    }
  EXPECT_EQ((TextRect{w.left, w.top, w.left + w.width, w.top + w.height}), c.after);
  EXPECT_EQ(h.console.Window(), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    TextWindows, TextWindowMoves,
    testing::Values(MoveCase{"Right", MoveTextWindowRight, {10, 5, 10, 13}, {11, 5, 54, 13}},
                    MoveCase{"Left", MoveTextWindowLeft, {53, 5, 53, 13}, {9, 5, 52, 13}},
                    MoveCase{"Down", MoveTextWindowDown, {10, 5, 53, 5}, {10, 6, 53, 14}},
                    MoveCase{"Up", MoveTextWindowUp, {10, 13, 53, 13}, {10, 4, 53, 12}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(TextWindows, NoItemsDrawsOnlyTitleAndFooter) {
  w.item_count = 0;
  OpenTextWindow(h.con, w);
  EXPECT_EQ(h.Attr(10, 6), 0x07);
  EXPECT_EQ(h.Attr(10, 13), 0x7F);
}

}  // namespace
}  // namespace vorn
