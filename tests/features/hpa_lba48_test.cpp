// SPDX-License-Identifier: GPL-2.0-or-later
// HPA, NHPA and RHPA on a drive beyond 28 bits: the maximum set and given back with the EXT
// pair (27h, then 37h), and the 28-bit pair kept where the CHS form needs it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "features/feature_scenario.h"

namespace vorn::test {
namespace {

using Write = std::pair<uint16_t, uint16_t>;

constexpr std::string_view kWideBench = R"([[drive]]
device = 1
model = "VORN WIDE"
heads = 16
sectors = 63
capacity = 300000000
features = ["hpa"]
media = "wide.img"
)";

// The writes from the last `before` ones ahead of the command byte `command` to it.
std::vector<Write> WritesBefore(const RecordingBus& trace, uint8_t command, size_t before) {
  const std::vector<Write> writes = trace.Writes();
  const auto at = std::find(writes.begin(), writes.end(), Write{0x1F7, command});
  if (at == writes.end() || at - writes.begin() < static_cast<long>(before)) return {};
  return {at - static_cast<long>(before), at + 1};
}

TEST(HpaLba48, HardMaximumBeyond2To28IsSetSeenByIdAndGivenBackByNhpa) {
  TempDir media;
  {
    BenchScenario s(kWideBench, media.path());
    s.StartOn(1);
    s.Run("hpa", "1\r1\r280000000\ry\r");
    EXPECT_EQ(PollCountHidden(s.LastRows(19)),
              "Native Maximum LBA adress = 299999999\n"
              "Done.\n"
              "Soft HPA or Hard HPA (0/1) >1\n"
              "CHS/LBA? (0/1) >1\n"
              "LBA=1\n"
              "Enter new MAX LBA >280000000\n"
              "SectorNumber:0\n"
              "CylinderLow :118\n"
              "CylinderHigh:176\n"
              "Device/Head :0\n"
              "SectorNumHOB:16\n"
              "CylLowHOB   :0\n"
              "CylHighHOB  :0\n"
              "New MAX LBA = 280000000\n"
              "SIZE = 140000000 Kb\n"
              "Continue (Y/N)? >y\n"
              "Processing...  OK. TIME=n/500000\n"
              "Done.\n"
              "VORN>\n");
    // READ NATIVE MAX ADDRESS EXT just before; each register twice, the high-order byte first.
    EXPECT_EQ(WritesBefore(s.trace, 0x37, 12), (std::vector<Write>{{0x1F0, 0x00},
                                                                   {0x1F1, 0x00},
                                                                   {0x1F1, 0x00},
                                                                   {0x1F2, 0x00},
                                                                   {0x1F2, 0x01},
                                                                   {0x1F3, 0x10},
                                                                   {0x1F3, 0x00},
                                                                   {0x1F4, 0x00},
                                                                   {0x1F4, 0x76},
                                                                   {0x1F5, 0x00},
                                                                   {0x1F5, 0xB0},
                                                                   {0x1F6, 0xE0},
                                                                   {0x1F7, 0x37}}));
    const std::vector<uint8_t> commands = s.Commands();
    const auto set_max = std::find(commands.begin(), commands.end(), 0x37);
    ASSERT_NE(set_max, commands.end());
    EXPECT_EQ(*(set_max - 1), 0x27);
    s.h.Command("cls");
    EXPECT_THAT(IdRow(s, "sn:"), ::testing::EndsWith("Sectors:280000001"));
    EXPECT_EQ(s.h.Text(43, 1, 3), "HPA");
  }
  BenchScenario s(kWideBench, media.path());
  s.StartOn(1);
  EXPECT_THAT(IdRow(s, "sn:"), ::testing::EndsWith("Sectors:280000001")) << "kept";
  s.trace.Clear();
  s.Run("nhpa", "yy");
  EXPECT_EQ(s.LastRows(6),
            "Read NHPA command...\n"
            "Native Maximum LBA adress = 299999999\n"
            "■ Continue? (y/N)\n"
            "Sending command...\n"
            "Done.\n"
            "VORN>\n");
  const std::vector<uint8_t> commands = s.Commands();
  ASSERT_GE(commands.size(), 2u);
  EXPECT_EQ(std::vector(commands.end() - 2, commands.end()), (std::vector<uint8_t>{0x27, 0x37}));
  s.h.Command("cls");
  EXPECT_THAT(IdRow(s, "sn:"), ::testing::EndsWith("Sectors:300000000"));
  EXPECT_EQ(s.h.Text(43, 1, 3), "   ");
}

// SET MAX ADDRESS EXT has no CHS form: the 28-bit SET MAX follows a 28-bit READ NATIVE MAX.
TEST(HpaLba48, ChsFormReadsTheNativeMaximumAgainInTheFormItFollows) {
  BenchScenario s(kWideBench);
  s.StartOn(1);
  s.Run("hpa", "0\r0\r1000\r15\r63\ry\r");
  EXPECT_EQ(PollCountHidden(s.LastRows(3)), "Processing...  OK. TIME=n/500000\nDone.\nVORN>\n");
  const std::vector<uint8_t> commands = s.Commands();
  ASSERT_GE(commands.size(), 3u);
  EXPECT_EQ(std::vector(commands.end() - 3, commands.end()),
            (std::vector<uint8_t>{0x27, 0xF8, 0xF9}));
  s.h.Command("cls");
  // The drive counts cylinder 1000, head 15, sector 63 through its translation.
  EXPECT_THAT(IdRow(s, "sn:"), ::testing::EndsWith("Sectors:1009008"));
}

// The EXT form takes what 48 bits hold and the drive has: more asks again, as before.
TEST(HpaLba48, LbaBeyond48BitsIsAskedAgain) {
  BenchScenario s(kWideBench);
  s.StartOn(1);
  s.Run("hpa", "0\r1\r281474976710656\r-1\r299999999\rN\r");
  const std::string rows = s.Rows(3, 24);
  size_t asked = 0;
  for (size_t at = rows.find("Enter new MAX LBA >"); at != std::string::npos;
       at = rows.find("Enter new MAX LBA >", at + 1))
    ++asked;
  EXPECT_EQ(asked, 3u);
  EXPECT_THAT(rows, ::testing::HasSubstr("New MAX LBA = 299999999\nSIZE = 150000000 Kb\n"));
}

}  // namespace
}  // namespace vorn::test
