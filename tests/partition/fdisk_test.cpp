// SPDX-License-Identifier: GPL-2.0-or-later
// FDISK on the simulated bench: the "!bs!" it writes after I, and its refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "partition/boot_code.h"
#include "support/device_harness.h"
#include "support/files.h"

namespace vorn::test {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHeading = "Advanced Partition Creator, v0.1b";

// The bench's drive 1 has 78165360 sectors: 4865 cylinders, far more than CHS can name.
std::string ExpectedImageOfDrive1() {
  const auto code = BootCode();
  std::string image(code.begin(), code.end());
  const uint8_t entry[16] = {0x80, 0x01, 0x01, 0x00, 0x0C, 0xFE, 0xFF, 0xFF,
                             0x3F, 0x00, 0x00, 0x00, 0x82, 0x91, 0xA8, 0x04};  // 78156162
  image.append(reinterpret_cast<const char*>(entry), sizeof entry);
  image.append(48, '\0');
  image += "\x55\xAA";
  return image;
}

// Runs I, clears the command area, and runs FDISK at the top of it.
void IdentifyThenFdisk(BenchScenario& s) {
  s.h.Command("i");
  s.h.Command("cls");
  s.trace.Clear();
  s.h.Command("fdisk");
}

TEST(Fdisk, WritesTheBootRecordOfTheIdentifiedDrive) {
  BenchScenario s;
  s.StartOn(1);
  IdentifyThenFdisk(s);
  EXPECT_EQ(s.Rows(3, 5), "VORN>fdisk\n" + std::string(kHeading) + "\nVORN>\n");
  EXPECT_EQ(s.h.Attr(1, 4), 0x02);   // "Advanced Partition Creator," in green
  EXPECT_EQ(s.h.Attr(28, 4), 0x0E);  // " v0.1b" in yellow
  const fs::path file = s.h.v.File("!bs!");
  EXPECT_EQ(ReadFile(file), ExpectedImageOfDrive1());
  // The drive is not touched: the loop's refreshes select it, and nothing else is written.
  for (const auto& [port, value] : s.trace.Writes()) EXPECT_EQ(port, 0x1F6);

  // A second run replaces the file with the same bytes, and leaves nothing else behind.
  s.h.Command("fdisk");
  EXPECT_EQ(ReadFile(file), ExpectedImageOfDrive1());
  EXPECT_FALSE(fs::exists(s.h.v.File("!bs!.tmp")));
}

struct Refusal {
  const char* name;
  std::string_view bench;  // empty: the built-in bench
  int device;
  bool identify;
  std::string_view message;
};
void PrintTo(const Refusal& r, std::ostream* out) {
  *out << r.name;
}

class FdiskRefusal : public testing::TestWithParam<Refusal> {};

// Below one cylinder there is no partition to give: a message, and an old "!bs!" stays.
TEST_P(FdiskRefusal, LeavesAnOldImageAsItWas) {
  const Refusal& r = GetParam();
  BenchScenario s(r.bench);
  s.StartOn(r.device);
  std::ofstream(s.h.v.File("!bs!"), std::ios::binary) << "old image";
  if (r.identify) s.h.Command("i");
  s.h.Command("cls");
  s.h.Command("fdisk");
  EXPECT_EQ(s.Rows(3, 6),
            "VORN>fdisk\n" + std::string(kHeading) + "\n" + std::string(r.message) + "\nVORN>\n");
  EXPECT_EQ(s.h.Attr(2, 5), 0x0C);
  EXPECT_EQ(ReadFile(s.h.v.File("!bs!")), "old image");
  EXPECT_FALSE(fs::exists(s.h.v.File("!bs!.tmp")));
}

constexpr std::string_view kSmallLbaDrive = R"(
[[drive]]
device = 1
model = "VORN SIM-7M"
cylinders = 255
heads = 1
sectors = 63
capacity = 16064
media = "small.img"
)";

INSTANTIATE_TEST_SUITE_P(
    BelowOneCylinder, FdiskRefusal,
    testing::Values(Refusal{"BeforeAnyIdentification",
                            {},
                            1,
                            false,
                            " ! ERROR: No drive identified (run I): !bs! not written"},
                    Refusal{
                        "ChsOnlyDrive", {}, 3, true, " ! ERROR: No LBA capacity: !bs! not written"},
                    Refusal{"OneSectorShort", kSmallLbaDrive, 1, true,
                            " ! ERROR: Less than one cylinder: !bs! not written"}),
    [](const auto& test) { return std::string(test.param.name); });

// A drive beyond 28 bits is covered by its whole capacity, as far as the entry's 32-bit
// sector count reaches.
TEST(Fdisk, PartitionCoversADriveBeyond28BitsUpTo2To32Sectors) {
  const struct {
    const char* capacity;
    uint32_t sectors;  // whole cylinders of 16065 sectors, less the first track
  } cases[] = {
      {"300000000", 18674u * 16065 - 63},
      {"5860533168", 267349u * 16065 - 63},  // 3 TB: 2^32 - 1 sectors counted
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.capacity);
    BenchScenario s("[[drive]]\ndevice = 1\ncapacity = " + std::string(c.capacity) +
                    "\nmedia = \"wide.img\"\n");
    s.StartOn(1);
    IdentifyThenFdisk(s);
    const std::string image = ReadFile(s.h.v.File("!bs!"));
    ASSERT_EQ(image.size(), 512u);
    uint32_t sectors = 0;
    for (int i = 3; i >= 0; --i) sectors = sectors << 8 | uint8_t(image[446 + 12 + size_t(i)]);
    EXPECT_EQ(sectors, c.sectors);
    EXPECT_EQ(uint8_t(image[446 + 7]), 0xFF) << "end cylinder 1023";
  }
}

TEST(Fdisk, ReportsAnImageThatCannotBeWritten) {
  BenchScenario s;
  s.StartOn(1);
  fs::create_directory(s.h.v.File("!bs!"));  // a folder that a file cannot replace
  IdentifyThenFdisk(s);
  EXPECT_EQ(s.Rows(3, 6), "VORN>fdisk\n" + std::string(kHeading) +
                              "\n ! ERROR: Cannot write !bs!: Is a directory\nVORN>\n");
  EXPECT_TRUE(fs::is_directory(s.h.v.File("!bs!")));
  EXPECT_FALSE(fs::exists(s.h.v.File("!bs!.tmp")));
}

}  // namespace
}  // namespace vorn::test
