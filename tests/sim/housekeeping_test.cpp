// SPDX-License-Identifier: GPL-2.0-or-later
// RECALIBRATE, SEEK and SET FEATURES: the non-data commands not covered elsewhere.
#include <gtest/gtest.h>

#include "support/register_driver.h"

namespace vorn::sim::testing {
namespace {

uint8_t NonData(RegisterDriver& r, uint8_t command, uint8_t features = 0, uint8_t count = 0) {
  r.Command(command, {features, count, 0, 0, 0, 0x00});
  return r.WaitNotBusy();
}

TEST(Housekeeping, RecalibrateFindsCylinderZeroOrReportsTrackZeroNotFound) {
  TempDir dir;
  RegisterDriver good(OneDrive(), dir.path());
  good.LbaCommand(0x70, 1'000'000, 0);
  good.WaitNotBusy();
  EXPECT_EQ(NonData(good, 0x10) & (kErr | kDrdy | kDsc), kDrdy | kDsc);

  TempDir other;
  RegisterDriver lost(OneDrive("track0_found = false"), other.path());
  EXPECT_EQ(NonData(lost, 0x10) & kErr, kErr);
  EXPECT_EQ(lost.In(1) & 0x02, 0x02);
  EXPECT_GE(lost.waited_us, 36'000u);  // it swept the whole stroke first
}

TEST(Housekeeping, SetFeaturesKnowsOnlyAcousticManagement) {
  TempDir dir;
  RegisterDriver r(OneDrive(), dir.path());
  EXPECT_EQ(NonData(r, 0xEF, 0x42, 0xFE) & kErr, 0);
  EXPECT_EQ(NonData(r, 0xEF, 0x42, 0x7F) & kErr, kErr);  // not a level
  EXPECT_EQ(NonData(r, 0xEF, 0x42, 0xFF) & kErr, kErr);
  for (int sub : {0x02, 0x03, 0x82, 0xAA, 0x55}) {
    EXPECT_EQ(NonData(r, 0xEF, static_cast<uint8_t>(sub), 0) & kErr, kErr) << sub;
    EXPECT_EQ(r.In(1), 0x04);
  }
  TempDir quiet;
  RegisterDriver plain(OneDrive("features = [\"smart\"]"), quiet.path());
  EXPECT_EQ(NonData(plain, 0xEF, 0x42, 0x80) & kErr, kErr);  // no acoustic feature set
  plain.Command(0xF8, {0, 0, 0, 0, 0, 0x40});
  EXPECT_EQ(plain.WaitNotBusy() & kErr, kErr);  // no host protected area
}

// The level is the drive's own: a power-on keeps it, and a locked drive still takes it.
TEST(Housekeeping, AcousticLevelSurvivesPowerOnAndIsSetWhileLocked) {
  TempDir dir;
  RegisterDriver r(OneDrive("password = \"pw\""), dir.path());
  EXPECT_EQ(NonData(r, 0xEF, 0x42, 0x90) & kErr, 0);
  r.PowerCycle();
  r.Out(6, 0x00);
  r.Out(7, 0xEC);
  r.WaitNotBusy();
  const auto w = r.Words(256);
  EXPECT_EQ(w[128] & 0x0004, 0x0004);  // locked
  EXPECT_EQ(w[94] & 0xFF, 0x90);
  EXPECT_EQ(NonData(r, 0xEF, 0xC2) & kErr, 0);
}

TEST(Housekeeping, SeekIntoASectorWithoutItsIdEndsWithIdnf) {
  TempDir dir;
  RegisterDriver r(OneDrive("",
                            "[[drive.defect]]\nlba = 500000\ncount = 2\nerror = [\"idnf\"]\n"
                            "[[drive.defect]]\nlba = 600000\nerror = [\"unc\"]\n"),
                   dir.path());
  for (uint32_t lba : {500000u, 500001u}) {
    r.LbaCommand(0x70, lba, 0);
    EXPECT_EQ(r.WaitNotBusy() & (kErr | kDrdy), kErr | kDrdy) << lba;
    EXPECT_EQ(r.In(1), 0x10);
    EXPECT_EQ(r.AddressRegisters(), lba);
    EXPECT_GE(r.waited_us, 16'000u) << "it looked for the ID for a while";
  }
  // A sector whose data is bad still has its ID: the seek succeeds, and so does one that
  // follows a failed seek.
  for (uint32_t lba : {600000u, 499999u, 500002u}) {
    r.LbaCommand(0x70, lba, 0);
    EXPECT_EQ(r.WaitNotBusy() & kErr, 0) << lba;
  }
  // Rewritten, the sector is moved to a spare with a good ID.
  r.LbaCommand(0x30, 500000, 1);
  r.WaitNotBusy();
  r.WriteSector(0);
  EXPECT_EQ(r.WaitNotBusy() & kErr, 0);
  r.LbaCommand(0x70, 500000, 0);
  EXPECT_EQ(r.WaitNotBusy() & kErr, 0);
}

}  // namespace
}  // namespace vorn::sim::testing
