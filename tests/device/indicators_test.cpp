// SPDX-License-Identifier: GPL-2.0-or-later
#include "device/indicators.h"
#include "scan/scan_readouts.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "console/screen.h"
#include "device/channels.h"
#include "shell/startup_screen.h"
#include "support/device_harness.h"
#include "support/shell_harness.h"

namespace vorn::test {
namespace {

// Columns of each light in row 1, in the order of the legend.
constexpr struct {
  const char* name;
  int column, width;
  uint8_t on;
} kLights[] = {{"ERR", 4, 3, 0x4F},   {"INDX", 8, 4, 0x1F},  {"CORR", 13, 4, 0x1F},
               {"DREQ", 18, 4, 0x1F}, {"DRSC", 23, 4, 0x1F}, {"WRFT", 28, 4, 0x1F},
               {"DRDY", 33, 4, 0x1F}, {"BUSY", 38, 4, 0x2F}, {"AMNF", 50, 4, 0x4F},
               {"T0NF", 55, 4, 0x4F}, {"ABRT", 60, 4, 0x4F}, {"IDNF", 65, 4, 0x4F},
               {"UNCR", 70, 4, 0x4F}, {"BBK", 75, 3, 0x4F}};

// A start-up screen on a primary master whose status and error registers follow a script.
struct LightBench {
  LightBench(std::vector<ScriptedBus::Step> status, uint8_t error) {
    script.Show({.status = std::move(status), .error = error});
    DrawStartupScreen(h.v);
    SelectDevice(h.v, 0, false);
  }
  // The names of the lights that are on; each light's cells must agree with each other.
  std::string LitNames() const {
    std::string lit;
    for (const auto& l : kLights) {
      const uint8_t attr = h.Attr(l.column, 1);
      for (int k = 0; k < l.width; ++k) EXPECT_EQ(h.Attr(l.column + k, 1), attr) << l.name;
      EXPECT_TRUE(attr == 0x08 || attr == l.on) << l.name << " " << int(attr);
      if (attr == l.on) lit += std::string(lit.empty() ? "" : " ") + l.name;
    }
    return lit;
  }

  ScriptedBus script{h.clock};
  ShellHarness h{&script};
};

TEST(Lights, FollowStatusAndErrorBits) {
  const struct {
    uint8_t status, error;
    const char* lit;
  } cases[] = {
      {0x50, 0x00, "DRSC DRDY"},
      {0x51, 0x04, "ERR DRSC DRDY ABRT"},
      {0x00, 0xD7, "AMNF T0NF ABRT IDNF UNCR BBK"},  // bits 3 and 5 have no light
      {0x2E, 0x00, "INDX CORR DREQ WRFT"},
  };
  for (const auto& c : cases) {
    LightBench b({{0, c.status}}, c.error);
    RefreshIndicators(b.h.v);
    EXPECT_EQ(b.LitNames(), c.lit) << int(c.status);
    EXPECT_EQ(b.h.Row(1),
              "   ERR INDX CORR DREQ DRSC WRFT DRDY BUSY        AMNF T0NF ABRT IDNF UNCR BBK");
  }
}

TEST(Lights, BusyHoldsTheErrorLightsAndFlags) {
  LightBench b({{0, 0x51}, {10'000, 0xD0}, {20'000, 0xFF}, {30'000, 0x50}}, 0x04);
  RefreshIndicators(b.h.v);
  EXPECT_EQ(b.LitNames(), "ERR DRSC DRDY ABRT");
  b.h.clock.AdvanceUs(10'000);
  RefreshIndicators(b.h.v);
  EXPECT_EQ(b.LitNames(), "DRSC DRDY BUSY ABRT");
  EXPECT_TRUE(b.h.v.flags.abrt);
  // An empty channel floats at FFh: every status light, BUSY included, so errors stay.
  b.h.clock.AdvanceUs(10'000);
  RefreshIndicators(b.h.v);
  EXPECT_EQ(b.LitNames(), "ERR INDX CORR DREQ DRSC WRFT DRDY BUSY ABRT");
  b.h.clock.AdvanceUs(10'000);
  RefreshIndicators(b.h.v);
  EXPECT_EQ(b.LitNames(), "DRSC DRDY ABRT");  // not busy: the error register is read again
}

// Only the lights of changed bits are looked at while row 1 is as the lights left it; a write
// there by anyone else, even one cell of a light or a restored screen, makes the next paint
// look at every light again.
TEST(Lights, RepaintedWhereRow1WasWrittenBehindThem) {
  LightBench b({{0, 0x50}}, 0x04);
  RefreshIndicators(b.h.v);
  ASSERT_EQ(b.LitNames(), "DRSC DRDY ABRT");
  const auto painted = b.h.console.Cells();
  b.h.console.PutAttr(35, 1, 0x08);  // half of DRDY put out
  b.h.console.PutAttr(62, 1, 0x08);  // and part of ABRT
  RefreshIndicators(b.h.v);
  EXPECT_EQ(b.LitNames(), "DRSC DRDY ABRT");
  std::array<Cell, TextConsole::kCells> dark = painted;
  for (int x = 1; x <= 80; ++x) dark[size_t(x - 1)].attr = 0x08;
  b.h.console.RestoreCells(dark);
  RefreshIndicators(b.h.v);
  EXPECT_EQ(b.h.console.Cells(), painted);
}

TEST(Lights, RefreshWithoutSelectWritesNoRegister) {
  RecordingBus bus;
  ShellHarness h(&bus);
  SelectDevice(h.v, 1, true);
  bus.Clear();
  RefreshIndicatorsNoSelect(h.v);
  EXPECT_TRUE(bus.Writes().empty());
  RefreshIndicators(h.v);
  EXPECT_EQ(bus.Writes(), (std::vector<std::pair<uint16_t, uint16_t>>{{0x176, 0xB0}}));
}

TEST(Lights, NoDeviceRegisterIsTouchedBeforeASelection) {
  RecordingBus bus;
  ShellHarness h(&bus);
  RefreshIndicators(h.v);
  EXPECT_TRUE(bus.log.empty());
}

TEST(Clock, DrawnAtTheFirstRefreshAndOncePerNewSecond) {
  LightBench b({{0, 0x50}}, 0);
  b.h.v.con().GotoXY(7, 4);
  RefreshIndicators(b.h.v);
  EXPECT_EQ(b.h.Text(69, 25, 11), " | 09:00:00");
  EXPECT_EQ(b.h.Attr(69, 25), 0x1F);
  EXPECT_EQ(b.h.CursorX(), 7);
  EXPECT_EQ(b.h.CursorY(), 6);  // back in the command area where it was
  b.h.v.con().Write("w");       // plain text after the clock comes out white on black
  EXPECT_EQ(b.h.Attr(7, 6), 0x0F);
  // Within the same second row 25 is not touched.
  b.h.v.con().PutCell(80, 25, Cell{'#', 0x1F});
  b.h.clock.AdvanceUs(900'000);
  RefreshIndicators(b.h.v);
  b.h.console.PutCell(70, 25, Cell{'#', 0x1F});
  b.h.clock.AdvanceUs(50'000);
  RefreshIndicators(b.h.v);
  EXPECT_EQ(b.h.Text(69, 25, 12), " # 09:00:00#");
  b.h.clock.AdvanceUs(50'000);
  RefreshIndicators(b.h.v);
  EXPECT_EQ(b.h.Text(69, 25, 11), " | 09:00:01");
}

TEST(ScanLegend, DrawsThirteenLinesInThePanel) {
  ShellHarness h;
  DrawStartupScreen(h.v);
  h.v.con().GotoXY(3, 5);
  ScanLegend(h.v);
  EXPECT_EQ(h.Text(61, 5, 5), "░ -  ");
  EXPECT_EQ(h.Text(61, 10, 4), "█ - ");
  EXPECT_EQ(h.Attr(61, 8), 0x02);
  EXPECT_EQ(h.Attr(61, 9), 0x06);
  EXPECT_EQ(h.Attr(61, 10), 0x0C);
  EXPECT_EQ(h.Text(61, 11, 9), "?=TIME - ");
  EXPECT_EQ(h.Text(61, 17, 9), "*=BBK  - ");
  EXPECT_EQ(h.Text(61, 18, 19), std::string(19, ' '));
  EXPECT_EQ(h.CursorX(), 3);
  EXPECT_EQ(h.CursorY(), 7);
}

}  // namespace
}  // namespace vorn::test
