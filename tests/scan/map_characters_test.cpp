// SPDX-License-Identifier: GPL-2.0-or-later
// The surface map's characters on every kind of terminal: each class told apart by what the
// terminal shows, and the legend showing exactly the map's character in the map's colour.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "console/cp866.h"
#include "scan/block_class.h"
#include "scan/scan_readouts.h"
#include "shell/startup_screen.h"
#include "support/shell_harness.h"

namespace vorn::test {
namespace {

struct DisplayCase {
  const char* name;
  Display display;
};
constexpr DisplayCase kDisplays[] = {
    {"glyphs and colours", {.glyphs = true, .colours = true}},
    {"glyphs, no colours", {.glyphs = true, .colours = false}},
    {"ascii and colours", {.glyphs = false, .colours = true}},
    {"ascii, no colours", {.glyphs = false, .colours = false}},
};

// A colour code and one character: what PrintMarkup puts into one cell.
struct ShownCell {
  uint8_t ch;
  int colour;
};
ShownCell Parse(const std::string& markup) {
  EXPECT_EQ(markup[0], '\\');
  EXPECT_EQ(markup.size(), 4u) << markup;
  return {static_cast<uint8_t>(markup.back()), std::stoi(markup.substr(1, 2))};
}

TEST(MapCharacter, EveryClassIsToldApartByWhatTheTerminalShows) {
  for (const auto& [name, display] : kDisplays) {
    std::set<std::pair<uint8_t, int>> seen;
    for (int c = 0; c < kBlockClassCount; ++c) {
      const ShownCell cell = Parse(MapCharacter(static_cast<BlockClass>(c), display));
      if (!display.glyphs) {
        EXPECT_LT(cell.ch, 0x80) << name << " class " << c;
      }
      // Without colours only the character tells; with them character and colour do.
      const int colour = display.colours ? cell.colour : 0;
      EXPECT_TRUE(seen.insert({cell.ch, colour}).second) << name << " class " << c;
    }
  }
}

TEST(MapCharacter, GlyphsWithColoursAreTheMapAsItAlwaysWas) {
  const Display full{};
  EXPECT_EQ(MapCharacter(BlockClass::Fastest, full), R"(\07░)"_cp);
  EXPECT_EQ(MapCharacter(BlockClass::Brown, full), R"(\06█)"_cp);
  EXPECT_EQ(MapCharacter(BlockClass::Unc, full), R"(\12x)");
  // Without colours the three full blocks part; the colour codes stay for the lights' sake.
  const Display mono{.glyphs = true, .colours = false};
  EXPECT_EQ(MapCharacter(BlockClass::Slow, mono), R"(\02█)"_cp);
  EXPECT_EQ(MapCharacter(BlockClass::Brown, mono), R"(\06%)");
  EXPECT_EQ(MapCharacter(BlockClass::Red, mono), R"(\12#)");
  EXPECT_EQ(MapCharacter(BlockClass::Fast, {.glyphs = false, .colours = true}), R"(\07:)");
}

TEST(MapCharacter, TheLegendShowsTheMapsCharacterInItsColour) {
  for (const auto& [name, display] : kDisplays) {
    ShellHarness h;
    h.v.display = display;
    DrawStartupScreen(h.v);
    ScanLegend(h.v);
    for (int c = 0; c < kBlockClassCount; ++c) {
      const ShownCell cell = Parse(MapCharacter(static_cast<BlockClass>(c), display));
      const int row = 5 + c;
      const Cell legend = h.v.con().GetCell(61, row);
      EXPECT_EQ(legend.ch, cell.ch) << name << " row " << row;
      // The error classes' lines name their character in grey, as they always have.
      if (c < 6) {
        EXPECT_EQ(legend.attr, cell.colour) << name << " row " << row;
      }
    }
  }
}

}  // namespace
}  // namespace vorn::test
