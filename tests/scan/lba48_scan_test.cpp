// SPDX-License-Identifier: GPL-2.0-or-later
// The scan on a drive beyond 28 bits: the blocks past LBA 0FFFFFFFh go as READ VERIFY
// SECTORS EXT, defects are logged at their true LBAs on both sides, the remapper repairs with
// the 48-bit commands, and the range reaches 48 bits in the menu and in vorn.cfg.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "scan/scan_command.h"
#include "scan/scan_settings.h"
#include "scan_fixture.h"

namespace vorn::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr Geometry kWide{.cylinders = 16383, .capacity = 300'000'000};

class ScanLba48 : public ScanFixture {
 protected:
  // The drive as ID leaves it: its cylinders counted from the whole capacity.
  void BuildWide(const Geometry& g, std::vector<sim::DefectDescription> defects = {}) {
    Build(g, std::move(defects));
    v->drive.cylinders = static_cast<int32_t>(g.capacity / (g.heads * g.sectors));
  }
  void Scan(int64_t start, int64_t end, bool remap = false) {
    Configure("#SCAN_LBA=1\r\n#SCAN_LOG=1\r\n#SCAN_STARTLBA=" + std::to_string(start) +
              "\r\n#SCAN_ENDLBA=" + std::to_string(end) + "\r\n");
    if (remap) {
      for (int i = 0; i < 4; ++i) keys.PushExtended(kDown);
      keys.Push(' ');
    }
    keys.PushExtended(kF4);
    ScanCommand(*v);
  }
  size_t CommandCount(uint8_t command) const {
    const auto c = Commands();
    return static_cast<size_t>(std::count(c.begin(), c.end(), command));
  }
  // The log's lines from "LBA scan from" to "Done (Scan).".
  std::vector<std::string> PassLog() const {
    const auto log = LogLines();
    const auto from = std::find_if(log.begin(), log.end(),
                                   [](const std::string& l) { return l.starts_with("LBA scan"); });
    return {from, log.end()};
  }
};

TEST_F(ScanLba48, DefectsOnBothSidesOf2To28AreLoggedWhereTheyAre) {
  BuildWide(kWide, {{.lba = 268'435'000, .error = 0x40},
                    {.lba = 268'435'460, .error = 0x10},
                    {.lba = 299'999'990, .error = 0x01}});
  Scan(268'400'000, 0);  // 0: to the last sector
  ASSERT_EQ(v->scan_settings.end_lba, 299'999'999);
  EXPECT_THAT(PassLog(),
              ElementsAre("LBA scan from 268400000", " ! UNC  ERROR  in (268434935 - 268435191)",
                          " ! IDNF ERROR  in (268435445 - 268435701)",
                          " ! AMNF ERROR  in (299999855 - 300000111)", "Errors: 3, Warnings: 0",
                          "Done (Scan)."));
  // 139 blocks end below LBA 0FFFFFFFh; the one that reaches it and all after are EXT.
  const size_t blocks = (300'000'000 - 268'400'000 + 254) / 255;
  EXPECT_EQ(CommandCount(0x41), 139u);
  EXPECT_EQ(CommandCount(0x42), blocks - 139);
  // The last block ends there: 145 sectors.
  EXPECT_EQ(v->scan.run.block_count, 145);
  // Row 2: the last LBA, and its six-digit cylinder keeping the field's right end.
  EXPECT_EQ(Row(2, 44, 53), " 299999999");
  EXPECT_EQ(Row(2, 72, 78), "297619 ");
}

TEST_F(ScanLba48, TheBlockThatReachesLba0FFFFFFFGoesInTheExtForm) {
  BuildWide(kWide);
  Scan(0x0FFFFFF5 - 255, 0x0FFFFFF5 + 255);  // 256 sectors from 0FFFFFF5h: one block of 256
  using P = std::pair<uint16_t, uint16_t>;
  std::vector<std::vector<P>> files;
  const auto writes = bus->Writes();
  for (size_t i = 0; i < writes.size(); ++i) {
    if (writes[i].first != 0x1F7 || (writes[i].second != 0x41 && writes[i].second != 0x42))
      continue;
    const size_t n = writes[i].second == 0x41 ? 6 : 10;
    files.emplace_back(writes.begin() + static_cast<long>(i + 1 - n),
                       writes.begin() + static_cast<long>(i + 1));
  }
  ASSERT_EQ(files.size(), 2u);
  EXPECT_THAT(files[0], ElementsAre(P{0x1F2, 255}, P{0x1F3, 0xF6}, P{0x1F4, 0xFE}, P{0x1F5, 0xFF},
                                    P{0x1F6, 0x4F}, P{0x1F7, 0x41}));
  // 256 sectors are 01h 00h; LBA 27:24 goes to the high-order sector number, not device/head.
  EXPECT_THAT(files[1], ElementsAre(P{0x1F2, 0x01}, P{0x1F2, 0x00}, P{0x1F3, 0x0F}, P{0x1F3, 0xF5},
                                    P{0x1F4, 0x00}, P{0x1F4, 0xFF}, P{0x1F5, 0x00}, P{0x1F5, 0xFF},
                                    P{0x1F6, 0x40}, P{0x1F7, 0x42}));
  EXPECT_THAT(LogLines(), Contains("No warnings, no errors."));
}

TEST_F(ScanLba48, RemapRepairsASectorOfAnExtBlockWithThe48BitCommands) {
  BuildWide(kWide, {{.lba = 280'000'000, .error = 0x40, .repairable = true}});
  Scan(280'000'000 - 100, 280'000'000 + 500, true);
  EXPECT_THAT(PassLog(),
              ElementsAre("LBA scan from 279999900", " ! UNC  ERROR  in (279999900 - 280000156)",
                          "Remap... 1", "Ok, repaired.", "Errors: 1, Warnings: 0", "Done (Scan)."));
  EXPECT_EQ(Sector(280'000'000), std::vector<uint16_t>(256, 0xBBBB));
  const auto c = Commands();
  const auto failed = std::find(c.begin(), c.end(), 0x42);
  ASSERT_LE(failed + 5, c.end());
  EXPECT_THAT(std::vector(failed, failed + 5), ElementsAre(0x42, 0x24, 0x34, 0x34, 0x42));
  // The failing sector came back through the HOB bit, and the fill went to it alone.
  EXPECT_EQ(Sector(280'000'000 - 1), std::vector<uint16_t>(256, 0));
  EXPECT_EQ(Sector(280'000'000 + 1), std::vector<uint16_t>(256, 0));
}

// A drive of 2^33 sectors: the menu's LBA prompts and vorn.cfg take sector numbers beyond
// 32 bits; the cylinders keep their 32-bit range.
TEST_F(ScanLba48, TheRangeReaches48BitsInTheMenuAndInVornCfg) {
  BuildWide({.cylinders = 16383, .capacity = int64_t{1} << 33},
            {{.lba = 8'589'934'100, .error = 0x40}});
  Configure("#SCAN_LBA=1\r\n#SCAN_LOG=1\r\n#SCAN_ENDLBA=8589934591\r\n");
  keys.PushExtended(kDown);
  keys.PushExtended(kDown);
  keys.Push(' ');  // item 3: the START LBA prompt
  for (char c : std::string("8589934000\r")) keys.Push(static_cast<uint8_t>(c));
  keys.PushExtended(kF4);
  bool prompted = false;
  watched.before_read[6] = [&] {  // the first key of the typed number
    for (int row = 1; row <= 25; ++row)
      prompted = prompted || Row(row).find("(0-8589934591)") != std::string::npos;
  };
  ScanCommand(*v);
  EXPECT_TRUE(prompted) << "the prompt's range";
  EXPECT_EQ(v->scan_settings.start_lba, 8'589'934'000);
  EXPECT_EQ(v->scan_settings.start_cylinder, 8'589'934'000 / 1008);
  EXPECT_THAT(ReadFile("vorn.cfg"), HasSubstr("#SCAN_STARTLBA=8589934000\r\n"));
  EXPECT_THAT(ReadFile("vorn.cfg"), HasSubstr("#SCAN_ENDLBA=8589934591\r\n"));
  EXPECT_THAT(ScanMenuItemTexts(v->scan_settings)[2], HasSubstr("8589934000"));
  EXPECT_THAT(PassLog(),
              ElementsAre("LBA scan from 8589934000", " ! UNC  ERROR  in (8589934000 - 8589934256)",
                          "Errors: 1, Warnings: 0", "Done (Scan)."));
  EXPECT_EQ(CommandCount(0x41), 0u);
}

}  // namespace
}  // namespace vorn::test
