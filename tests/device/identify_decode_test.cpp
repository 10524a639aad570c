// SPDX-License-Identifier: GPL-2.0-or-later
#include "device/identify_decode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/identify_dump.h"

namespace vorn::test {
namespace {

int ExpectedMode(const std::string& text) {
  return text == "none" ? -1 : std::stoi(text);
}

// Every real dump decodes to what independent tools read from the same words.
TEST(DecodeIdentify, RealDrivesMatchTheirIndependentDecodings) {
  const auto dir = IdentifyDumpDir();
  ASSERT_TRUE(dir) << "no test data at " << VORN_TESTDATA_DIR;
  const auto names = IdentifyDumpNames();
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const auto words = LoadIdentifyHex(*dir / (name + ".hex"));
    ASSERT_TRUE(words);
    auto e = LoadExpectedFields(*dir / (name + ".expected.txt"));
    const IdentifyFields f = DecodeIdentify(*words);
    EXPECT_EQ(f.model, e["model"]);
    // Only blanks are trimmed: a field padded with NUL bytes keeps them (they show as blanks).
    std::string firmware = f.firmware;
    while (firmware.ends_with('\0')) firmware.pop_back();
    EXPECT_EQ(firmware, e["firmware"]);
    // The serial starts at the first word whose high byte is not a blank; the independent
    // tools trim every leading blank, so theirs may be longer by one character.
    EXPECT_TRUE(e["serial"].ends_with(f.serial) && e["serial"].size() - f.serial.size() <= 1)
        << f.serial;
    EXPECT_EQ(f.cylinders, std::stoi(e["word1_cylinders"]));
    EXPECT_EQ(f.heads, std::stoi(e["word3_heads"]));
    EXPECT_EQ(f.sectors, std::stoi(e["word6_sectors_per_track"]));
    EXPECT_EQ(f.lba_capacity, std::stol(e["lba_capacity_words60_61"]));
    EXPECT_EQ(f.lba, e["lba_supported_49.9"] == "1");
    EXPECT_EQ(f.dma, e["dma_supported_49.8"] == "1");
    EXPECT_EQ(f.word88_valid, e["word53_bit2_word88_valid"] == "1");
    EXPECT_EQ(f.udma_highest, ExpectedMode(e["udma_highest_supported_88.0-5"]));
    EXPECT_EQ(f.mwdma_highest, ExpectedMode(e["mwdma_highest_supported_63.0-2"]));
    EXPECT_EQ(f.smart, e["smart_supported_82.0"] == "1");
    EXPECT_EQ(f.smart_enabled, e["smart_enabled_85.0"] == "1");
    EXPECT_EQ(f.security, e["security_supported_82.1"] == "1");
    EXPECT_EQ(f.security_enabled, e["security_enabled_128.1"] == "1");
    EXPECT_EQ(f.security_maximum, !e["security_level_128.8"].starts_with("high"));
    EXPECT_EQ(f.hpa, e["hpa_supported_82.10"] == "1");
    EXPECT_EQ(f.aam, e["aam_supported_83.9"] == "1");
    EXPECT_EQ(f.lba48, e["lba48_supported_83.10"] == "1");
    // Words 100-103 count where the drive has 48-bit addressing; the drive's capacity is the
    // larger of the two counts.
    const int64_t words100 = std::stoll(e["lba48_capacity_words100_103"]);
    EXPECT_EQ(f.lba48_capacity, f.lba48 ? words100 : 0);
    EXPECT_EQ(LbaCapacity(f), std::max<int64_t>(f.lba_capacity, f.lba48 ? words100 : 0));
    EXPECT_EQ(f.aam_current, std::stoi(e["aam_current_94.0-7"]));
    EXPECT_EQ(f.aam_recommended, std::stoi(e["aam_recommended_94.8-15"]));
  }
}

TEST(DecodeIdentify, SerialSkipsLeadingBlankWords) {
  const struct {
    std::string_view field, serial;
  } cases[] = {
      {"  ABC123", "ABC123"},
      {" ABC123", "BC123"},  // the word holding the blank and "A" is skipped
      {"ABC123", "ABC123"},
      {"", ""},
      {"                   X", ""},  // only a low byte is not blank: no word qualifies
      {"    AB CD", "AB CD"},
  };
  for (const auto& c : cases) {
    auto words = MakeIdentify({});
    PutIdentifyText(words, 10, 10, c.field);
    EXPECT_EQ(DecodeIdentify(words).serial, c.serial) << '"' << c.field << '"';
  }
}

TEST(DecodeIdentify, HighestDmaModesAndNone) {
  auto words = MakeIdentify({.w63 = 0x0003, .w88 = 0x0014});
  EXPECT_EQ(DecodeIdentify(words).mwdma_highest, 1);
  EXPECT_EQ(DecodeIdentify(words).udma_highest, 4);
  words = MakeIdentify({.w63 = 0x0400, .w88 = 0x0040});  // selected or UDMA6 bits only
  EXPECT_EQ(DecodeIdentify(words).mwdma_highest, -1);
  EXPECT_EQ(DecodeIdentify(words).udma_highest, -1);
}

TEST(DriveGeometry, CylindersAndSizeFollowTheCapacityOrTheGeometry) {
  const struct {
    uint16_t cylinders, heads, sectors;
    uint32_t capacity;
    int64_t capacity48;  // with word 83 bit 10
    int32_t system_cylinders;
    int64_t size_mb;
  } cases[] = {
      {16383, 16, 63, 78165360, 0, 77545, 38166},
      {1024, 16, 63, 0, 0, 1024, 504},        // CHS only: size from the geometry
      {65535, 255, 63, 0, 0, 65535, 514072},  // no overflow in the product
      {16383, 16, 63, 0x0FFFFFFF, 300'000'000, 297619, 146484},
      {16383, 16, 63, 0x0FFFFFFF, 31'251'759'104, 31003729, 15259648},          // 16 TB
      {16383, 1, 1, 0x0FFFFFFF, 281'474'976'710'655, INT32_MAX, 137438953471},  // 2^48 - 1
      {16383, 16, 63, 50000, 40000, 49, 24},  // words 100-103 below 60-61: 60-61 count
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.capacity48);
    auto words = MakeIdentify({.capacity = c.capacity, .w83 = 0x0400});
    words[1] = c.cylinders;
    words[3] = c.heads;
    words[6] = c.sectors;
    for (int i = 0; i < 4; ++i)
      words[static_cast<size_t>(100 + i)] = static_cast<uint16_t>(c.capacity48 >> (16 * i));
    const IdentifyFields f = DecodeIdentify(words);
    const int32_t cylinders = DriveCylinders(f);
    EXPECT_EQ(cylinders, c.system_cylinders);
    EXPECT_EQ(DriveSizeMb(LbaCapacity(f), cylinders, c.heads, c.sectors), c.size_mb);
  }
}

}  // namespace
}  // namespace vorn::test
