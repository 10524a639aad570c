// SPDX-License-Identifier: GPL-2.0-or-later
// The boot record image: the partition entry for each capacity, the layout around it, and
// the loader's texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "console/cp866.h"
#include "partition/boot_code.h"
#include "partition/boot_record.h"

namespace vorn::test {
namespace {

using Entry = std::array<uint8_t, 16>;

struct EntryCase {
  const char* name;
  uint32_t total_sectors;
  Entry entry;  // status, start CHS, type, end CHS, first sector, size
};
// Stable test names: the case's name, not its bytes.
void PrintTo(const EntryCase& c, std::ostream* out) {
  *out << c.name;
}

class BootRecordEntry : public testing::TestWithParam<EntryCase> {};

TEST_P(BootRecordEntry, CoversTheWholeCylindersAfterTheFirstTrack) {
  const auto image = BuildBootRecord(GetParam().total_sectors);
  ASSERT_TRUE(image);
  Entry entry;
  std::copy_n(image->begin() + 446, 16, entry.begin());
  EXPECT_EQ(entry, GetParam().entry);
}

INSTANTIATE_TEST_SUITE_P(
    Capacities, BootRecordEntry,
    testing::Values(
        // 1024 cylinders: one past what the CHS fields hold, so the end cylinder is capped.
        EntryCase{"Cylinders1024",
                  16450560,
                  {0x80, 0x01, 0x01, 0x00, 0x0C, 0xFE, 0xFF, 0xFF,    //
                   0x3F, 0x00, 0x00, 0x00, 0xC1, 0x03, 0xFB, 0x00}},  // 16450497
        // One sector short of 1024 cylinders: 1023 of them, the last one 1022 (3FEh).
        EntryCase{"Cylinders1023",
                  16450559,
                  {0x80, 0x01, 0x01, 0x00, 0x0C, 0xFE, 0xFF, 0xFE,    //
                   0x3F, 0x00, 0x00, 0x00, 0x00, 0xC5, 0xFA, 0x00}},  // 16434432
        // 62 cylinders and 3970 sectors after them that stay outside.
        EntryCase{"OneMillion",
                  1000000,
                  {0x80, 0x01, 0x01, 0x00, 0x0C, 0xFE, 0x3F, 0x3D,    //
                   0x3F, 0x00, 0x00, 0x00, 0x7F, 0x32, 0x0F, 0x00}},  // 995967
        // Exactly two cylinders: everything but the first track.
        EntryCase{"TwoWholeCylinders",
                  32130,
                  {0x80, 0x01, 0x01, 0x00, 0x0C, 0xFE, 0x3F, 0x01,    //
                   0x3F, 0x00, 0x00, 0x00, 0x43, 0x7D, 0x00, 0x00}},  // 32067
        EntryCase{"OneCylinder",
                  16065,
                  {0x80, 0x01, 0x01, 0x00, 0x0C, 0xFE, 0x3F, 0x00,    //
                   0x3F, 0x00, 0x00, 0x00, 0x82, 0x3E, 0x00, 0x00}},  // 16002
        // The largest count words 60-61 can hold: the size stays within 32 bits.
        EntryCase{"Largest32Bit",
                  0xFFFFFFFF,
                  {0x80, 0x01, 0x01, 0x00, 0x0C, 0xFE, 0xFF, 0xFF,     //
                   0x3F, 0x00, 0x00, 0x00, 0xD6, 0xE9, 0xFF, 0xFF}}),  // 4294961622
    [](const auto& test) { return std::string(test.param.name); });

TEST(BootRecord, IsTheLoaderThenOneEntryThenTheSignature) {
  const auto image = BuildBootRecord(1000000);
  ASSERT_TRUE(image);
  const auto code = BootCode();
  EXPECT_TRUE(std::equal(code.begin(), code.end(), image->begin()));
  // The disk signature at 440-445 stays zero.
  EXPECT_TRUE(
      std::all_of(image->begin() + 440, image->begin() + 446, [](uint8_t b) { return b == 0; }));
  EXPECT_TRUE(
      std::all_of(image->begin() + 462, image->begin() + 510, [](uint8_t b) { return b == 0; }));
  EXPECT_EQ((*image)[510], 0x55);
  EXPECT_EQ((*image)[511], 0xAA);
  EXPECT_EQ(BuildBootRecord(1000000), image);  // nothing but the capacity goes in
}

TEST(BootRecord, RefusesLessThanOneCylinder) {
  EXPECT_FALSE(BuildBootRecord(0));
  EXPECT_FALSE(BuildBootRecord(16064));
  EXPECT_TRUE(BuildBootRecord(16065));
}

// Each message is in the loader once, in CP866 and zero-terminated.
TEST(BootCode, HoldsTheThreeMessagesInCp866) {
  const auto code = BootCode();
  const std::string bytes(code.begin(), code.end());
  for (std::string_view message :
       {"Неправильная таблица разделов"_cp, "Ошибка при загрузке операционной системы"_cp,
        "Операционная система не найдена"_cp}) {
    const std::string terminated = std::string(message) + '\0';
    const size_t at = bytes.find(terminated);
    ASSERT_NE(at, std::string::npos) << "missing message of " << message.size() << " bytes";
    EXPECT_EQ(bytes.find(terminated, at + 1), std::string::npos);
    EXPECT_LE(at + terminated.size(), 440u);  // before the disk signature
  }
}

}  // namespace
}  // namespace vorn::test
