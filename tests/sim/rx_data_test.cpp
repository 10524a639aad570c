// SPDX-License-Identifier: GPL-2.0-or-later
// rx_data: a drive that offers a file's bytes under DRQ from power-on until they are read.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/register_driver.h"

namespace vorn::sim::testing {
namespace {

void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

// Bytes 0, 1, 2 ... 255, 0, 1 ...: every word differs from its neighbours.
std::string Counting(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(i));
  return s;
}

TEST(RxData, OffersTheFileLowByteFirstThenDropsDrq) {
  TempDir dir;
  WriteBytes(dir / "rx.bin", Counting(600));  // a sector and a part
  RegisterDriver r(OneDrive("rx_data = \"rx.bin\"\n"), dir.path());
  EXPECT_EQ(r.Status() & (kBsy | kDrq | kDrdy), kDrq | kDrdy);
  const std::vector<uint16_t> words = r.Words(299);
  EXPECT_EQ(words[0], 0x0100);
  EXPECT_EQ(words[255], 0xFFFE);  // bytes 510, 511
  EXPECT_EQ(words[256], 0x0100);  // bytes 512, 513 wrap to 0, 1
  EXPECT_TRUE(r.Status() & kDrq) << "one word is left";
  EXPECT_EQ(r.Word(), uint16_t(598 % 256 | (599 % 256) << 8));
  EXPECT_EQ(r.Status() & (kBsy | kDrq | kErr), 0);

  r.PowerCycle();  // every power-on offers the file again
  EXPECT_TRUE(r.Status() & kDrq);
  EXPECT_EQ(r.Word(), 0x0100);
}

TEST(RxData, ACommandAbandonsWhatIsLeft) {
  TempDir dir;
  WriteBytes(dir / "rx.bin", Counting(64));
  RegisterDriver r(OneDrive("rx_data = \"rx.bin\"\n"), dir.path());
  r.Words(3);
  r.LbaCommand(0x70, 0, 0);  // SEEK: no data phase of its own
  EXPECT_EQ(r.WaitNotBusy() & (kDrq | kErr), 0);
}

TEST(RxData, AnEmptyFileOffersNothing) {
  TempDir dir;
  WriteBytes(dir / "rx.bin", "");
  RegisterDriver r(OneDrive("rx_data = \"rx.bin\"\n"), dir.path());
  EXPECT_EQ(r.Status() & kDrq, 0);
}

TEST(RxData, AFileTheDriveCannotOfferIsABenchErrorAtItsLine) {
  TempDir dir;
  WriteBytes(dir / "odd.bin", Counting(511));
  struct Case {
    std::string value, message;
  };
  const Case cases[] = {
      {"odd.bin", "'rx_data' file '" + (dir / "odd.bin").string() +
                      "' has an odd number of bytes: the drive offers whole words"},
      {"missing.bin", "'rx_data' file '" + (dir / "missing.bin").string() + "' does not exist"},
      {".", "'rx_data' file '" + (dir / ".").string() + "' is not a regular file"},
  };
  for (const Case& c : cases) {
    BenchDescription bench;
    std::string error;
    EXPECT_FALSE(ParseBench("[[drive]]\ndevice = 1\nrx_data = \"" + c.value + "\"\n", "bench.toml",
                            dir.path(), bench, error));
    EXPECT_EQ(error, "bench.toml:3: " + c.message);
  }
}

}  // namespace
}  // namespace vorn::sim::testing
