// SPDX-License-Identifier: GPL-2.0-or-later
// CX, the seek test: seeks between the last LBA and LBA 0 until one fails or Esc.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "features/feature_scenario.h"
#include "support/register_driver.h"

namespace vorn::test {
namespace {

using Write = std::pair<uint16_t, uint16_t>;

// Hundredths of a second of an hh:mm:ss.cc text at the end of `row`.
int Hundredths(const std::string& row) {
  const std::string t = row.substr(row.size() - 11);
  return ((std::stoi(t.substr(0, 2)) * 60 + std::stoi(t.substr(3, 2))) * 60 +
          std::stoi(t.substr(6, 2))) *
             100 +
         std::stoi(t.substr(9, 2));
}

// The LBA of each SEEK: the address registers written before its command.
std::vector<uint32_t> SeekTargets(const RecordingBus& trace, uint16_t base) {
  std::vector<uint32_t> targets;
  uint32_t reg[8] = {};
  for (const auto& [port, value] : trace.Writes()) {
    if (port < base || port > base + 7) continue;
    reg[port - base] = value;
    if (port == base + 7 && value == 0x70)
      targets.push_back(reg[3] | reg[4] << 8 | reg[5] << 16 | (reg[6] & 0x0F) << 24);
  }
  return targets;
}

TEST(Cx, FailedFarSeekStopsTheDriveAfterASecond) {
  BenchScenario s(sim::testing::OneDrive(
      "", "[[drive.defect]]\nlba = 1007999\nerror = [\"idnf\"]\nrepairable = false\n"));
  s.StartOn(1);
  s.h.Command("cx");
  const std::string rows = s.LastRows(7);
  EXPECT_THAT(rows, ::testing::MatchesRegex("Quantum CX - rulez forever! :-\\)\n"
                                            "Press <ESC> to abort\\.\\.\\.\n"
                                            "Start: 09:00:[0-9][0-9]\\.[0-9][0-9]\n"
                                            "ERROR: Seek Test FAILED!\n"
                                            "Stopping drive\\.\\.\\.\n"
                                            "Done: 09:00:[0-9][0-9]\\.[0-9][0-9]\n"
                                            "VORN>\n"));
  const int start = Hundredths(s.h.Row(s.h.CursorY() - 4));
  const int done = Hundredths(s.h.Row(s.h.CursorY() - 1));
  EXPECT_GE(done - start, 100);
  EXPECT_LT(done - start, 120);
  EXPECT_EQ(s.h.Attr(1, s.h.CursorY() - 3), 0x0C);
  EXPECT_EQ(s.h.Attr(1, s.h.CursorY() - 2), 0x02);
  const std::vector<uint8_t> commands = s.Commands();
  ASSERT_GE(commands.size(), 2u);
  EXPECT_EQ(commands.back(), 0xE0);
  EXPECT_EQ(commands[commands.size() - 2], 0x70);
  EXPECT_EQ(SeekTargets(s.trace, 0x1F0), std::vector<uint32_t>{1007999});
  EXPECT_FALSE(s.h.v.dev.drive_ready);
  EXPECT_FALSE(s.sim->Drive(1)->spinning);
}

// Esc ends the test at the end of a pass, with no failure and the drive left spinning. A drive
// without LBA capacity seeks between LBA 0 and LBA 0.
TEST(Cx, EscEndsItWithoutStoppingTheDrive) {
  struct Case {
    int device;
    uint16_t base;
    uint32_t far;
  };
  for (const Case& c : {Case{1, 0x1F0, 78165359}, Case{3, 0x170, 0}}) {
    SCOPED_TRACE(c.device);
    BenchScenario s;
    s.StartOn(c.device);
    s.h.Type("cx");
    s.h.Key(kKeyEnter);
    s.h.Key(kKeyEsc, s.h.clock.NowUs() + 3'000'000);
    s.h.Run();
    EXPECT_THAT(
        s.LastRows(3),
        ::testing::MatchesRegex("Start: [0-9:.]+\nDone: 09:00:[0-9][0-9]\\.[0-9][0-9]\nVORN>\n"));
    const std::vector<uint32_t> targets = SeekTargets(s.trace, c.base);
    ASSERT_GE(targets.size(), 4u);
    for (size_t i = 0; i < targets.size(); ++i) EXPECT_EQ(targets[i], i % 2 ? 0 : c.far) << i;
    const std::vector<uint8_t> commands = s.Commands(static_cast<uint16_t>(c.base + 7));
    EXPECT_THAT(commands, ::testing::Not(::testing::Contains(0xE0)));
    EXPECT_TRUE(s.sim->Drive(c.device)->spinning);
    EXPECT_TRUE(s.h.v.dev.drive_ready);
  }
}

}  // namespace
}  // namespace vorn::test
