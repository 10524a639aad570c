#include "device/identify_decode.h"

#include <gtest/gtest.h>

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
  if (!dir) GTEST_SKIP() << "no shared test data at " << VORN_TESTDATA_DIR;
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
    int32_t system_cylinders, size_mb;
  } cases[] = {
      {16383, 16, 63, 78165360, 77545, 38166},
      {1024, 16, 63, 0, 1024, 504},        // CHS only: size from the geometry
      {65535, 255, 63, 0, 65535, 514072},  // no overflow in the product
  };
  for (const auto& c : cases) {
    IdentifyFields f;
    f.cylinders = c.cylinders;
    f.heads = c.heads;
    f.sectors = c.sectors;
    f.lba_capacity = static_cast<int32_t>(c.capacity);
    const int32_t cylinders = DriveCylinders(f);
    EXPECT_EQ(cylinders, c.system_cylinders);
    EXPECT_EQ(DriveSizeMb(f.lba_capacity, cylinders, c.heads, c.sectors), c.size_mb);
  }
}

}  // namespace
}  // namespace vorn::test
