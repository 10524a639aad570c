// SPDX-License-Identifier: GPL-2.0-or-later
// The sector tools' addressing: the mode rule, the last sector, and the exact register writes
// of one command in each form.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "device/channels.h"
#include "device/sector_command.h"
#include "platform/virtual_machine.h"
#include "support/shell_harness.h"

namespace vorn::test {
namespace {

using Writes = std::vector<std::pair<uint16_t, uint16_t>>;

struct IssueCase {
  const char* name;
  bool slave, lba_mode;
  int64_t sector;
  Writes writes;       // after the selection
  bool lba48 = false;  // the drive takes 48-bit commands (word 83 bit 10)
};

void PrintTo(const IssueCase& c, std::ostream* os) {
  *os << c.name;
}

class IssueSectorCommandWrites : public ::testing::TestWithParam<IssueCase> {};

TEST_P(IssueSectorCommandWrites, EachRegisterOnceCommandLast) {
  const IssueCase& c = GetParam();
  RecordingBus bus;
  ShellHarness h(&bus);
  SelectDevice(h.v, 0, c.slave);
  h.v.drive.heads = 16;
  h.v.drive.sectors = 63;
  if (c.lba48) h.v.drive.identify[83] = 0x0400;
  bus.Clear();
  IssueSectorCommand(h.v, 7, c.sector, 0x30, c.lba_mode);
  EXPECT_EQ(bus.Writes(), c.writes);
}

// Logical 0x0ABCDEF1 in LBA form; in CHS form 63 sectors and 16 heads: 575 is track 9 (head 9
// of cylinder 0) sector 9; 200000 is cylinder 198, head 6, sector 39.
INSTANTIATE_TEST_SUITE_P(
    Forms, IssueSectorCommandWrites,
    ::testing::Values(
        IssueCase{"LbaMaster",
                  false,
                  true,
                  0x0ABCDEF1,
                  {{0x1F2, 7},
                   {0x1F3, 0xF1},
                   {0x1F4, 0xDE},
                   {0x1F5, 0xBC},
                   {0x1F6, 0xEA},
                   {0x1F7, 0x30}}},
        IssueCase{"LbaSlave",
                  true,
                  true,
                  5,
                  {{0x1F2, 7}, {0x1F3, 5}, {0x1F4, 0}, {0x1F5, 0}, {0x1F6, 0xF0}, {0x1F7, 0x30}}},
        IssueCase{"ChsLowHead",
                  false,
                  false,
                  200000,
                  {{0x1F2, 7},
                   {0x1F3, 39},
                   {0x1F4, 198},
                   {0x1F5, 0},
                   {0x3F6, 0x00},
                   {0x1F6, 0xA6},
                   {0x1F7, 0x30}}},
        IssueCase{"ChsHeadAbove7SetsControlBit3",
                  false,
                  false,
                  575,
                  {{0x1F2, 7},
                   {0x1F3, 9},
                   {0x1F4, 0},
                   {0x1F5, 0},
                   {0x3F6, 0x08},
                   {0x1F6, 0xA9},
                   {0x1F7, 0x30}}},
        // Seven sectors that end at 0FFFFFFEh stay 28-bit; one sector further takes the EXT
        // form, each register twice with LBA 31:24, 39:32, 47:40 first, and 34h.
        IssueCase{
            "LbaEndingBelow0FFFFFFFStays28Bit",
            false,
            true,
            0x0FFFFFF8,
            {{0x1F2, 7}, {0x1F3, 0xF8}, {0x1F4, 0xFF}, {0x1F5, 0xFF}, {0x1F6, 0xEF}, {0x1F7, 0x30}},
            true},
        IssueCase{"LbaReaching0FFFFFFFIsExt",
                  false,
                  true,
                  0x0FFFFFF9,
                  {{0x1F2, 0},
                   {0x1F2, 7},
                   {0x1F3, 0x0F},
                   {0x1F3, 0xF9},
                   {0x1F4, 0},
                   {0x1F4, 0xFF},
                   {0x1F5, 0},
                   {0x1F5, 0xFF},
                   {0x1F6, 0xE0},
                   {0x1F7, 0x34}},
                  true},
        IssueCase{"LbaExtSlaveAt47Bits",
                  true,
                  true,
                  0x7EDCBA987654,
                  {{0x1F2, 0},
                   {0x1F2, 7},
                   {0x1F3, 0xBA},
                   {0x1F3, 0x54},
                   {0x1F4, 0xDC},
                   {0x1F4, 0x76},
                   {0x1F5, 0x7E},
                   {0x1F5, 0x98},
                   {0x1F6, 0xF0},
                   {0x1F7, 0x34}},
                  true},
        // A drive without 48-bit commands keeps its 28-bit form, as ever.
        IssueCase{"LbaWithout48BitDrive",
                  false,
                  true,
                  0x0FFFFFF9,
                  {{0x1F2, 7},
                   {0x1F3, 0xF9},
                   {0x1F4, 0xFF},
                   {0x1F5, 0xFF},
                   {0x1F6, 0xEF},
                   {0x1F7, 0x30}}},
        IssueCase{"ChsSlaveHighCylinder",
                  true,
                  false,
                  300 * 1008,
                  {{0x1F2, 7},
                   {0x1F3, 1},
                   {0x1F4, 300 & 0xFF},
                   {0x1F5, 1},
                   {0x3F6, 0x00},
                   {0x1F6, 0xB0},
                   {0x1F7, 0x30}}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(AddressingMode, LbaNeedsTheBitAndMoreThanOneSector) {
  DriveInfo d;
  d.cylinders = 100;
  d.heads = 16;
  d.sectors = 63;
  d.lba_capacity = 4000;
  EXPECT_FALSE(UsesLbaMode(d)) << "no LBA bit";
  EXPECT_EQ(LastSector(d, false), 100 * 16 * 63 - 1);
  d.identify[49] = 0x0200;
  EXPECT_TRUE(UsesLbaMode(d));
  EXPECT_EQ(LastSector(d, true), 3999);
  d.lba_capacity = 1;
  EXPECT_FALSE(UsesLbaMode(d)) << "capacity - 1 is zero";
  d.lba_capacity = 0x7FFFFFFF;
  EXPECT_EQ(LastSector(d, true), 0x0FFFFFFF) << "28 bits at most";
  EXPECT_EQ(LastSector(DriveInfo{}, false), -1) << "no geometry: no sector at all";
  // Words 100-103 count beyond 28 bits: the LBA range reaches them, the CHS one cannot.
  d.lba_capacity = 0x0FFFFFFF;
  d.lba48_capacity = 300'000'000;
  EXPECT_TRUE(UsesLbaMode(d));
  EXPECT_EQ(LastSector(d, true), 299'999'999);
  EXPECT_EQ(LastSector(d, false), 100 * 16 * 63 - 1);
}

}  // namespace
}  // namespace vorn::test
