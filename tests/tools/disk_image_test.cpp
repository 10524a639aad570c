// SPDX-License-Identifier: GPL-2.0-or-later
// FF and TOF on the simulated bench: the dialogue, the files and the media byte for byte.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "device/ata.h"
#include "support/bench_scenario.h"
#include "support/files.h"

namespace vorn::test {
namespace {

using ::testing::HasSubstr;

constexpr std::string_view kLbaDrive = "capacity = 4000\nfeatures = []\n";

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary) << Bytes(bytes);
}

std::vector<uint8_t> Zeros(size_t n) {
  return std::vector<uint8_t>(n, 0);
}

std::vector<uint8_t> Join(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<uint8_t> Slice(const std::vector<uint8_t>& v, size_t from, size_t n) {
  return {v.begin() + static_cast<std::ptrdiff_t>(from),
          v.begin() + static_cast<std::ptrdiff_t>(from + n)};
}

TEST(Ff, WritesTheFileAndFillsTheRestOfTheRangeWithZeros) {
  BenchScenario b(DeviceOne(kLbaDrive));
  b.StartOn(1);
  b.FillWithPattern(0, 5);
  const auto file = Pattern(900, 2);
  WriteFile(b.File("image.bin"), Slice(file, 0, 1000));
  b.Run("ff", "yimage.bin\r0\r3\r\r");
  EXPECT_EQ(b.RowsFrom("■"),
            "■ Do you want to write from file to disk? (y/N)\n"
            "HINT: this function will recalculate entered numbers\n"
            "      in CHS translation if necessary.\n"
            "Type source filename : image.bin\n"
            "File size : 1000 bytes.\n"
            "Type starting sector to write (from 0) [0]: 0\n"
            "Type ending sector [0]: 3\n"  // 0 + 1000 div 512 - 1
            "File  : image.bin\n"
            "Start : 0\n"
            "End   : 3\n"
            "Press <ENTER> when ready or any other key to break...\n"
            "Start: 09:00:05.00\n"
            "Sector : 3\n"
            "End  : 09:00:05.04\n"
            "Done.\n"
            "VORN>\n");
  // "\07File  : \15" and the name, "\07Start : \15" and the number.
  EXPECT_EQ(b.Colours("File  :"), std::string(8, '7') + std::string(9, 'F'));
  EXPECT_EQ(b.Colours("Start :"), std::string(8, '7') + "F");
  EXPECT_EQ(b.Issued(ata::kWriteSectors).size(), 4u);
  // Sector 1: the last 488 bytes of the file, then 24 zero bytes; sectors 2 and 3 zero.
  EXPECT_EQ(b.ReadMedia(0, 4), Join(Join(Slice(file, 0, 1000), Zeros(24)), Zeros(1024)));
  EXPECT_EQ(b.ReadMedia(4, 1), Pattern(4, 1));
}

TEST(Ff, SuggestsTheLastWholeSectorAndWritesOnlyTheRange) {
  BenchScenario b(DeviceOne(kLbaDrive));
  b.StartOn(1);
  b.FillWithPattern(100, 10);
  const auto file = Pattern(2000, 10);
  WriteFile(b.File("ten.bin"), file);
  b.Run("ff", "yten.bin\r100\r104\r\r");
  EXPECT_THAT(b.RowsFrom("File size"),
              HasSubstr("File size : 5120 bytes.\nType starting sector to write (from 0) [0]: "
                        "100\nType ending sector [109]: 104\n"));
  EXPECT_EQ(b.ReadMedia(100, 5), Slice(file, 0, 5 * 512));
  EXPECT_EQ(b.ReadMedia(105, 5), Pattern(105, 5));
}

TEST(Ff, AnOddByteAtTheEndIsNeverRead) {
  BenchScenario b(DeviceOne(kLbaDrive));
  b.StartOn(1);
  std::vector<uint8_t> file(1001, 0x5A);
  WriteFile(b.File("odd.bin"), file);
  b.Run("ff", "yodd.bin\r0\r1\r\r");
  EXPECT_THAT(b.RowsFrom("File size"), HasSubstr("File size : 1000 bytes.\n"));
  EXPECT_EQ(b.ReadMedia(0, 2), Join(std::vector<uint8_t>(1000, 0x5A), Zeros(24)));
}

TEST(Ff, AnEmptyEndIsSectorZeroNotTheSuggestion) {
  BenchScenario b(DeviceOne(kLbaDrive));
  b.StartOn(1);
  WriteFile(b.File("ten.bin"), Pattern(0, 10));
  b.Run("ff", "yten.bin\r5\r\r");
  EXPECT_THAT(b.RowsFrom("Type ending"),
              HasSubstr("Type ending sector [14]:\nInvalid sector number.\nEnd  : "));
  EXPECT_TRUE(b.Issued(ata::kWriteSectors).empty());
}

TEST(Ff, ASourceThatIsNoFileIsNotFound) {
  for (std::string_view name : {"missing.bin", "", "."}) {
    BenchScenario b(DeviceOne(kLbaDrive));
    b.StartOn(1);
    b.Run("ff", "y" + std::string(name) + "\r");
    EXPECT_THAT(b.RowsFrom("Type source"),
                HasSubstr(std::string(name) + "\nFile not found.\nEnd  : 09:00:05.00\nDone.\n"))
        << name;
  }
}

// The third sector is bad with no spare left: the run stops there and writes nothing after it.
TEST(Ff, ASectorTheDriveFailsEndsTheRun) {
  BenchScenario b(
      DeviceOne(kLbaDrive, "[[drive.defect]]\nlba = 2\nerror = [\"unc\"]\nrepairable = false\n"));
  b.StartOn(1);
  b.FillWithPattern(0, 5);
  const auto file = Pattern(700, 5);
  WriteFile(b.File("five.bin"), file);
  b.Run("ff", "yfive.bin\r0\r4\r\r");
  EXPECT_THAT(b.RowsFrom("Start:"), HasSubstr("\nSector : 2   ERROR.\nEnd  : "));
  EXPECT_EQ(b.ReadMedia(0, 2), Slice(file, 0, 1024));
  EXPECT_EQ(b.ReadMedia(2, 3), Pattern(2, 3));
}

// A source that ends before its size said (cut short during the run) is a read error at the
// first sector it no longer holds whole: the run ends before that sector is started. The file
// is read ahead a chunk at a time; the cut lies past the first chunk, read before the first
// command.
TEST(Ff, ASourceCutShortIsAReadError) {
  BenchScenario b(DeviceOne(kLbaDrive));
  b.StartOn(1);
  b.FillWithPattern(0, 200);
  WriteFile(b.File("big.bin"), Pattern(300, 200));
  bool cut = false;
  b.forward.on_command = [&](uint8_t command) {
    if (command != ata::kWriteSectors || std::exchange(cut, true)) return;
    std::filesystem::resize_file(b.File("big.bin"), 151 * 512 + 188);
  };
  b.Run("ff", "ybig.bin\r0\r199\r\r");
  EXPECT_THAT(b.RowsFrom("Start:"),
              HasSubstr("\nSector : 151\nERROR: Can't read the source file.\nEnd  : "));
  EXPECT_EQ(b.Issued(ata::kWriteSectors).size(), 151u);
  EXPECT_EQ(b.ReadMedia(0, 151), Pattern(300, 151));
  EXPECT_EQ(b.ReadMedia(151, 49), Pattern(151, 49));
}

TEST(Tof, SavesARangeAsARawImageReplacingTheFile) {
  BenchScenario b(DeviceOne(kLbaDrive));
  b.StartOn(1);
  b.FillWithPattern(0, 3);
  WriteFile(b.File("out.bin"), Zeros(5000));
  b.Run("tof", "yout.bin\r0\r0\r\r");
  EXPECT_EQ(b.RowsFrom("■"),
            "■ Do you want to save disk image to file? (y/N)\n"
            "HINT: this function will recalculate entered numbers\n"
            "      in CHS translation if necessary.\n"
            "Type destination filename : out.bin\n"
            "Type starting sector (from 0) [0]: 0\n"
            "Type ending sector [0]: 0\n"
            "File  : out.bin\n"
            "Start : 0\n"
            "End   : 0\n"
            "Press <ENTER> when ready or any other key to break...\n"
            "Start: 09:00:05.00\n"
            "Sector : 0\n"
            "End  : 09:00:05.01\n"
            "Done.\n"
            "VORN>\n");
  EXPECT_EQ(ReadFile(b.File("out.bin")), Bytes(Pattern(0, 1)));

  b.Run("tof", "yout.bin\r1\r2\r\r");
  EXPECT_EQ(ReadFile(b.File("out.bin")), Bytes(Pattern(1, 2)));
}

// A typed name is a Linux file name: created in UTF-8, as every other tool names it, and read
// back by FF under the same typed name.
TEST(Tof, ATypedCyrillicNameIsAUtf8FileName) {
  BenchScenario b(DeviceOne(kLbaDrive));
  b.StartOn(1);
  b.FillWithPattern(0, 1);
  b.Run("tof", "yобраз.bin\r0\r0\r\r");
  EXPECT_EQ(ReadFile(b.File("образ.bin")), Bytes(Pattern(0, 1)));
  b.Run("ff", "yобраз.bin\r7\r7\r\r");
  EXPECT_EQ(b.ReadMedia(7, 1), Pattern(0, 1));
}

TEST(Tof, AndFfBackElsewhereReproduceTheRange) {
  BenchScenario b(DeviceOne(kLbaDrive));
  b.StartOn(1);
  b.FillWithPattern(10, 300);
  b.Run("tof", "yrange.bin\r10\r309\r\r");
  b.Run("ff", "yrange.bin\r1000\r\r");
  EXPECT_THAT(b.RowsFrom("Type ending"), HasSubstr("[1299]:\nInvalid sector number."));
  b.Run("ff", "yrange.bin\r1000\r1299\r\r");
  EXPECT_EQ(b.ReadMedia(1000, 300), Pattern(10, 300));
}

TEST(Tof, ADestinationThatCannotBeCreatedIsSaidAndNothingIsRead) {
  for (std::string_view name : {"", "no/such/folder/out.bin"}) {
    BenchScenario b(DeviceOne(kLbaDrive));
    b.StartOn(1);
    b.Run("tof", "y" + std::string(name) + "\r");
    EXPECT_THAT(b.RowsFrom("Type destination"),
                HasSubstr(std::string(name) + "\nCan't create file.\nEnd  : 09:00:05.00\nDone.\n"))
        << name;
    EXPECT_TRUE(b.Issued(ata::kReadSectors).empty());
  }
}

// The destination is replaced only once the transfer starts: a refused confirmation or a range
// that is refused leaves a file as it was, and a name that was new leaves no file.
TEST(Tof, ATransferThatNeverStartsLeavesTheDestinationAsItWas) {
  for (std::string_view answers : {"0\r9\rn", "0\r9\r\x1b", "abc\r", "10\r9\r"}) {
    BenchScenario b(DeviceOne(kLbaDrive));
    b.StartOn(1);
    std::ofstream(b.File("out.bin"), std::ios::binary) << std::string(512, 'k');
    b.Run("tof", "yout.bin\r" + std::string(answers));
    EXPECT_TRUE(b.Issued(ata::kReadSectors).empty()) << answers;
    EXPECT_EQ(ReadFile(b.File("out.bin")), std::string(512, 'k')) << answers;
    b.Run("tof", "ynew.bin\r" + std::string(answers));
    EXPECT_FALSE(std::filesystem::exists(b.File("new.bin"))) << answers;
  }
}

// A file the bench itself uses (a drive's image), named directly, through a link or by a hard
// link, is never a destination or a capture file: one line, and nothing in it changes.
TEST(Tof, AFileOfTheBenchIsNeverWritten) {
  for (std::string_view name : {"drive1.img", "link.img", "hard.img"}) {
    BenchScenario b(DeviceOne(kLbaDrive));
    b.StartOn(1);
    b.FillWithPattern(5000, 1);
    const std::string image = ReadFile(b.File("drive1.img"));
    ASSERT_FALSE(image.empty());
    std::filesystem::create_symlink(b.File("drive1.img"), b.File("link.img"));
    std::filesystem::create_hard_link(b.File("drive1.img"), b.File("hard.img"));
    b.h.v.reserved.paths = {b.File("drive1.img")};
    b.Run("tof", "y" + std::string(name) + "\r");
    EXPECT_THAT(b.RowsFrom("Type destination"),
                HasSubstr("\nThis file belongs to the simulated bench: nothing written.\nEnd  : "))
        << name;
    EXPECT_EQ(ReadFile(b.File("drive1.img")), image) << name;
    std::filesystem::remove(b.File("vorn_rx.buf"));
    std::filesystem::create_hard_link(b.File("drive1.img"), b.File("vorn_rx.buf"));
    b.Run("rx", "");
    EXPECT_THAT(b.RowsFrom("Receiving"),
                HasSubstr("This file belongs to the simulated bench: nothing written.\nDone."));
    EXPECT_EQ(ReadFile(b.File("drive1.img")), image) << name;
  }
}

TEST(Tof, AFullDiskIsReportedAndEndsTheRun) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  BenchScenario b(DeviceOne(kLbaDrive));
  b.StartOn(1);
  b.Run("tof", "y/dev/full\r0\r9\r\r");
  EXPECT_THAT(b.RowsFrom("Start:"),
              HasSubstr("\nSector : 0\nERROR: Can't write (disk full?)\nEnd  : "));
  EXPECT_EQ(b.Issued(ata::kReadSectors).size(), 1u);
}

// A failing sector whose data the drive still offers ends the file; one it does not offer
// ends the run all the same, without waiting for data that never comes.
TEST(Tof, ASectorTheDriveFailsEndsTheFile) {
  for (bool offers_data : {true, false}) {
    BenchScenario b(
        DeviceOne(std::string(kLbaDrive) + "error_data = " + (offers_data ? "true" : "false"),
                  "[[drive.defect]]\nlba = 102\nerror = [\"unc\"]\n"));
    b.StartOn(1);
    b.FillWithPattern(100, 5);
    b.Run("tof", "yout.bin\r100\r104\r\r");
    EXPECT_THAT(b.RowsFrom("Start:"), HasSubstr("\nSector : 102   ERROR.\nEnd  : ")) << offers_data;
    EXPECT_EQ(ReadFile(b.File("out.bin")), Bytes(Pattern(100, offers_data ? 3 : 2))) << offers_data;
  }
}

TEST(Tof, EscIsHonouredBetweenSectors) {
  // Each of the 100 sectors costs 10 ms of reading, so the key comes at about the sixth.
  BenchScenario b(DeviceOne(kLbaDrive, "[[drive.defect]]\nlba = 0\ncount = 100\ndelay_ms = 10\n"));
  b.StartOn(1);
  b.FillWithPattern(0, 100);
  b.KeyLater(kKeyEsc, 55'000);
  b.Run("tof", "yout.bin\r0\r99\r\r");
  EXPECT_THAT(b.RowsFrom("Start:"), HasSubstr("\n■ User BREAK\nEnd  : "));
  const std::string saved = ReadFile(b.File("out.bin"));
  ASSERT_EQ(saved.size() % 512, 0u);
  EXPECT_GT(saved.size(), 0u);
  EXPECT_LT(saved.size(), 100u * 512);
  EXPECT_EQ(saved, Bytes(Pattern(0, static_cast<uint32_t>(saved.size() / 512))));
}

}  // namespace
}  // namespace vorn::test
