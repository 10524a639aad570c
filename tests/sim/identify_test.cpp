// IDENTIFY DEVICE: the words a drive presents, the ones that follow its state, identify
// files of real drives, and the integrity word.
#include <gtest/gtest.h>

#include <fstream>

#include "support/register_driver.h"

namespace vorn::sim::testing {
namespace {

std::vector<uint16_t> Identify(RegisterDriver& r, uint8_t dev_head = 0x00) {
  r.Out(6, dev_head);
  r.Out(7, 0xEC);
  const uint8_t s = r.WaitNotBusy();
  EXPECT_EQ(s & (kDrq | kErr | kDrdy), kDrq | kDrdy);
  auto w = r.Words(256);
  EXPECT_FALSE(r.Status() & kDrq);
  return w;
}

std::string Text(const std::vector<uint16_t>& w, int first, int n) {
  std::string s;
  for (int i = first; i < first + n; ++i) {
    s += static_cast<char>(w[i] >> 8);
    s += static_cast<char>(w[i] & 0xFF);
  }
  return s;
}

uint8_t ByteSum(const std::vector<uint16_t>& w) {
  uint8_t sum = 0;
  for (uint16_t x : w) sum = static_cast<uint8_t>(sum + (x & 0xFF) + (x >> 8));
  return sum;
}

TEST(Identify, BuiltWordsDescribeTheDrive) {
  TempDir dir;
  RegisterDriver r(OneDrive("firmware = \"2.5\""), dir.path());
  const auto w = Identify(r);
  EXPECT_EQ(w[0], 0x0040);
  EXPECT_EQ(w[1], 1000);
  EXPECT_EQ(w[3], 16);
  EXPECT_EQ(w[6], 63);
  EXPECT_EQ(Text(w, 27, 20), "TEST DRIVE                              ");
  EXPECT_EQ(Text(w, 10, 10), "T-1                 ");
  EXPECT_EQ(Text(w, 23, 4), "2.5     ");
  EXPECT_TRUE(w[49] & 0x0200);
  EXPECT_EQ(w[60] | w[61] << 16, 1008000);
  EXPECT_EQ(w[54], 1000);
  EXPECT_EQ(w[55], 16);
  EXPECT_EQ(w[56], 63);
  EXPECT_EQ(w[57] | w[58] << 16, 1008000);
  EXPECT_EQ(w[82] & 0x0403, 0x0403);  // SMART, security, HPA
  EXPECT_TRUE(w[83] & 0x0200);        // AAM
  EXPECT_EQ(w[85] & 0x0003, 0x0001);  // SMART on, security off
  EXPECT_EQ(w[128] & 0x0007, 0x0001);
  EXPECT_EQ(w[255] & 0xFF, 0xA5);
  EXPECT_EQ(ByteSum(w), 0);
}

TEST(Identify, ChsOnlyDriveHasNoLbaBitAndNoCapacity) {
  TempDir dir;
  RegisterDriver r(
      "[[drive]]\ndevice = 1\ncylinders = 989\nheads = 12\nsectors = 35\n"
      "capacity = 0\nfeatures = []\n",
      dir.path());
  const auto w = Identify(r);
  EXPECT_FALSE(w[49] & 0x0200);
  EXPECT_EQ(w[60], 0);
  EXPECT_EQ(w[61], 0);
  EXPECT_EQ(w[1], 989);
  EXPECT_EQ(w[57] | w[58] << 16, 989 * 12 * 35);
  EXPECT_EQ(w[82] & 0x0403, 0);
}

TEST(Identify, StateFollowingWordsChangeWithTheDrive) {
  TempDir dir;
  RegisterDriver r(OneDrive(), dir.path());
  // INITIALIZE DEVICE PARAMETERS 15 heads, 40 sectors: words 54-58.
  r.Command(0x91, {0, 40, 0, 0, 0, 0xAE});
  EXPECT_EQ(r.WaitNotBusy() & kErr, 0);
  // AAM level 90h: word 94 and 86 bit 9.
  r.Command(0xEF, {0x42, 0x90, 0, 0, 0, 0});
  EXPECT_EQ(r.WaitNotBusy() & kErr, 0);
  // SMART off: word 85 bit 0.
  r.Command(0xB0, {0xD9, 0, 0, 0x4F, 0xC2, 0});
  EXPECT_EQ(r.WaitNotBusy() & kErr, 0);
  const auto w = Identify(r);
  EXPECT_EQ(w[54], 1008000 / (15 * 40));
  EXPECT_EQ(w[55], 15);
  EXPECT_EQ(w[56], 40);
  EXPECT_EQ(w[57] | w[58] << 16, 1680 * 15 * 40);
  EXPECT_EQ(w[94] & 0xFF, 0x90);
  EXPECT_TRUE(w[86] & 0x0200);
  EXPECT_FALSE(w[85] & 0x0001);
  EXPECT_EQ(w[87] & 0x0003, 0);
  EXPECT_EQ(ByteSum(w), 0);

  r.Command(0xEF, {0xC2, 0, 0, 0, 0, 0});
  r.WaitNotBusy();
  const auto off = Identify(r);
  EXPECT_EQ(off[94] & 0xFF, 0);
  EXPECT_FALSE(off[86] & 0x0200);
}

const std::filesystem::path kIdentifyDir =
    std::filesystem::path(VORN_TESTDATA_DIR) / "drives/identify";

std::vector<uint16_t> ReadHex(const std::filesystem::path& file) {
  std::vector<uint16_t> w;
  EXPECT_TRUE(LoadIdentifyFile(file, w));
  return w;
}

TEST(Identify, RealDriveDumpIsPresentedWithItsGeometryAndChecksum) {
  const auto file = kIdentifyDir / "SAMSUNG_HD501LJ_CR100-12.hex";
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "no test data at " << file;
  const auto original = ReadHex(file);
  TempDir dir;
  RegisterDriver r("[[drive]]\ndevice = 1\nidentify = \"" + file.string() + "\"\n", dir.path());
  const auto w = Identify(r);
  EXPECT_EQ(Text(w, 27, 20), Text(original, 27, 20));
  EXPECT_EQ(Text(w, 10, 10), Text(original, 10, 10));
  for (int i : {0, 1, 3, 6, 49, 60, 61, 82, 83, 84, 88})
    EXPECT_EQ(w[i], original[i]) << "word " << i;
  EXPECT_EQ(ByteSum(w), 0);
  // The drive supports AAM but has it off; turning it on shows in word 94, sum kept right.
  r.Command(0xEF, {0x42, 0x80, 0, 0, 0, 0});
  EXPECT_EQ(r.WaitNotBusy() & kErr, 0);
  const auto quiet = Identify(r);
  EXPECT_EQ(quiet[94] & 0xFF, 0x80);
  EXPECT_EQ(quiet[94] & 0xFF00, original[94] & 0xFF00);
  EXPECT_EQ(ByteSum(quiet), 0);
}

TEST(Identify, BenchGeometryOverridesTheFileAndBinaryDumpsLoad) {
  const auto file = kIdentifyDir / "Maxtor_96147H8_BAC51KJ0.hex";
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "no test data at " << file;
  auto words = ReadHex(file);
  TempDir dir;
  {
    std::ofstream bin(dir / "dump.bin", std::ios::binary);
    for (uint16_t x : words) bin.put(static_cast<char>(x & 0xFF)).put(static_cast<char>(x >> 8));
  }
  RegisterDriver r("[[drive]]\ndevice = 1\nidentify = \"dump.bin\"\ncapacity = 500000\n",
                   dir.path());
  const auto w = Identify(r);
  EXPECT_EQ(w[60] | w[61] << 16, 500000);
  EXPECT_EQ(Text(w, 27, 20), Text(words, 27, 20));
}

TEST(Identify, IntegrityWordWithoutSignatureIsLeftAlone) {
  const auto file = kIdentifyDir / "Maxtor_96147H8_BAC51KJ0.hex";
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "no test data at " << file;
  auto words = ReadHex(file);
  words[255] = 0x1234;
  TempDir dir;
  {
    std::ofstream hex(dir / "unsigned.hex");
    for (size_t i = 0; i < 256; ++i) {
      char b[8];
      std::snprintf(b, sizeof b, "%04x", words[i]);
      hex << b << (i % 8 == 7 ? '\n' : ' ');
    }
  }
  RegisterDriver r("[[drive]]\ndevice = 1\nidentify = \"unsigned.hex\"\n", dir.path());
  EXPECT_EQ(Identify(r)[255], 0x1234);
}

}  // namespace
}  // namespace vorn::sim::testing
