// SPDX-License-Identifier: GPL-2.0-or-later
// The sector tools on a drive beyond 28 bits: TOF, FF and ERASE reach its last sector, with
// the EXT commands from LBA 0FFFFFFFh on and the 28-bit ones below.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "device/ata.h"
#include "support/bench_scenario.h"
#include "support/files.h"

namespace vorn::test {
namespace {

using ::testing::HasSubstr;

constexpr std::string_view kWideDrive =
    "heads = 16\nsectors = 63\ncapacity = 300000000\n"
    "features = []\n";
constexpr uint64_t kLast = 299'999'999;

TEST(ToolsLba48, TofReadsEachSideOf2To28AndTheLastSectorAsTheMediaHoldsThem) {
  BenchScenario b(DeviceOne(kWideDrive));
  b.StartOn(1);
  b.FillWithPattern(0x0FFFFFFE, 3);
  b.FillWithPattern(kLast, 1);
  b.Run("tof", "yedge.bin\r268435454\r268435456\r\r");
  EXPECT_EQ(ReadFile(b.File("edge.bin")), Bytes(Pattern(0x0FFFFFFE, 3)));
  // The last sector 28 bits reach, then the EXT form with its high-order bytes.
  const auto read28 = b.Issued(ata::kReadSectors);
  ASSERT_EQ(read28.size(), 1u);
  EXPECT_EQ(read28[0], (IssuedCommand{.command = 0x20,
                                      .count = 1,
                                      .sector = 0xFE,
                                      .cyl_low = 0xFF,
                                      .cyl_high = 0xFF,
                                      .head = 0xEF}));
  const auto ext = b.Issued(ata::kReadSectorsExt);
  ASSERT_EQ(ext.size(), 2u);
  EXPECT_EQ(ext[1], (IssuedCommand{.command = 0x24,
                                   .count = 1,
                                   .sector = 0x00,
                                   .cyl_low = 0x00,
                                   .cyl_high = 0x00,
                                   .head = 0xE0,
                                   .sector_hob = 0x10}));

  b.Run("tof", "ylast.bin\r299999999\r0\r");  // an end below the start: nothing read
  b.Run("tof", "ylast.bin\r299999999\r299999999\r\r");
  EXPECT_EQ(ReadFile(b.File("last.bin")), Bytes(Pattern(kLast, 1)));
  EXPECT_THAT(b.RowsFrom("Start :"), HasSubstr("Start : 299999999\nEnd   : 299999999\n"));
}

TEST(ToolsLba48, FfWritesAcross2To28) {
  BenchScenario b(DeviceOne(kWideDrive));
  b.StartOn(1);
  const auto file = Pattern(7, 3);
  std::ofstream(b.File("three.bin"), std::ios::binary) << Bytes(file);
  b.Run("ff", "ythree.bin\r268435454\r\r\r");
  // The suggestion reaches beyond 28 bits; an empty line is sector 0, below the start.
  EXPECT_THAT(b.RowsFrom("File size"),
              HasSubstr("Type ending sector [268435456]:\nInvalid sector number.\n"));
  b.Run("ff", "ythree.bin\r268435454\r268435456\r\r");
  EXPECT_EQ(b.ReadMedia(0x0FFFFFFE, 3), file);
  EXPECT_EQ(b.Issued(ata::kWriteSectors).size(), 1u);
  EXPECT_EQ(b.Issued(ata::kWriteSectorsExt).size(), 2u);
}

TEST(ToolsLba48, EraseEndIsCappedAtTheLastSectorAndNumbersReach48Bits) {
  BenchScenario b(DeviceOne(kWideDrive));
  b.StartOn(1);
  b.FillWithPattern(kLast - 300, 301);
  b.Run("erase", "y299999700\r400000000\r\r");
  EXPECT_THAT(b.RowsFrom("Type ending"), HasSubstr("Type ending sector [0]: 400000000\n"
                                                   "Ending sector was changed to 299999999.\n"
                                                   "Start : 299999700\n"
                                                   "End   : 299999999\n"));
  EXPECT_THAT(b.RowsFrom("Start:"), HasSubstr("Sector : 299999999, 0Mbytes completed."));
  const auto issued = b.Issued(ata::kWriteSectorsExt);
  ASSERT_EQ(issued.size(), 2u);
  EXPECT_EQ(issued[0].count, 255);
  EXPECT_EQ(issued[1].count, 45);
  EXPECT_EQ(issued[1].sector_hob, 0x11);  // 299999955 = 11E1A2D3h
  EXPECT_EQ(b.ReadMedia(kLast - 299, 300), std::vector<uint8_t>(300 * 512, 0));
  EXPECT_EQ(b.ReadMedia(kLast - 300, 1), Pattern(kLast - 300, 1));

  // Beyond what 48 bits name: not a sector number at all.
  b.Run("erase", "y$1000000000000\r");  // 2^48
  EXPECT_THAT(b.RowsFrom("Type starting"), HasSubstr("$1000000000000\nInvalid sector number.\n"));
  b.Run("erase", "y$FFFFFFFFFFFF\r$FFFFFFFFFFFF\r");
  EXPECT_THAT(b.RowsFrom("Type ending"),
              HasSubstr("Ending sector was changed to 299999999.\nInvalid sector number.\n"));
}

}  // namespace
}  // namespace vorn::test
