// SPDX-License-Identifier: GPL-2.0-or-later
#include "scan/remap.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "scan/scan_command.h"
#include "scan_fixture.h"
#include "support/device_harness.h"

namespace vorn::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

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
  Build({}, {{.lba = 1000, .error = 0x40, .repairable = true}});
  ScanWithRemap(0, 2549);
  EXPECT_THAT(LogLines(), ::testing::Contains("REMAPS: ON."));
  EXPECT_THAT(LogFrom("UNC", 4), ElementsAre(" ! UNC  ERROR  in (765 - 1021)", "Remap... 1",
                                             "Ok, repaired.", "Errors: 1, Warnings: 0"));
  EXPECT_EQ(Sector(1000), std::vector<uint16_t>(256, 0xBBBB));
  EXPECT_EQ(EvenBlocks(), 10) << "the repaired block scans good and advances";
  EXPECT_EQ(Counter(BlockClass::Unc), 1);
  EXPECT_THAT(EvenMap(), HasSubstr("x1<OK>~"));
  // The attempt number stands in white on blue.
  const std::string area = CommandArea();
  const auto at = area.find("x1<OK>");
  const int row = 3 + static_cast<int>(std::count(area.begin(), area.begin() + at, '\n'));
  // Characters, not bytes: the marks before it take three bytes each.
  const auto row_start = area.begin() + static_cast<long>(area.rfind('\n', at) + 1);
  const int column = 2 + static_cast<int>(std::count_if(row_start, area.begin() + at, [](char c) {
                       return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
                     }));
  EXPECT_EQ(console.GetCell(column, row).attr, 0x1F);
}

TEST_F(Remap, UnrepairableSectorIsGivenUpAfterThreeAttempts) {
  Build({}, {{.lba = 2000, .error = 0x40, .repairable = false}});
  ScanWithRemap(0, 2549);
  const std::string unc = " ! UNC  ERROR  in (1785 - 2041)";
  EXPECT_THAT(LogFrom("UNC", 11),
              ElementsAre(unc, "Remap... 1", "Can't remap.", unc, "Remap... 2", "Can't remap.", unc,
                          "Remap... 3", "Can't remap.", unc, "Errors: 4, Warnings: 0"));
  EXPECT_EQ(Counter(BlockClass::Unc), 4);
  EXPECT_EQ(EvenBlocks(), 9) << "the scan goes on with the next block";
  EXPECT_THAT(EvenMap(), HasSubstr("x1<FAIL>x2<FAIL>x3<FAIL>x~"));
}

TEST_F(Remap, ReadThatEndsWithErrorAndNoDataDoesNotWaitForData) {
  Build({}, {{.lba = 1000, .error = 0x40, .repairable = true}}, "error_data = false\n");
  ScanWithRemap(0, 1019);
  EXPECT_THAT(LogFrom("UNC", 3),
              ElementsAre(" ! UNC  ERROR  in (765 - 1021)", "Remap... 1", "Ok, repaired."));
  EXPECT_LT(clock.NowUs(), 5'000'000u) << "no 200 s wait for a DRQ that cannot come";
}

// The first write of the repair ends with a device fault or an error, the second takes and
// the verify passes: a write the drive refused is no repair, whatever the verify says.
TEST_F(Remap, WriteEndedWithFaultOrErrorIsNoRepairThoughTheVerifyPasses) {
  const struct {
    const char* what;
    uint8_t status;
  } cases[] = {{"DF", 0x70}, {"ERR", 0x51}};
  for (const auto& c : cases) {
    Build({}, {{.lba = 1000, .error = 0x40, .repairable = true}});
    script.Answer(0x30, {.status = {{0, c.status}}, .error = 0x04});
    ScanWithRemap(0, 1019);
    EXPECT_THAT(LogFrom("UNC", 3),
                ElementsAre(" ! UNC  ERROR  in (765 - 1021)", "Remap... 1", "Can't remap."))
        << c.what;
    EXPECT_EQ(Sector(1000), std::vector<uint16_t>(256, 0xBBBB))
        << c.what << ": the second write took, so the verify passed";
    std::filesystem::remove(Path("vorn.log"));
  }
}

TEST_F(Remap, FillGoesToTheReportedSectorBeyondTwoToThe24) {
  const int32_t bad = (1 << 24) + 4;
  Build({.cylinders = 16383, .heads = 16, .sectors = 63, .capacity = 17'000'000},
        {{.lba = bad, .error = 0x40, .repairable = true}});
  ScanWithRemap(16'777'000, 16'777'300);
  EXPECT_EQ(Sector(bad), std::vector<uint16_t>(256, 0xBBBB));
  EXPECT_EQ(Sector(bad & 0xFFFFFF), std::vector<uint16_t>(256, 0)) << "not cut to 24 bits";
  EXPECT_EQ(std::ranges::count(Commands(), 0x30) + std::ranges::count(Commands(), 0x31), 2);
}

// The writes before each command byte from the remapper, as (port, value), up to the command.
std::vector<std::vector<std::pair<uint16_t, uint16_t>>> RemapTaskFiles(const RecordingBus& bus,
                                                                       size_t before) {
  std::vector<std::vector<std::pair<uint16_t, uint16_t>>> files;
  const auto writes = bus.Writes();
  for (size_t i = before; i < writes.size(); ++i) {
    const auto [port, value] = writes[i];
    if (port != 0x1F7 || (value != 0x20 && value != 0x30 && value != 0x31 && value != 0x41))
      continue;
    if (writes[i - before].second != 1) continue;  // one sector: the remapper's
    files.emplace_back(writes.begin() + static_cast<long>(i - before),
                       writes.begin() + static_cast<long>(i + 1));
  }
  return files;
}

TEST_F(Remap, ReadsWritesTwiceAndVerifiesTheReportedSectorWithItsTaskFile) {
  using P = std::pair<uint16_t, uint16_t>;
  Build({}, {{.lba = 1000, .error = 0x40, .repairable = true}});
  bus->Clear();
  ScanWithRemap(0, 1019);
  EXPECT_THAT(Commands(), ElementsAre(0x70, 0x41, 0x41, 0x41, 0x41, 0x20, 0x30, 0x31, 0x41, 0x41));
  const auto lba_files = RemapTaskFiles(*bus, 5);
  ASSERT_EQ(lba_files.size(), 4u);
  for (const auto& file : lba_files)
    EXPECT_THAT(
        std::vector(file.begin(), file.end() - 1),
        ElementsAre(P{0x1F2, 1}, P{0x1F3, 0xE8}, P{0x1F4, 0x03}, P{0x1F5, 0}, P{0x1F6, 0x40}))
        << "LBA 1000, no device control write";
  // At least 256 words of BBBBh for each of the two writes (the loop goes on writing while the
  // drive is still busy with the sector; the drive ignores those).
  const auto writes = bus->Writes();
  EXPECT_GE(std::count(writes.begin(), writes.end(), P{0x1F0, 0xBBBB}), 512);
  EXPECT_EQ(Sector(1000), std::vector<uint16_t>(256, 0xBBBB));

  // A CHS pass: cylinder 1, head 9, sector 5, with the device control value of head 9.
  constexpr uint32_t kChsBad = (1 * 16 + 9) * 17 + 4;
  Build({.cylinders = 3, .heads = 16, .sectors = 17, .capacity = 3 * 16 * 17, .lba = false},
        {{.lba = kChsBad, .error = 0x40, .repairable = true}});
  Configure("#SCAN_LOG=1\r\n");
  for (int i = 0; i < 4; ++i) keys.PushExtended(kDown);
  keys.Push(' ');
  keys.PushExtended(kF4);
  bus->Clear();
  ScanCommand(*v);
  const auto chs_files = RemapTaskFiles(*bus, 6);
  ASSERT_EQ(chs_files.size(), 4u);
  const uint8_t commands[] = {0x20, 0x30, 0x31, 0x41};
  for (size_t i = 0; i < chs_files.size(); ++i)
    EXPECT_THAT(chs_files[i], ElementsAre(P{0x1F2, 1}, P{0x1F3, 5}, P{0x1F4, 1}, P{0x1F5, 0},
                                          P{0x3F6, 0x08}, P{0x1F6, 0xA9}, P{0x1F7, commands[i]}));
  EXPECT_EQ(Sector(kChsBad), std::vector<uint16_t>(256, 0xBBBB));
  EXPECT_THAT(LogLines(), ::testing::Contains("Ok, repaired."));
}

TEST_F(Remap, TimeErrorIsNeverRemapped) {
  Build({}, {{.lba = 300, .busy_ms = 700}});  // past the 0.5 s limit of a 1 s time-out
  ScanWithRemap(0, 509, "1");
  EXPECT_EQ(Counter(BlockClass::Time), 1);
  EXPECT_THAT(LogLines(), ::testing::Not(::testing::Contains(HasSubstr("Remap..."))));
  EXPECT_EQ(std::ranges::count(Commands(), 0x20) + std::ranges::count(Commands(), 0x30), 0)
      << "no read or write for a remap";
}

// A device that holds DRQ up for ever, which no drive does: the data phases end anyway.
TEST(RemapDataPhase, StaysBoundedWhenTheDriveNeverLetsGo) {
  VirtualVorn t;
  t.script.Show({.status = {{0, 0x58}}});
  SelectDevice(t.v, 0, false);
  EXPECT_FALSE(RemapRead(t.v));
  EXPECT_FALSE(RemapWrite(t.v, 0x30).accepted);
  EXPECT_LT(t.script.words_written, 2000);
  EXPECT_LT(t.clock.NowUs(), 60'000'000u);
}

}  // namespace
}  // namespace vorn::test
