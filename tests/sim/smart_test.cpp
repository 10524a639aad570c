// SMART: the signature, switches, the data sector and self-tests that run in time.
#include <gtest/gtest.h>

#include "sim/register_driver.h"

namespace vorn::sim::testing {
namespace {

uint8_t Smart(RegisterDriver& r, uint8_t sub, uint8_t count = 0, uint8_t sector = 0) {
  r.Command(0xB0, {sub, count, sector, 0x4F, 0xC2, 0});
  return r.WaitNotBusy(1000, 3'600'000'000);
}

std::array<uint8_t, 512> ReadData(RegisterDriver& r) {
  EXPECT_EQ(Smart(r, 0xD0) & (kDrq | kErr), kDrq);
  std::array<uint8_t, 512> s{};
  for (size_t i = 0; i < 256; ++i) {
    const uint16_t w = r.Word();
    s[2 * i] = static_cast<uint8_t>(w);
    s[2 * i + 1] = static_cast<uint8_t>(w >> 8);
  }
  return s;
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
  for (int sub : {0xD5, 0xDA, 0x00})  // subcommands VORN never sends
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
  uint8_t sum = 0;
  for (uint8_t b : s) sum = static_cast<uint8_t>(sum + b);
  EXPECT_EQ(sum, 0);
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

}  // namespace
}  // namespace vorn::sim::testing
