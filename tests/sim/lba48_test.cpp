// SPDX-License-Identifier: GPL-2.0-or-later
// 48-bit addressing at the register level: the identify words of a large drive, the EXT
// commands with their high-order bytes, the 28-bit commands' reach, and the native maximum in
// both forms.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/register_driver.h"

namespace vorn::sim::testing {
namespace {

constexpr uint8_t kUnc = 0x40, kIdnf = 0x10, kAbrt = 0x04;
constexpr uint64_t k300M = 300'000'000;

// A 300,000,000-sector drive: beyond what 28 bits count.
std::string WideDrive(const std::string& keys = "", const std::string& tail = "") {
  return "[[drive]]\ndevice = 1\nmodel = \"WIDE DRIVE\"\nheads = 16\nsectors = 63\n"
         "capacity = 300000000\nmedia = \"wide.img\"\n" +
         keys + "\n" + tail;
}

std::vector<uint16_t> IdentifyWords(RegisterDriver& r) {
  r.Out(6, 0x00);
  r.Out(7, 0xEC);
  r.WaitNotBusy();
  return r.Words(256);
}

uint64_t Words100To103(const std::vector<uint16_t>& w) {
  return w[100] | uint64_t{w[101]} << 16 | uint64_t{w[102]} << 32 | uint64_t{w[103]} << 48;
}

uint32_t Words60To61(const std::vector<uint16_t>& w) {
  return w[60] | uint32_t{w[61]} << 16;
}

TEST(Lba48, IdentifyOfADriveBeyond28BitsCountsItInWords100To103) {
  const struct {
    const char* what;
    std::string bench;
    uint32_t words60;
    uint64_t words100;
    bool lba48;
  } cases[] = {
      {"300M sectors", WideDrive(), 0x0FFFFFFF, k300M, true},
      {"small, with the feature", OneDrive("features = [\"lba48\"]"), 1008000, 1008000, true},
      {"small, without", OneDrive(), 1008000, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    RegisterDriver r(c.bench, dir.path());
    const auto w = IdentifyWords(r);
    EXPECT_EQ(Words60To61(w), c.words60);
    EXPECT_EQ(Words100To103(w), c.words100);
    EXPECT_EQ((w[83] >> 10) & 1, c.lba48) << "supported";
    EXPECT_EQ((w[86] >> 10) & 1, c.lba48) << "enabled";
    // The EXT commands are unknown to a drive without the feature.
    r.ExtCommand(0x42, 0, 1);
    const uint8_t s = r.WaitNotBusy();
    EXPECT_EQ(s & kErr, c.lba48 ? 0 : kErr);
    if (!c.lba48) {
      EXPECT_EQ(r.In(1), kAbrt);
    }
  }
}

TEST(Lba48, ExtCommandsReachTheWholeDriveAndReportBothBytes) {
  TempDir dir;
  RegisterDriver r(WideDrive(), dir.path());
  for (const uint64_t lba : {uint64_t{0x10000000}, k300M - 1}) {
    SCOPED_TRACE(lba);
    r.ExtCommand(0x34, lba, 1);
    ASSERT_TRUE(r.WaitNotBusy() & kDrq);
    r.WriteSector(static_cast<uint16_t>(lba));
    EXPECT_EQ(r.WaitNotBusy() & (kErr | kDrq), 0);
    EXPECT_EQ(r.Address48(), lba) << "the last sector processed";
    r.ExtCommand(0x24, lba, 1);
    std::vector<uint16_t> data;
    ASSERT_TRUE(r.ReadSectors(1, &data));
    EXPECT_EQ(data[0], static_cast<uint16_t>(lba));
  }
  // The image is sparse: the sector beyond 2^28 sits at its byte offset.
  EXPECT_EQ(std::filesystem::file_size(dir / "wide.img"), k300M * 512);
  // Beyond the last sector: IDNF.
  r.ExtCommand(0x42, k300M, 1);
  EXPECT_EQ(r.WaitNotBusy() & kErr, kErr);
  EXPECT_EQ(r.In(1), kIdnf);
}

TEST(Lba48, CountZeroMeans65536SectorsAndAFailureLeavesWhatIsLeft) {
  TempDir dir;
  RegisterDriver r(WideDrive("", "[[drive.defect]]\nlba = 280000000\nerror = [\"unc\"]\n"),
                   dir.path());
  r.ExtCommand(0x42, 0, 0);
  EXPECT_EQ(r.WaitNotBusy(100) & kErr, 0);
  EXPECT_EQ(r.Address48(), 65535u);
  // 1000 sectors from 300 before the bad one: 700 left, 02BCh in the two count bytes.
  r.ExtCommand(0x42, 280000000 - 300, 1000);
  EXPECT_EQ(r.WaitNotBusy(100) & kErr, kErr);
  EXPECT_EQ(r.In(1), kUnc);
  EXPECT_EQ(r.Address48(), 280000000u);
  EXPECT_EQ(r.Count48(), 700);
}

TEST(Lba48, TwentyEightBitCommandsStopBeforeLba0FFFFFFF) {
  TempDir dir;
  RegisterDriver r(WideDrive(), dir.path());
  r.LbaCommand(0x20, 0x0FFFFFFE, 1);
  EXPECT_TRUE(r.ReadSectors(1));
  // 256 sectors from 0FFFFF00h: the last one is beyond what words 60-61 count.
  r.LbaCommand(0x41, 0x0FFFFF00, 0);
  EXPECT_EQ(r.WaitNotBusy(100) & kErr, kErr);
  EXPECT_EQ(r.In(1), kIdnf);
  EXPECT_EQ(r.AddressRegisters(), 0x0FFFFFFFu);
  EXPECT_EQ(r.In(2), 1);
  // The EXT form of the same sector reads.
  r.ExtCommand(0x24, 0x0FFFFFFF, 1);
  EXPECT_TRUE(r.ReadSectors(1));
}

TEST(Lba48, HobBitShowsTheEarlierWriteUntilTheNextWrite) {
  for (const bool lba48 : {true, false}) {
    SCOPED_TRACE(lba48);
    TempDir dir;
    RegisterDriver r(lba48 ? WideDrive() : OneDrive(), dir.path());
    r.Out(3, 0x12);
    r.Out(3, 0x34);
    r.Control(0x80);
    EXPECT_EQ(r.In(3), lba48 ? 0x12 : 0x34) << "a drive without 48-bit ignores the bit";
    r.Out(2, 0x01);  // any write clears the bit
    EXPECT_EQ(r.In(3), 0x34);
    r.Control(0x00);
  }
}

uint64_t ReadNativeMax(RegisterDriver& r, bool ext) {
  if (ext)
    r.ExtCommand(0x27, 0, 0);
  else
    r.Command(0xF8, {0, 0, 0, 0, 0, 0x40});
  EXPECT_EQ(r.WaitNotBusy() & kErr, 0);
  return ext ? r.Address48() : r.AddressRegisters();
}

uint8_t SetMaxExt(RegisterDriver& r, uint64_t last, bool keep) {
  r.ExtCommand(0x37, last, keep ? 1 : 0);
  return r.WaitNotBusy();
}

TEST(Lba48, NativeMaxInBothFormsAndSetMaxExtAfterItsOwnRead) {
  TempDir dir;
  RegisterDriver r(WideDrive(), dir.path());
  EXPECT_EQ(ReadNativeMax(r, false), 0x0FFFFFFFu) << "the most 28 bits say";
  EXPECT_EQ(SetMaxExt(r, 270'000'000 - 1, true) & kErr, kErr) << "after F8h";
  EXPECT_EQ(ReadNativeMax(r, true), k300M - 1);
  r.Command(0xF9, {0, 1, 0, 0, 0, 0x40});
  EXPECT_EQ(r.WaitNotBusy() & kErr, kErr) << "F9h after 27h";
  ReadNativeMax(r, true);
  EXPECT_EQ(SetMaxExt(r, 270'000'000 - 1, true) & kErr, 0);
  auto w = IdentifyWords(r);
  EXPECT_EQ(Words100To103(w), 270'000'000u);
  EXPECT_EQ(Words60To61(w), 0x0FFFFFFFu);
  r.ExtCommand(0x42, 270'000'000, 1);
  EXPECT_EQ(r.WaitNotBusy() & kErr, kErr) << "hidden";

  // Kept across power-off; below 2^28 both capacities count the same.
  r.PowerCycle();
  EXPECT_EQ(Words100To103(IdentifyWords(r)), 270'000'000u);
  ReadNativeMax(r, true);
  ASSERT_EQ(SetMaxExt(r, 200'000'000 - 1, false) & kErr, 0);
  w = IdentifyWords(r);
  EXPECT_EQ(Words100To103(w), 200'000'000u);
  EXPECT_EQ(Words60To61(w), 200'000'000u);
  ReadNativeMax(r, true);
  EXPECT_EQ(SetMaxExt(r, k300M, false) & kErr, kErr) << "beyond the native maximum";
}

// A drive of 2^33 sectors (4 TiB): no sector number is cut to 32 bits on the way.
TEST(Lba48, FourTebibyteDriveWritesItsLastSector) {
  TempDir dir;
  const uint64_t sectors = uint64_t{1} << 33;
  RegisterDriver r(
      "[[drive]]\ndevice = 1\ncapacity = 8589934592\nmedia = \"huge.img\"\n"
      "[[drive.defect]]\nlba = 8589934000\nerror = [\"unc\"]\n",
      dir.path());
  r.ExtCommand(0x34, sectors - 1, 1);
  ASSERT_TRUE(r.WaitNotBusy() & kDrq);
  r.WriteSector(0x5A5A);
  EXPECT_EQ(r.WaitNotBusy() & (kErr | kDrq | kDf), 0);
  EXPECT_EQ(std::filesystem::file_size(dir / "huge.img"), sectors * 512);
  r.ExtCommand(0x42, 8589934000 - 10, 20);
  EXPECT_EQ(r.WaitNotBusy(100) & kErr, kErr);
  EXPECT_EQ(r.Address48(), 8589934000u);
  EXPECT_EQ(ReadNativeMax(r, true), sectors - 1);
}

}  // namespace
}  // namespace vorn::sim::testing
