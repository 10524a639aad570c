// SPDX-License-Identifier: GPL-2.0-or-later
// Whole scans on the default bench's drives, in virtual time.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>

#include "console/shared_texts.h"
#include "device/channels.h"
#include "drive/init_standby.h"
#include "scan/scan_command.h"
#include "scan/scan_drive_id.h"
#include "scan/scan_settings.h"
#include "scan_fixture.h"

namespace vorn::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Identification polls the keyboard and takes any key it finds: menu keys come later.
constexpr uint64_t kAfterIdentify = 60'000'000;

class BenchScan : public ScanFixture {
 protected:
  // The default bench with its media in the test's folder; device `number` selected, not yet
  // identified (the scan runs I first).
  void UseBenchDrive(int number) {
    Load({});
    ASSERT_TRUE(sim);
    Attach();
    SelectDevice(*v, (number - 1) / 2, (number - 1) % 2 == 1);
  }
  void Scan(std::string_view cfg) {
    WriteFile("vorn.cfg", cfg);
    ScanCommand(*v);
  }
};

TEST_F(BenchScan, FullLbaScanOfThe40GbDriveCountsEveryDefect) {
  UseBenchDrive(1);
  // The first scan of this drive resets the range: the whole drive, whatever vorn.cfg says.
  keys.PushExtended(kF4, kAfterIdentify);
  Scan("#SCAN_LBA=1\r\n#SCAN_LOG=1\r\n#SCAN_STARTLBA=5000\r\n#SCAN_ENDLBA=6000\r\n");
  ASSERT_EQ(v->scan_settings.end_lba, 78165359);
  EXPECT_EQ(Counter(BlockClass::Unc), 6);
  EXPECT_EQ(Counter(BlockClass::Bbk), 1);
  EXPECT_EQ(Counter(BlockClass::Idnf), 1);
  EXPECT_EQ(Counter(BlockClass::Amnf), 2);
  EXPECT_EQ(Counter(BlockClass::T0nf), 1);
  EXPECT_EQ(Counter(BlockClass::Abrt), 1);
  EXPECT_EQ(Counter(BlockClass::Time), 1);
  EXPECT_EQ(Counter(BlockClass::Red), 4);
  EXPECT_EQ(Counter(BlockClass::Brown), 0);
  const int32_t blocks = (78165360 + 254) / 255;
  EXPECT_EQ(Counter(BlockClass::Fastest) + Counter(BlockClass::Fast) + Counter(BlockClass::Medium) +
                Counter(BlockClass::Slow),
            blocks - 11 - 4);
  EXPECT_EQ(v->scan.results.error_total, 11);
  EXPECT_EQ(v->scan.results.warning_total, 4);

  // Every line, in order: each defect in the 255-sector block that holds it, several bits of
  // one block in the order UNC, ABRT, IDNF, AMNF, T0NF, BBK; the 255 slow sectors at 15000000
  // straddle two blocks, both red.
  const std::vector<std::string> want{"",
                                      std::string(kTagLine),
                                      "Scan Started.",
                                      "Device: VORN SIM-40",
                                      "Scan without advanced log file.",
                                      "LBA scan from 0",
                                      " ! UNC  ERROR  in (19890 - 20146)",
                                      " ! UNC  ERROR  in (1234455 - 1234711)",
                                      " ! Red label   in (1999965 - 2000221)",
                                      " ! TIME ERROR  in (2999820 - 3000076)",
                                      " ! UNC  ERROR  in (5555430 - 5555686)",
                                      " ! BBK  ERROR  in (5555430 - 5555686)",
                                      " ! IDNF ERROR  in (8999970 - 9000226)",
                                      " ! AMNF ERROR  in (11999790 - 12000046)",
                                      " ! Red label   in (14999865 - 15000121)",
                                      " ! Red label   in (15000120 - 15000376)",
                                      " ! ABRT ERROR  in (20999760 - 21000016)",
                                      " ! AMNF ERROR  in (29999985 - 30000241)",
                                      " ! T0NF ERROR  in (29999985 - 30000241)",
                                      " ! UNC  ERROR  in (39999810 - 40000066)",
                                      " ! Red label   in (49999890 - 50000146)",
                                      " ! UNC  ERROR  in (64999755 - 65000011)",
                                      " ! UNC  ERROR  in (78164895 - 78165151)",
                                      "Errors: 11, Warnings: 4",
                                      "Done (Scan)."};
  EXPECT_EQ(LogLines(), want);
  // Each line after the tag line starts with its time stamp, "dd.mm.yyyy hhhh:mm:ss   ".
  std::istringstream raw(ReadFile("vorn.log"));
  std::string line;
  std::getline(raw, line);
  std::getline(raw, line);
  const std::regex stamp(R"(\d\d\.\d\d\.\d{4}[ \d]{3}\d:\d\d:\d\d   .+\r)");
  for (int n = 0; std::getline(raw, line); ++n)
    EXPECT_TRUE(std::regex_match(line, stamp)) << n << ": " << line;
  EXPECT_THAT(CommandArea(), HasSubstr("Done."));
  EXPECT_EQ(Row(18, 61, 80).substr(0, 20), "[100.0% ]  [100.0% ]");
  // The last second's speed, near the inner zone's 45 MB/s (44,000 kb/s).
  const std::string speed = Row(4, 61, 80);
  ASSERT_EQ(speed.substr(0, 4), "   [");
  ASSERT_EQ(speed.substr(11, 9), " kb/s]   ");
  const int kb = std::stoi(speed.substr(4, 7));
  EXPECT_GT(kb, 38'000);
  EXPECT_LT(kb, 50'000);
  EXPECT_EQ(console.GetCell(61, 4).attr, 0x70);
}

TEST_F(BenchScan, ChsPassOnTheChsOnlyDrive) {
  UseBenchDrive(3);
  keys.PushExtended(kF4, kAfterIdentify);
  bus->Clear();
  Scan("#SCAN_LOG=1\r\n");
  ASSERT_FALSE(v->scan_settings.lba_mode);
  ASSERT_EQ(v->drive.heads, 12);
  // LBA 100000 to 100034 cross from track 2857 (cylinder 238, head 1) into track 2858.
  EXPECT_EQ(Counter(BlockClass::Unc), 2);
  EXPECT_EQ(Counter(BlockClass::Fastest) + Counter(BlockClass::Fast) + Counter(BlockClass::Medium) +
                Counter(BlockClass::Slow),
            989 * 12 - 2);
  EXPECT_EQ(v->scan.results.error_total, 2);
  EXPECT_EQ(v->scan.results.warning_total, 0);
  const std::vector<std::string> want{"",
                                      std::string(kTagLine),
                                      "Scan Started.",
                                      "Device: VORN SIM-200C",
                                      "Scan without advanced log file.",
                                      "CHS scan.",
                                      " ! UNC  ERROR  in (238/1/1 - 238/1/35)",
                                      " ! UNC  ERROR  in (238/2/1 - 238/2/35)",
                                      "Errors: 2, Warnings: 0",
                                      "Done (Scan)."};
  EXPECT_EQ(LogLines(), want);
  EXPECT_THAT(CommandArea(), HasSubstr("Done."));
  // Heads 8 to 11 with the device control bit, 0 to 7 without.
  const auto writes = bus->Writes();
  int with_bit = 0, without = 0;
  for (size_t i = 2; i < writes.size(); ++i) {
    if (writes[i] != std::pair<uint16_t, uint16_t>{0x177, 0x41}) continue;
    const auto [control_port, control] = writes[i - 2];
    const auto [head_port, head] = writes[i - 1];
    ASSERT_EQ(control_port, 0x376);
    ASSERT_EQ(head_port, 0x176);
    EXPECT_EQ(control, (head & 0x0F) > 7 ? 0x08 : 0x00);
    ((head & 0x0F) > 7 ? with_bit : without) += 1;
  }
  EXPECT_EQ(with_bit, 989 * 4);
  EXPECT_EQ(without, 989 * 8 + 0);
}

TEST_F(BenchScan, RemapRepairsARepairableSectorAndGivesUpOnAnUnrepairableOne) {
  UseBenchDrive(1);
  for (int i = 0; i < 4; ++i) keys.PushExtended(kDown, kAfterIdentify);
  keys.Push(' ', kAfterIdentify);
  keys.PushExtended(kF4, kAfterIdentify);
  // Identify first so that vo_scan.id names this drive and the range below is kept.
  I(*v);
  ASSERT_TRUE(RememberScanDrive(*v));
  Scan("#SCAN_LBA=1\r\n#SCAN_LOG=1\r\n#SCAN_STARTLBA=1234000\r\n#SCAN_ENDLBA=1235000\r\n");
  const std::string unc = " ! UNC  ERROR  in (1234510 - 1234766)";
  const auto log = LogLines();
  const auto at = std::find(log.begin(), log.end(), unc);
  ASSERT_LE(at + 3, log.end()) << ::testing::PrintToString(log);
  EXPECT_THAT(std::vector(at, at + 3), ElementsAre(unc, "Remap... 1", "Ok, repaired."));
  EXPECT_EQ(std::count(log.begin(), log.end(), unc), 1) << "the second scan of the block is good";
  std::array<uint16_t, 256> words{};
  sim->Drive(1)->media.Read(1234567, words);
  EXPECT_TRUE(std::ranges::all_of(words, [](uint16_t w) { return w == 0xBBBB; }));

  // The last sectors of the drive: UNC, not repairable. Remap is off at every menu.
  for (int i = 0; i < 4; ++i) keys.PushExtended(kDown);
  keys.Push(' ');
  keys.PushExtended(kF4);
  Scan("#SCAN_LBA=1\r\n#SCAN_LOG=1\r\n#SCAN_STARTLBA=78164990\r\n#SCAN_ENDLBA=0\r\n");
  const auto all = LogLines();
  const auto last = std::find(all.begin(), all.end(), "LBA scan from 78164990");
  ASSERT_LE(last + 11, all.end()) << ::testing::PrintToString(all);
  const std::string bad = " ! UNC  ERROR  in (78164990 - 78165246)";
  EXPECT_THAT(std::vector(last + 1, last + 11),
              ElementsAre(bad, "Remap... 1", "Can't remap.", bad, "Remap... 2", "Can't remap.", bad,
                          "Remap... 3", "Can't remap.", bad));
}

TEST_F(BenchScan, ScanOfAStoppedDriveIdentifiesItFirst) {
  UseBenchDrive(1);
  ASSERT_FALSE(v->dev.drive_ready);
  keys.Push(kKeyEsc, kAfterIdentify);
  Scan("");
  EXPECT_TRUE(v->dev.drive_ready);
  EXPECT_EQ(v->drive.lba_capacity, 78165360);
  EXPECT_THAT(CommandArea(), HasSubstr("Scan..."));
}

// A range kept in vorn.cfg that ends before it starts holds no block: the scan says so,
// verifies nothing and shows no progress, instead of "Done." over "[-0.0% ]".
TEST_F(BenchScan, EmptyRangeSaysThereIsNothingToScan) {
  UseBenchDrive(1);
  I(*v);
  ASSERT_TRUE(v->dev.drive_ready);
  ASSERT_TRUE(RememberScanDrive(*v));
  for (const char* range : {"#SCAN_STARTLBA=1000\r\n#SCAN_ENDLBA=500\r\n", "#SCAN_ENDLBA=-5\r\n"}) {
    console.ClearWindow();
    bus->Clear();
    keys.PushExtended(kF4);
    Scan("#SCAN_LBA=1\r\n#SCAN_LOG=1\r\n" + std::string(range));
    const std::string text = v->scan_settings.end_lba == 500
                                 ? "Nothing to scan: the range LBA 1000 to 500 is empty."
                                 : "Nothing to scan: the range LBA 0 to -5 is empty.";
    EXPECT_THAT(CommandArea(), HasSubstr("Scan...\n" + text + "\nDone.")) << range;
    EXPECT_THAT(LogLines(), Contains(text));
    EXPECT_THAT(Row(18, 61, 80), Not(HasSubstr("-0.0"))) << range;
    for (const auto& [port, value] : bus->Writes()) EXPECT_FALSE(port == 0x1F7 && value == 0x41);
  }
}

// A CHS-only drive has no LBA capacity; its sectors are still numbered from 0, so the menu's
// LBA end is the last of cylinders x heads x sectors, not -1.
TEST_F(BenchScan, ChsOnlyDriveShowsItsLastSectorAsTheLbaEnd) {
  UseBenchDrive(3);
  keys.Push(kKeyEsc, kAfterIdentify);
  Scan("");
  EXPECT_EQ(v->scan_settings.end_lba, 989 * 12 * 35 - 1);
  EXPECT_EQ(ScanMenuItemTexts(v->scan_settings)[6], R"(\15Ending LBA : \14)"
                                                    "415379");
}

}  // namespace
}  // namespace vorn::test
