// RECALIBRATE and SET FEATURES: the non-data commands not covered elsewhere.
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

}  // namespace
}  // namespace vorn::sim::testing
