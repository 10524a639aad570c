#include "scan/remap.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "scan/scan_engine.h"
#include "scan_fixture.h"

namespace vorn::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr uint8_t kF4 = 0x3E, kDown = 0x50;

class Remap : public ScanFixture {
 protected:
  // LBA scan of [start, end] with Remap switched on in the menu (item 5) and the log on.
  void ScanWithRemap(int32_t start, int32_t end, const char* timeout = "10") {
    Configure("#SCAN_LBA=1\r\n#SCAN_LOG=1\r\n#SCAN_STARTLBA=" + std::to_string(start) +
              "\r\n#SCAN_ENDLBA=" + std::to_string(end) + "\r\n#SCAN_TIMEOUT=" + timeout + "\r\n");
    for (int i = 0; i < 4; ++i) keys.PushExtended(kDown);
    keys.Push(' ');
    keys.PushExtended(kF4);
    ScanCommand(*v);
  }
  // The log from the first line holding `from`, up to `count` lines.
  std::vector<std::string> LogFrom(const std::string& from, size_t count) const {
    const auto log = LogLines();
    auto it = std::find_if(log.begin(), log.end(),
                           [&](const std::string& l) { return l.find(from) != l.npos; });
    std::vector<std::string> out;
    for (; it != log.end() && out.size() < count; ++it) out.push_back(*it);
    return out;
  }
};

TEST_F(Remap, RepairableSectorIsRepairedAtTheFirstAttemptAndScansGood) {
  drive->defects = {{1000, {.error = 0x40, .repairable = true}}};
  ScanWithRemap(0, 2549);
  EXPECT_THAT(LogLines(), ::testing::Contains("REMAPS: ON."));
  EXPECT_THAT(LogFrom("UNC", 4), ElementsAre(" ! UNC  ERROR  in (765 - 1021)", "Remap... 1",
                                             "Ok, repaired.", "Errors: 1, Warnings: 0"));
  EXPECT_EQ(drive->media.at(1000), std::vector<uint16_t>(256, 0xBBBB));
  EXPECT_EQ(Counter(BlockClass::Fastest), 10) << "the repaired block scans good and advances";
  EXPECT_EQ(Counter(BlockClass::Unc), 1);
  EXPECT_THAT(CommandArea(), HasSubstr("x1<OK>\xB0"));
  // The attempt number stands in white on blue.
  const std::string area = CommandArea();
  const auto at = area.find("x1<OK>");
  const int row = 3 + static_cast<int>(std::count(area.begin(), area.begin() + at, '\n'));
  const int column = static_cast<int>(at - area.rfind('\n', at)) + 1;
  EXPECT_EQ(console.GetCell(column, row).attr, 0x1F);
}

TEST_F(Remap, UnrepairableSectorIsGivenUpAfterThreeAttempts) {
  drive->defects = {{2000, {.error = 0x40}}};
  ScanWithRemap(0, 2549);
  const std::string unc = " ! UNC  ERROR  in (1785 - 2041)";
  EXPECT_THAT(LogFrom("UNC", 11),
              ElementsAre(unc, "Remap... 1", "Can't remap.", unc, "Remap... 2", "Can't remap.", unc,
                          "Remap... 3", "Can't remap.", unc, "Errors: 4, Warnings: 0"));
  EXPECT_EQ(Counter(BlockClass::Unc), 4);
  EXPECT_EQ(Counter(BlockClass::Fastest), 9) << "the scan goes on with the next block";
  EXPECT_THAT(CommandArea(), HasSubstr("x1<FAIL>x2<FAIL>x3<FAIL>x\xB0"));
}

TEST_F(Remap, ReadThatEndsWithErrorAndNoDataDoesNotWaitForData) {
  drive->defects = {{1000, {.error = 0x40, .repairable = true}}};
  drive->read_error_data = false;
  ScanWithRemap(0, 1019);
  EXPECT_THAT(LogFrom("UNC", 3),
              ElementsAre(" ! UNC  ERROR  in (765 - 1021)", "Remap... 1", "Ok, repaired."));
  EXPECT_LT(clock.NowUs(), 5'000'000u) << "no 200 s wait for a DRQ that cannot come";
}

TEST_F(Remap, FillGoesToTheReportedSectorBeyondTwoToThe24) {
  Build({.cylinders = 16383, .heads = 16, .sectors = 63, .capacity = 17'000'000});
  const int32_t bad = (1 << 24) + 4;
  drive->defects = {{bad, {.error = 0x40, .repairable = true}}};
  ScanWithRemap(16'777'000, 16'777'300);
  EXPECT_EQ(drive->media.count(bad), 1u);
  EXPECT_EQ(drive->media.size(), 1u);
}

TEST_F(Remap, TimeErrorIsNeverRemapped) {
  drive->defects = {{300, {.busy_us = 700'000}}};  // past the 0.5 s limit of a 1 s time-out
  ScanWithRemap(0, 509, "1");
  EXPECT_EQ(Counter(BlockClass::Time), 1);
  EXPECT_THAT(LogLines(), ::testing::Not(::testing::Contains(HasSubstr("Remap..."))));
  EXPECT_TRUE(drive->media.empty());
}

// A drive that holds DRQ up for ever: the data phases end anyway.
class StuckDrq : public PortBus {
 public:
  uint8_t In8(uint16_t port) override { return port == 0x1F7 ? 0x58 : 0x00; }
  uint16_t In16(uint16_t) override { return 0; }
  void Out8(uint16_t, uint8_t) override {}
  void Out16(uint16_t, uint16_t) override { ++words; }
  int words = 0;
};

TEST(RemapDataPhase, StaysBoundedWhenTheDriveNeverLetsGo) {
  VirtualClock clock;
  ScriptedKeyboard keys{clock};
  RecordingSpeaker speaker{clock};
  TextConsole console;
  StuckDrq bus;
  Machine m{bus, clock, keys, speaker, console};
  Vorn v(m);
  SelectDevice(v, 0, false);
  EXPECT_FALSE(RemapRead(v));
  EXPECT_FALSE(RemapWrite(v, 0x30));
  EXPECT_LT(bus.words, 2000);
  EXPECT_LT(clock.NowUs(), 60'000'000u);
}

}  // namespace
}  // namespace vorn::test
