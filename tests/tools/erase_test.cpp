// SPDX-License-Identifier: GPL-2.0-or-later
// ERASE and AERASE on the simulated bench: the dialogue, the blocks on the bus, the media.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/ata.h"
#include "support/bench_scenario.h"

namespace vorn::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr std::string_view kLbaDrive = "capacity = 4000\nfeatures = []\n";
// No LBA: 100 cylinders of 16 heads and 63 sectors.
constexpr std::string_view kChsDrive =
    "capacity = 0\ncylinders = 100\nheads = 16\nsectors = 63\nfeatures = []\n";

const std::vector<uint8_t> kZeros(const uint32_t sectors) {
  return std::vector<uint8_t>(512 * size_t{sectors}, 0);
}

std::vector<int> Counts(const std::vector<IssuedCommand>& issued) {
  std::vector<int> counts;
  for (const IssuedCommand& c : issued) counts.push_back(c.count);
  return counts;
}

TEST(Erase, LbaBlocksOf255AndTheRestZeroTheRangeAndNothingElse) {
  BenchScenario b(DeviceOne(kLbaDrive));
  b.StartOn(1);
  b.FillWithPattern(0, 601);
  b.Run("erase", "y0\r599\r\r");
  EXPECT_EQ(b.RowsFrom("■"),
            "■ Do you wanna ERASE DISK? (y/N)\n"
            "BLOCK = 255 sectors (fast mode)\n"
            "HINT: this function will recalculate entered numbers\n"
            "      in CHS translation if necessary.\n"
            "Type starting sector to write (from 0) [0]: 0\n"
            "Type ending sector [0]: 599\n"
            "Start : 0\n"
            "End   : 599\n"
            "Press <ENTER> when ready or any other key to break...\n"
            "Start: 09:00:05.00\n"
            "Sector : 599, 0Mbytes completed.\n"
            "End  : 09:00:11.01\n"
            "Done.\n"
            "VORN>\n");
  const auto issued = b.Issued(ata::kWriteSectors);
  EXPECT_THAT(Counts(issued), ElementsAre(255, 255, 90));
  // LBA form: E0h and LBA 27:24 in device/head, device control untouched.
  EXPECT_EQ(issued[1], (IssuedCommand{.command = 0x30, .count = 255, .sector = 255, .head = 0xE0}));
  EXPECT_EQ(b.ReadMedia(0, 600), kZeros(600));
  EXPECT_EQ(b.ReadMedia(600, 1), Pattern(600, 1));
}

TEST(Erase, ChsBlocksAreATrackAndMayCrossIntoTheNext) {
  BenchScenario b(DeviceOne(kChsDrive));
  b.StartOn(1);
  b.FillWithPattern(9, 193);
  b.Run("erase", "y10\r200\r\r");
  EXPECT_THAT(b.RowsFrom("BLOCK"), HasSubstr("BLOCK = 63 sectors (fast mode)\n"));
  const auto issued = b.Issued(ata::kWriteSectors);
  EXPECT_THAT(Counts(issued), ElementsAre(63, 63, 63, 2));
  // Logical 10 is sector 11 of head 0; 73 is sector 11 of head 1; 199 is sector 11 of head 3.
  EXPECT_EQ(
      issued[0],
      (IssuedCommand{.command = 0x30, .count = 63, .sector = 11, .head = 0xA0, .control = 0}));
  EXPECT_EQ(issued[1].head, 0xA1);
  EXPECT_EQ(issued[3],
            (IssuedCommand{.command = 0x30, .count = 2, .sector = 11, .head = 0xA3, .control = 0}));
  EXPECT_EQ(b.ReadMedia(9, 1), Pattern(9, 1));
  EXPECT_EQ(b.ReadMedia(10, 191), kZeros(191));
  EXPECT_EQ(b.ReadMedia(201, 1), Pattern(201, 1));
}

TEST(Erase, SlowModeWritesOneSectorPerCommandFromZeroForANegativeStart) {
  BenchScenario b(DeviceOne(kLbaDrive));
  b.StartOn(1);
  b.FillWithPattern(0, 12);
  b.Run("aerase", "y-5\r10\r\r");
  EXPECT_EQ(b.RowsFrom("BLOCK"),
            "BLOCK = 1 sector (slow mode)\n"
            "HINT: this function will recalculate entered numbers\n"
            "      to CHS translation if necessary.\n"
            "Type starting sector to write (from 0) [0]: -5\n"
            "Type ending sector [0]: 10\n"
            "Start : 0\n"
            "End   : 10\n"
            "Press <ENTER> when ready or any other key to break...\n"
            "Start: 09:00:05.00\n"
            "Sector : 10, 0Mbytes completed.\n"
            "End  : 09:00:05.11\n"
            "Done.\n"
            "VORN>\n");
  // "\07BLOCK = 1 sector (\02slow mode\07)", "\15HINT:\07 ...", "... \15[0]\07: " and the echo,
  // "\15Sector : \07..."
  EXPECT_EQ(b.Colours("BLOCK"), std::string(18, '7') + std::string(9, '2') + "7");
  EXPECT_EQ(b.Colours("HINT"), std::string(5, 'F') + std::string(47, '7'));
  EXPECT_EQ(b.Colours("Type starting"), std::string(39, '7') + "FFF77" + "77");
  EXPECT_EQ(b.Colours("Sector :"), std::string(9, 'F') + std::string(22, '7'));
  EXPECT_THAT(Counts(b.Issued(ata::kWriteSectors)), ElementsAre(1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1));
  EXPECT_EQ(b.ReadMedia(0, 11), kZeros(11));
  EXPECT_EQ(b.ReadMedia(11, 1), Pattern(11, 1));
}

// The range as typed, and what the dialogue makes of it.
struct RangeCase {
  const char* name;
  std::string lines;         // start and end lines, each ended by Enter
  std::string says;          // the rows after the end prompt's own row, up to "Press"
  std::string progress;      // the last progress row; empty when nothing is written
  int first = 0, count = 0;  // the sectors zeroed
};

void PrintTo(const RangeCase& c, std::ostream* os) {
  *os << c.name;
}

class EraseRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(EraseRange, IsReadCappedOrRefused) {
  const RangeCase& c = GetParam();
  BenchScenario b(DeviceOne(kLbaDrive));
  b.StartOn(1);
  b.FillWithPattern(0, 4000);
  b.Run("erase", "y" + c.lines + "\r");
  const std::string rows = b.RowsFrom("Type starting");
  EXPECT_THAT(rows, HasSubstr(c.says)) << rows;
  if (c.progress.empty()) {
    EXPECT_TRUE(b.Issued(ata::kWriteSectors).empty());
    EXPECT_THAT(rows, HasSubstr("End  : 09:00:05.00\nDone.\nVORN>\n")) << rows;
    EXPECT_EQ(b.ReadMedia(0, 4000), Pattern(0, 4000));
    return;
  }
  EXPECT_THAT(rows, HasSubstr("\n" + c.progress + "\nEnd  : ")) << rows;
  EXPECT_EQ(b.ReadMedia(static_cast<uint32_t>(c.first), static_cast<uint32_t>(c.count)),
            kZeros(static_cast<uint32_t>(c.count)));
  if (c.first > 0) {
    const auto before = static_cast<uint32_t>(c.first - 1);
    EXPECT_EQ(b.ReadMedia(before, 1), Pattern(before, 1));
  }
  if (const auto after = static_cast<uint32_t>(c.first + c.count); after < 4000) {
    EXPECT_EQ(b.ReadMedia(after, 1), Pattern(after, 1));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Typed, EraseRange,
    ::testing::Values(
        RangeCase{"TwoEmptyLinesAreSectorZero", "\r\r", "[0]:\nStart : 0\nEnd   : 0\n",
                  "Sector : 0, 0Mbytes completed.", 0, 1},
        RangeCase{"HexIsRead", "$FF\r$ff\r", "Start : 255\nEnd   : 255\n",
                  "Sector : 255, 0Mbytes completed.", 255, 1},
        RangeCase{"EndBeyondTheDriveIsItsLastSector", "3990\r99999\r",
                  "99999\nEnding sector was changed to 3999.\nStart : 3990\nEnd   : 3999\n",
                  "Sector : 3999, 0Mbytes completed.", 3990, 10},
        RangeCase{"MegabytesTruncateBelow2048Sectors", "0\r2046\r", "End   : 2046\n",
                  "Sector : 2046, 0Mbytes completed.", 0, 2047},
        RangeCase{"MegabytesCountWholeOnes", "0\r2047\r", "End   : 2047\n",
                  "Sector : 2047, 1Mbytes completed.", 0, 2048},
        RangeCase{"TrailingTextIsRefused", "12abc\r", "12abc\nInvalid sector number.\n", ""},
        RangeCase{"TwoNumbersAreRefused", "0\r1 2\r", "1 2\nInvalid sector number.\n", ""},
        RangeCase{"EndBelowStartIsRefused", "10\r9\r", "9\nInvalid sector number.\n", ""},
        RangeCase{"AStartBeyondTheDriveIsRefused", "5000\r6000\r",
                  "Ending sector was changed to 3999.\nInvalid sector number.\n", ""},
        // A drive without 48-bit addressing takes the 32-bit rule of every typed number: an
        // end beyond it is no number, never the drive's last sector.
        RangeCase{"EndBeyond32BitsIsRefused", "0\r3000000000\r",
                  "3000000000\nInvalid sector number.\n", ""},
        RangeCase{"HexBeyond31BitsIsRefused", "0\r$FFFFFFFF\r",
                  "$FFFFFFFF\nInvalid sector number.\n", ""},
        RangeCase{"NegativeBeyond32BitsIsRefused", "-3000000000\r",
                  "-3000000000\nInvalid sector number.\n", ""},
        // A line longer than the field is refused, never read as its first characters.
        RangeCase{"LineLongerThanTheFieldIsRefused", "0\r" + std::string(255, '0') + "12\r",
                  "00\nInvalid sector number.\n", ""}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A CHS-only drive whose geometry the task file cannot hold (32 heads: device/head has four
// bits) would be written at other sectors than the ones typed: every CHS run is refused with a
// line, before any question, and nothing is sent.
TEST(Erase, ChsGeometryBeyondTheTaskFileIsRefusedByEveryCommand) {
  const std::string kUnaddressable =
      "CHS cannot address this drive's geometry (over 16 heads, 255 sectors or 65536 cylinders): "
      "nothing done.";
  for (std::string_view command : {"erase", "aerase", "ff", "tof", "scan"}) {
    BenchScenario b(DeviceOne("cylinders = 100\nheads = 32\nsectors = 17\ncapacity = 0\n"));
    b.StartOn(1);
    b.FillWithPattern(0, 400);
    b.Run(command, command == "scan" ? std::string_view("\0\x3e", 2) : std::string_view{});
    std::string screen;
    for (int row = 3; row <= 24; ++row) screen += b.h.Text(1, row, 59);
    EXPECT_THAT(screen, HasSubstr(kUnaddressable)) << command;
    for (uint8_t opcode : {ata::kWriteSectors, ata::kReadSectors, ata::kReadVerifySectors})
      EXPECT_TRUE(b.Issued(opcode).empty()) << command;
    EXPECT_EQ(b.ReadMedia(0, 400), Pattern(0, 400)) << command;
  }
}

TEST(Erase, AnswersOtherThanYesWriteNothing) {
  for (std::string_view answers : {"n", "\r", "Y0\r0\rx"}) {
    BenchScenario b(DeviceOne(kLbaDrive));
    b.StartOn(1);
    b.Run("erase", answers);
    EXPECT_TRUE(b.Issued(ata::kWriteSectors).empty()) << answers;
    EXPECT_THAT(b.RowsFrom("■"), HasSubstr("\nEnd  : 09:00:05.00\nDone.\nVORN>\n")) << answers;
  }
  BenchScenario refused(DeviceOne(kLbaDrive));
  refused.StartOn(1);
  refused.Run("erase", "q");
  EXPECT_EQ(refused.RowsFrom("■"),
            "■ Do you wanna ERASE DISK? (y/N)\nEnd  : 09:00:05.00\nDone.\nVORN>\n");
}

TEST(Erase, EscDuringABlockTakesEffectAfterIt) {
  BenchScenario b(DeviceOne(kLbaDrive));
  b.StartOn(1);
  b.FillWithPattern(0, 600);
  b.KeyLater(kKeyEsc, 1'000'000);  // the first block takes 255 polls of 10 ms
  b.Run("erase", "y0\r599\r\r");
  EXPECT_THAT(b.RowsFrom("Start:"),
              HasSubstr("\nSector : 0, 0Mbytes completed.\n■ User BREAK\nEnd  : "));
  EXPECT_THAT(Counts(b.Issued(ata::kWriteSectors)), ElementsAre(255));
  EXPECT_EQ(b.ReadMedia(0, 255), kZeros(255));
  EXPECT_EQ(b.ReadMedia(255, 1), Pattern(255, 1));
}

// The nth sector the drive takes fails: ERASE stops with "ERROR." on the progress line of the
// block that holds it; the sectors before it are zero, it and those after it untouched.
TEST(Erase, ASectorTheDriveFailsEndsTheRunAtItsBlock) {
  for (uint32_t nth : {1u, 255u, 256u, 600u}) {
    BenchScenario b(DeviceOne(kLbaDrive));
    b.StartOn(1);
    b.FillWithPattern(0, 601);
    b.drive().FailTransfer(nth, ata::kErrorIdnf);
    b.Run("erase", "y0\r599\r\r");
    const uint32_t block = (nth - 1) / 255 * 255;
    EXPECT_THAT(b.RowsFrom("Start:"), HasSubstr("\nSector : " + std::to_string(block) + ", " +
                                                "0Mbytes completed.   " + "ERROR.\nEnd  : "))
        << nth;
    EXPECT_TRUE(b.Colours("Sector :").ends_with("7CCCCCC")) << "ERROR. in light red";
    EXPECT_EQ(b.Issued(ata::kWriteSectors).size(), block / 255 + 1) << nth;
    EXPECT_EQ(b.ReadMedia(0, nth - 1), kZeros(nth - 1)) << nth;
    EXPECT_EQ(b.ReadMedia(nth - 1, 601 - (nth - 1)), Pattern(nth - 1, 601 - (nth - 1))) << nth;
  }
}

TEST(Erase, ABadSectorWithNoSpareEndsTheRun) {
  BenchScenario b(
      DeviceOne(kLbaDrive, "[[drive.defect]]\nlba = 300\nerror = [\"unc\"]\nrepairable = false\n"));
  b.StartOn(1);
  b.Run("aerase", "y298\r310\r\r");
  EXPECT_THAT(b.RowsFrom("Start:"), HasSubstr("\nSector : 300, 0Mbytes completed.   ERROR.\n"));
  EXPECT_EQ(b.Issued(ata::kWriteSectors).size(), 3u);
}

// A drive that stays busy, or asks for no data, is given up on, never waited for for ever.
// The drive is left in its command by the break (busy, then asking for the next sector's
// data): it is ended with a soft reset before anything else is sent, so that the next command
// is taken, and the user is told.
TEST(Erase, ADriveThatNeverFinishesIsGivenUpOnAndItsCommandEnded) {
  const std::string kReset = "The drive's command was broken off: ended by a soft reset.\n";
  BenchScenario stuck(DeviceOne(kLbaDrive, "[[drive.defect]]\nlba = 100\nbusy_ms = 600000\n"));
  stuck.StartOn(1);
  stuck.Run("erase", "y0\r599\r\r");
  EXPECT_THAT(stuck.RowsFrom("Start:"),
              HasSubstr("\nSector : 0, 0Mbytes completed.   ERROR.\n" + kReset + "End  : "));
  EXPECT_LT(stuck.h.clock.NowUs(), 120'000'000u) << "about 30 s at sector 100, not 600 s";

  BenchScenario broken(DeviceOne(kLbaDrive, "[[drive.defect]]\nlba = 100\nbusy_ms = 600000\n"));
  broken.StartOn(1);
  broken.KeyLater(kKeyEsc, 10'000'000);  // Esc is honoured once the wait has lasted a second
  broken.Run("erase", "y0\r599\r\r");
  EXPECT_THAT(broken.RowsFrom("Start:"), HasSubstr("\n■ User BREAK\n" + kReset + "End  : "));
  EXPECT_LT(broken.h.clock.NowUs(), 20'000'000u);
  // The drive takes commands again: a sector written after the break is on the media.
  broken.Run("erase", "y300\r300\r\r");
  EXPECT_EQ(broken.ReadMedia(300, 1), kZeros(1));
  EXPECT_THAT(broken.RowsFrom("Start:"), HasSubstr("Sector : 300, 0Mbytes completed."));
}

}  // namespace
}  // namespace vorn::test
