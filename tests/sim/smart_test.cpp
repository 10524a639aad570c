// SPDX-License-Identifier: GPL-2.0-or-later
// SMART: the signature, switches, the data and thresholds sectors, self-tests that run in
// time, a real drive's sectors from the bench, and the counters kept across power cycles.
#include <gtest/gtest.h>

#include <fstream>

#include "sim/sector_file.h"
#include "support/register_driver.h"

namespace vorn::sim::testing {
namespace {

uint8_t Smart(RegisterDriver& r, uint8_t sub, uint8_t count = 0, uint8_t sector = 0) {
  r.Command(0xB0, {sub, count, sector, 0x4F, 0xC2, 0});
  return r.WaitNotBusy(1000, 3'600'000'000);
}

std::array<uint8_t, 512> ReadSector(RegisterDriver& r, uint8_t sub) {
  EXPECT_EQ(Smart(r, sub) & (kDrq | kErr), kDrq);
  std::array<uint8_t, 512> s{};
  for (size_t i = 0; i < 256; ++i) {
    const uint16_t w = r.Word();
    s[2 * i] = static_cast<uint8_t>(w);
    s[2 * i + 1] = static_cast<uint8_t>(w >> 8);
  }
  return s;
}

std::array<uint8_t, 512> ReadData(RegisterDriver& r) {
  return ReadSector(r, 0xD0);
}

uint8_t Sum(const std::array<uint8_t, 512>& s) {
  uint8_t sum = 0;
  for (uint8_t b : s) sum = static_cast<uint8_t>(sum + b);
  return sum;
}

// The raw value of attribute `id` in a data sector.
uint64_t Raw(const std::array<uint8_t, 512>& s, uint8_t id) {
  for (size_t at = 2; at < 362; at += 12) {
    if (s[at] != id) continue;
    uint64_t raw = 0;
    for (int i = 5; i >= 0; --i) raw = raw << 8 | s[at + 5 + i];
    return raw;
  }
  ADD_FAILURE() << "no attribute " << int(id);
  return 0;
}

class SmartCommands : public ::testing::Test {
 protected:
  TempDir dir;
  RegisterDriver r{OneDrive("", "[[drive.defect]]\nlba = 600000\nerror = [\"unc\"]\n"), dir.path()};
};

TEST_F(SmartCommands, SignatureIsRequired) {
  r.Command(0xB0, {0xD8, 0, 0, 0x4F, 0x00, 0});
  EXPECT_EQ(r.WaitNotBusy() & kErr, kErr);
  EXPECT_EQ(r.In(1), 0x04);
  EXPECT_EQ(Smart(r, 0xD8) & kErr, 0);
  for (int sub : {0xD6, 0xDB, 0x00})  // subcommands the drive does not know
    EXPECT_EQ(Smart(r, static_cast<uint8_t>(sub)) & kErr, kErr) << sub;
}

TEST_F(SmartCommands, DisabledSmartRefusesAllButEnable) {
  EXPECT_EQ(Smart(r, 0xD9) & kErr, 0);
  EXPECT_EQ(Smart(r, 0xD0) & kErr, kErr);
  EXPECT_EQ(Smart(r, 0xD2, 0xF1) & kErr, kErr);
  EXPECT_EQ(Smart(r, 0xD8) & kErr, 0);
  r.PowerCycle();  // the setting is kept
  EXPECT_EQ(Smart(r, 0xD9) & kErr, 0);
  r.PowerCycle();
  EXPECT_EQ(Smart(r, 0xD0) & kErr, kErr);
}

TEST_F(SmartCommands, AutosaveTakesOnlyItsTwoValues) {
  EXPECT_EQ(Smart(r, 0xD2, 0xF1) & kErr, 0);
  EXPECT_EQ(Smart(r, 0xD2, 0x00) & kErr, 0);
  EXPECT_EQ(Smart(r, 0xD2, 0x01) & kErr, kErr);
}

TEST_F(SmartCommands, DataSectorHasAttributesAndAValidChecksum) {
  const auto s = ReadData(r);
  EXPECT_EQ(Sum(s), 0);
  EXPECT_EQ(s[0] | s[1] << 8, 0x0010);
  EXPECT_EQ(s[2], 1);  // first attribute id
  EXPECT_GT(s[372], 0);
  EXPECT_GE(s[373], s[372]);
  EXPECT_EQ(s[363], 0x00);
}

TEST_F(SmartCommands, BackgroundSelfTestShowsProgressThenItsResult) {
  EXPECT_EQ(Smart(r, 0xD4, 0, 1) & (kErr | kBsy), 0);  // the drive stays ready
  EXPECT_EQ(ReadData(r)[363], 0xF9);
  r.clock.AdvanceUs(50'000'000);  // 90 s test, 50 s in
  EXPECT_EQ(ReadData(r)[363], 0xF5);
  r.clock.AdvanceUs(45'000'000);
  EXPECT_EQ(ReadData(r)[363], 0x00);
  // The extended test reads the surface and meets the bad sector.
  Smart(r, 0xD4, 0, 2);
  r.clock.AdvanceUs(3'600'000'000);
  EXPECT_EQ(ReadData(r)[363], 0x74);  // read failure, found 60% of the way in
  r.PowerCycle();
  EXPECT_EQ(ReadData(r)[363], 0x74);  // the result is kept
  // Once the sector is reallocated the surface reads clean.
  r.LbaCommand(0x30, 600000, 1);
  r.WaitNotBusy();
  r.WriteSector(0);
  r.WaitNotBusy();
  Smart(r, 0xD4, 0, 2);
  r.clock.AdvanceUs(3'600'000'000);
  EXPECT_EQ(ReadData(r)[363], 0x00);
}

TEST_F(SmartCommands, AbortAndResetStopABackgroundTest) {
  Smart(r, 0xD4, 0, 2);
  Smart(r, 0xD4, 0, 127);
  EXPECT_EQ(ReadData(r)[363], 0x10);
  Smart(r, 0xD4, 0, 1);
  r.Control(0x04);
  r.Control(0x00);
  r.WaitNotBusy();
  EXPECT_EQ(ReadData(r)[363], 0x20);
  Smart(r, 0xD4, 0, 0);  // off-line data collection
  EXPECT_EQ(ReadData(r)[362], 0x03);
  r.clock.AdvanceUs(31'000'000);
  EXPECT_EQ(ReadData(r)[362], 0x02);
  Smart(r, 0xD4, 0, 1);
  r.PowerCycle();  // switched off in the middle of a test
  EXPECT_EQ(ReadData(r)[363], 0x20);
  // A captive test cut short by a reset reads the same.
  r.Command(0xB0, {0xD4, 0, 129, 0x4F, 0xC2, 0});
  r.clock.AdvanceUs(1000);
  r.Control(0x04);
  r.Control(0x00);
  r.WaitNotBusy();
  EXPECT_EQ(ReadData(r)[363], 0x20);
}

TEST_F(SmartCommands, CaptiveSelfTestKeepsBusyForItsWholeTime) {
  r.Command(0xB0, {0xD4, 0, 129, 0x4F, 0xC2, 0});
  r.clock.AdvanceUs(89'000'000);
  EXPECT_EQ(r.Status(), kBsy);
  r.clock.AdvanceUs(2'000'000);
  EXPECT_EQ(r.Status() & (kBsy | kErr), 0);
  // A failing captive test ends with ERR and the failure signature.
  r.Command(0xB0, {0xD4, 0, 130, 0x4F, 0xC2, 0});
  EXPECT_EQ(r.WaitNotBusy(1'000'000, 7'200'000'000) & kErr, kErr);
  EXPECT_EQ(r.In(4), 0xF4);
  EXPECT_EQ(r.In(5), 0x2C);
}

TEST_F(SmartCommands, ReservedTestNumbersAbortAndVendorOnesAreAccepted) {
  for (int n : {3, 63, 128, 131, 191}) EXPECT_EQ(Smart(r, 0xD4, 0, uint8_t(n)) & kErr, kErr) << n;
  for (int n : {64, 126, 192, 255}) EXPECT_EQ(Smart(r, 0xD4, 0, uint8_t(n)) & kErr, 0) << n;
}

TEST_F(SmartCommands, ThresholdsStandBesideTheirAttributes) {
  const auto data = ReadData(r);
  const auto thresholds = ReadSector(r, 0xD1);
  EXPECT_EQ(Sum(thresholds), 0);
  EXPECT_EQ(thresholds[0] | thresholds[1] << 8, 0x0010);
  for (size_t at = 2; at < 362; at += 12) EXPECT_EQ(thresholds[at], data[at]) << at;
  EXPECT_EQ(thresholds[2 + 3 * 12], 5);  // reallocated sectors
  EXPECT_EQ(thresholds[3 + 3 * 12], 36);
  EXPECT_GT(data[5 + 3 * 12], thresholds[3 + 3 * 12]);  // a healthy drive passes
}

// Power-ons, spin-ups and powered-on time count for real and are kept in the state file.
TEST_F(SmartCommands, CountersFollowTheDrivesLife) {
  auto s = ReadData(r);
  EXPECT_EQ(Raw(s, 12), 1u);  // power cycles: this power-on
  EXPECT_EQ(Raw(s, 4), 1u);   // start/stop: the spin-up at power-on
  EXPECT_EQ(Raw(s, 9), 0u);
  r.clock.AdvanceUs(2 * 3'600'000'000ULL + 1'000'000);
  EXPECT_EQ(Raw(ReadData(r), 9), 2u);
  r.Out(6, 0x00);
  r.Out(7, 0xE0);  // standby, then a read spins the drive up again
  r.WaitNotBusy();
  r.LbaCommand(0x20, 0, 1);
  ASSERT_TRUE(r.ReadSectors(1));
  EXPECT_EQ(Raw(ReadData(r), 4), 2u);
  EXPECT_EQ(Smart(r, 0xD8) & kErr, 0);  // any saved state keeps the counters
  r.PowerCycle();
  r.PowerCycle();  // a drive with a state file saves them at power-off too
  s = ReadData(r);
  EXPECT_EQ(Raw(s, 12), 3u);
  EXPECT_EQ(Raw(s, 4), 4u);
  EXPECT_EQ(Raw(s, 9), 2u);
}

// A sector for the bench's smart_data key: a few attributes, byte 362 = 82h, and a checksum
// that is wrong on purpose.
SectorBytes RealDataSector() {
  SectorBytes s{};
  s[0] = 0x10;
  const uint8_t ids[] = {1, 5, 9, 197};
  for (size_t i = 0; i < std::size(ids); ++i) {
    s[2 + 12 * i] = ids[i];
    s[2 + 12 * i + 3] = 100;
    s[2 + 12 * i + 4] = 99;
    s[2 + 12 * i + 5] = static_cast<uint8_t>(7 * i + 1);
  }
  s[362] = 0x82;
  s[363] = 0x00;
  s[373] = 48;
  s[511] = 0x42;
  return s;
}

void WriteHex(const std::filesystem::path& file, const SectorBytes& s) {
  std::ofstream out(file);
  for (size_t i = 0; i < s.size(); ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x%c", s[i], i % 16 == 15 ? '\n' : ' ');
    out << hex;
  }
}

TEST(SmartFromFiles, SectorsAreServedByteForByteUntilTheDrivesOwnStateChangesThem) {
  TempDir dir;
  const SectorBytes data = RealDataSector();
  std::ofstream(dir / "data.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(data.data()), 512);
  SectorBytes thresholds{};
  thresholds[2] = 1;
  thresholds[3] = 51;
  thresholds[511] = 0x99;
  WriteHex(dir / "thresholds.hex", thresholds);
  RegisterDriver r(OneDrive("smart_data = \"data.bin\"\nsmart_thresholds = \"thresholds.hex\""),
                   dir.path());
  EXPECT_EQ(ReadData(r), data);
  EXPECT_EQ(ReadSector(r, 0xD1), thresholds);
  r.PowerCycle();
  EXPECT_EQ(ReadData(r), data);

  // A self-test takes byte 363 over, and from then on the checksum is right.
  Smart(r, 0xD4, 0, 1);
  auto s = ReadData(r);
  EXPECT_EQ(s[363], 0xF9);
  EXPECT_EQ(s[362], 0x82);
  EXPECT_EQ(Sum(s), 0);
  for (size_t i = 0; i < 362; ++i)
    ASSERT_EQ(s[i], data[i]) << i;  // attributes as the file has them
  r.clock.AdvanceUs(100'000'000);
  EXPECT_EQ(ReadData(r)[363], 0x00);
  r.PowerCycle();
  s = ReadData(r);
  EXPECT_EQ(s[363], 0x00);
  EXPECT_EQ(Sum(s), 0);                        // the drive's own sector since the test
  EXPECT_EQ(ReadSector(r, 0xD1), thresholds);  // thresholds never change
}

TEST(SmartFromFiles, SwitchingSmartMakesTheSectorTheDrivesOwnAndThresholdsDefaultToPassing) {
  TempDir dir;
  const SectorBytes data = RealDataSector();
  WriteHex(dir / "data.hex", data);
  RegisterDriver r(OneDrive("smart_data = \"data.hex\""), dir.path());
  EXPECT_EQ(ReadData(r), data);
  const auto thresholds = ReadSector(r, 0xD1);
  EXPECT_EQ(Sum(thresholds), 0);
  for (size_t at = 2; at < 362; at += 12) {
    EXPECT_EQ(thresholds[at], data[at]);
    EXPECT_EQ(thresholds[at + 1], 0);
  }
  Smart(r, 0xD9);
  Smart(r, 0xD8);
  auto s = ReadData(r);
  EXPECT_EQ(Sum(s), 0);
  s[511] = data[511];
  EXPECT_EQ(s, data);  // only the checksum differs
}

TEST(SmartFromFiles, BenchRefusesAMissingOrMalformedFileAndAFileWithoutSmart) {
  TempDir dir;
  std::ofstream(dir / "short.hex") << "10 00 01\n";
  std::ofstream(dir / "good.bin", std::ios::binary) << std::string(512, '\0');
  const std::string at = dir.path().string();
  const struct {
    std::string keys;
    int line;
    std::string message;
  } cases[] = {
      {"smart_data = \"short.hex\"", 12,
       "smart_data file '" + at +
           "/short.hex' is missing or is neither 512 bytes nor 512 hex bytes"},
      {"smart_thresholds = \"none.bin\"", 12,
       "smart_thresholds file '" + at +
           "/none.bin' is missing or is neither 512 bytes nor 512 hex bytes"},
      {"features = []\nsmart_data = \"good.bin\"", 13, "'smart_data' needs the \"smart\" feature"},
  };
  for (const auto& c : cases) {
    BenchDescription bench;
    std::string error;
    EXPECT_FALSE(ParseBench(OneDrive(c.keys), "b", dir.path(), bench, error));
    EXPECT_EQ(error, "b:" + std::to_string(c.line) + ": " + c.message) << c.keys;
  }
  BenchDescription bench;
  std::string error;
  EXPECT_TRUE(ParseBench(OneDrive("smart_data = \"good.bin\""), "b", dir.path(), bench, error))
      << error;
  EXPECT_EQ(bench.drives[0].smart_data_bytes, SectorBytes{});
}

}  // namespace
}  // namespace vorn::sim::testing
