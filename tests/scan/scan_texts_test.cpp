// SPDX-License-Identifier: GPL-2.0-or-later
// The pure pieces: vo_scan.id coding, block classes, log time stamps, range and progress texts.
#include <gtest/gtest.h>

#include <numeric>

#include "console/cp866.h"
#include "scan/block_class.h"
#include "scan/scan_drive_id.h"
#include "scan/scan_log.h"
#include "scan/scan_readouts.h"
#include "scan_fixture.h"

namespace vorn::test {
namespace {

// Compares small helpers of the scan with exact bytes, classes and texts, so a change of format
// shows at once. Most tests pass plain values; those on ScanFixture also use v, for the identify
// data and the vo_scan.id file or for the scan position and range. The identify words are encoded
// to bytes, written by RememberScanDrive, and later compared by IsSameScanDrive, where any failure
// to read counts as a different drive.
TEST(ScanId, WordsAreStoredHighByteFirstAndShortFilesAreNoDrive) {
  std::array<uint16_t, 256> words{};
  // Word i is 0x1200 + i, so the high byte is always 0x12 and the low byte is the index. The last
  // word, 0x12FF, puts 0xFF in byte 511.
  std::iota(words.begin(), words.end(), uint16_t{0x1200});
  const auto bytes = EncodeScanId(words);
  EXPECT_EQ(bytes[0], 0x12);
  EXPECT_EQ(bytes[1], 0x00);
  EXPECT_EQ(bytes[511], 0xFF);
  EXPECT_EQ(DecodeScanId(bytes), words);
  EXPECT_EQ(DecodeScanId(std::span(bytes).first(511)), std::nullopt);
}

using ScanIdFile = ScanFixture;

TEST_F(ScanIdFile, OnlyTheSameIdentifyDataIsTheSameDrive) {
  v->drive.identify[27] = 0x4142;
  EXPECT_FALSE(IsSameScanDrive(*v)) << "a missing file is a different drive";
  ASSERT_TRUE(RememberScanDrive(*v));
  EXPECT_EQ(ReadFile("vo_scan.id").size(), 512u);
  EXPECT_TRUE(IsSameScanDrive(*v));
  // One flipped bit in the last of the 256 words must be enough, which shows that the comparison
  // reaches the end.
  v->drive.identify[255] ^= 1;
  EXPECT_FALSE(IsSameScanDrive(*v));
  // The second flip restores the word, so the next mismatch can come only from the shortened file.
  v->drive.identify[255] ^= 1;
  WriteFile("vo_scan.id", ReadFile("vo_scan.id").substr(0, 510));
  EXPECT_FALSE(IsSameScanDrive(*v)) << "a short file is a different drive";
}

TEST_F(ScanIdFile, AnUnwritableFileIsReportedAndCountsAsANewDrive) {
  std::filesystem::create_directory(Path("vo_scan.id"));  // cannot be opened as a file
  EXPECT_FALSE(RememberScanDrive(*v));
  EXPECT_FALSE(IsSameScanDrive(*v));
}

// Each bound belongs to the slower class: 5 polls are still Fastest, 6 are Fast. The bounds are 6,
// 20, 50, 130 and 300, and Red has no upper limit.
TEST(BlockClass, GoodBlocksFallInTheFirstClassWhoseBoundTheCountIsBelow) {
  const struct {
    int32_t polls;
    BlockClass c;
  } cases[] = {{1, BlockClass::Fastest}, {5, BlockClass::Fastest}, {6, BlockClass::Fast},
               {19, BlockClass::Fast},   {20, BlockClass::Medium}, {49, BlockClass::Medium},
               {50, BlockClass::Slow},   {129, BlockClass::Slow},  {130, BlockClass::Brown},
               {299, BlockClass::Brown}, {300, BlockClass::Red},   {10000, BlockClass::Red}};
  for (const auto& c : cases) EXPECT_EQ(GoodBlockClass(c.polls), c.c) << c.polls;
}

TEST(BlockClass, TableHoldsTheMapCharactersCountersAndLogPrefixes) {
  EXPECT_EQ(ClassInfo(BlockClass::Fastest).map_character, R"(\07░)"_cp);
  EXPECT_EQ(ClassInfo(BlockClass::Red).map_character, R"(\12█)"_cp);
  // Read as markup this is colour 9 followed by the character 0, because a code takes two digits
  // when they make 15 or less.
  EXPECT_EQ(ClassInfo(BlockClass::T0nf).map_character, R"(\090)");
  EXPECT_EQ(ClassInfo(BlockClass::Slow).drive_log, '\'');
  EXPECT_EQ(ClassInfo(BlockClass::Red).log_prefix, " ! Red label   in (");
  EXPECT_EQ(ClassInfo(BlockClass::Bbk).counter_column, 70);
  EXPECT_EQ(ClassInfo(BlockClass::Bbk).counter_row, 17);
  EXPECT_EQ(ClassInfo(BlockClass::Medium).counter_row, 7);
}

// The hour is filled with blanks on the left, 9 to three blanks and a digit, 23 to two blanks and
// two digits, so the stamps stay equally long. The fourth number of the date and of the time does
// not appear.
TEST(ScanLogTexts, TimeStampPadsTheHourToFourCharacters) {
  EXPECT_EQ(ScanTimeStamp({2004, 3, 7, 0}, {9, 5, 1, 50}), "07.03.2004   9:05:01   ");
  EXPECT_EQ(ScanTimeStamp({2026, 12, 22, 2}, {23, 59, 0, 0}), "22.12.2026  23:59:00   ");
}

TEST(ScanLogTexts, RangesOfLbaBlocksAndTracks) {
  EXPECT_EQ(LbaRangeText(1000), "1000 - 1256");
  EXPECT_EQ(ChsRangeText(812, 3, 63), "812/3/1 - 812/3/63");
}

// Each number takes five characters, enough for 100.0, and 5.04 is rounded to 5.0.
TEST(ScanProgress, PercentagesAreRightAlignedWithOneDecimal) {
  EXPECT_EQ(ProgressText(42.7, 100), "[ 42.7% ]  [100.0% ]");
  EXPECT_EQ(ProgressText(0, 5.04), "[  0.0% ]  [  5.0% ]");
}

using ScanProgressFixture = ScanFixture;

// With equal start and end the length of the range, end minus start, is 0 and cannot serve as a
// divisor, so the result has to be 100.
TEST_F(ScanProgressFixture, ARangeOfOneSectorOrOneCylinderIsShownAsDone) {
  ScanSettings& s = v->scan_settings;
  s.lba_mode = true;
  s.start_lba = s.end_lba = 1000;
  v->scan.run.current_lba = 1000;
  EXPECT_EQ(RangePercent(*v), 100.0);
  s.lba_mode = false;
  s.start_cylinder = s.end_cylinder = 10;
  v->scan.run.current_cylinder = 10;
  EXPECT_EQ(RangePercent(*v), 100.0);
  // The whole-drive figure ignores the range and divides by the last cylinder, 999, so cylinder 10
  // is about 1.001 percent.
  EXPECT_NEAR(WholePercent(*v), 10.0 / 999 * 100, 1e-9);
  v->scan.run.current_cylinder = 999;
  EXPECT_EQ(WholePercent(*v), 100.0);
}

}  // namespace
}  // namespace vorn::test
