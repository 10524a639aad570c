// SPDX-License-Identifier: GPL-2.0-or-later
// READ NATIVE MAX ADDRESS and SET MAX ADDRESS, volatile and across power cycles.
#include <gtest/gtest.h>

#include "support/register_driver.h"

namespace vorn::sim::testing {
namespace {

uint32_t ReadNativeMax(RegisterDriver& r) {
  r.Command(0xF8, {0, 0, 0, 0, 0, 0x40});
  EXPECT_EQ(r.WaitNotBusy() & kErr, 0);
  return r.AddressRegisters();
}

uint8_t SetMax(RegisterDriver& r, uint32_t last, bool keep) {
  r.Command(0xF9, {0, static_cast<uint8_t>(keep), static_cast<uint8_t>(last),
                   static_cast<uint8_t>(last >> 8), static_cast<uint8_t>(last >> 16),
                   static_cast<uint8_t>(0xE0 | (last >> 24))});
  return r.WaitNotBusy();
}

uint32_t IdentifyCapacity(RegisterDriver& r, uint16_t* word1 = nullptr) {
  r.Out(6, 0x00);
  r.Out(7, 0xEC);
  r.WaitNotBusy();
  const auto w = r.Words(256);
  if (word1) *word1 = w[1];
  return w[60] | uint32_t{w[61]} << 16;
}

TEST(MaxAddress, ReadNativeMaxGivesTheLastNativeSector) {
  TempDir dir;
  RegisterDriver r(OneDrive("hpa = 500000"), dir.path());
  EXPECT_EQ(ReadNativeMax(r), 1008000u - 1);
  EXPECT_EQ(IdentifyCapacity(r), 500000u);
  // Without the LBA bit the command is refused.
  r.Command(0xF8, {0, 0, 0, 0, 0, 0x00});
  EXPECT_EQ(r.WaitNotBusy() & kErr, kErr);
  EXPECT_EQ(r.In(1), 0x04);
}

TEST(MaxAddress, SetMaxIsTakenOnlyRightAfterReadNativeMax) {
  TempDir dir;
  RegisterDriver r(OneDrive(), dir.path());
  EXPECT_EQ(SetMax(r, 99999, false) & kErr, kErr);
  ReadNativeMax(r);
  r.LbaCommand(0x40, 0, 1);  // anything in between spoils it
  r.WaitNotBusy();
  EXPECT_EQ(SetMax(r, 99999, false) & kErr, kErr);
  ReadNativeMax(r);
  EXPECT_EQ(SetMax(r, 1008000, false) & kErr, kErr);  // beyond the native maximum
  ReadNativeMax(r);
  EXPECT_EQ(SetMax(r, 99999, false) & kErr, 0);
  EXPECT_EQ(SetMax(r, 199999, false) & kErr, kErr);  // a second one needs a new READ NATIVE MAX
  ReadNativeMax(r);
  r.Command(0xF8, {0, 0, 0, 0, 0, 0x00});  // a failed one counts as another command
  r.WaitNotBusy();
  EXPECT_EQ(SetMax(r, 199999, false) & kErr, kErr);
}

TEST(MaxAddress, LockedDriveReadsItsNativeMaximumButRefusesANewOne) {
  TempDir dir;
  RegisterDriver r(OneDrive("password = \"pw\""), dir.path());
  EXPECT_EQ(ReadNativeMax(r), 1008000u - 1);
  EXPECT_EQ(SetMax(r, 99999, true) & kErr, kErr);
  EXPECT_EQ(r.In(1), 0x04);
  EXPECT_EQ(IdentifyCapacity(r), 1008000u);
}

TEST(MaxAddress, VolatileMaximumLastsUntilPowerOffAndHidesTheRest) {
  TempDir dir;
  RegisterDriver r(OneDrive(), dir.path());
  ReadNativeMax(r);
  ASSERT_EQ(SetMax(r, 99999, false) & kErr, 0);
  uint16_t cylinders = 0;
  EXPECT_EQ(IdentifyCapacity(r, &cylinders), 100000u);
  EXPECT_EQ(cylinders, 100000 / (16 * 63));
  r.LbaCommand(0x40, 100000, 1);
  r.WaitNotBusy();
  EXPECT_EQ(r.In(1), 0x10);
  r.Control(0x04);  // survives a soft reset
  r.Control(0x00);
  r.WaitNotBusy();
  EXPECT_EQ(IdentifyCapacity(r), 100000u);
  r.PowerCycle();
  EXPECT_EQ(IdentifyCapacity(r), 1008000u);
}

TEST(MaxAddress, NonVolatileMaximumSurvivesPowerCyclesUntilGivenBack) {
  TempDir dir;
  RegisterDriver r(OneDrive(), dir.path());
  ReadNativeMax(r);
  ASSERT_EQ(SetMax(r, 499999, true) & kErr, 0);
  r.PowerCycle();
  EXPECT_EQ(IdentifyCapacity(r), 500000u);
  // CHS form through the current translation: cylinder 999, head 15, sector 63 is the end.
  ReadNativeMax(r);
  r.Command(0xF9, {0, 1, 63, 999 & 0xFF, 999 >> 8, 0xAF});
  EXPECT_EQ(r.WaitNotBusy() & kErr, 0);
  r.PowerCycle();
  EXPECT_EQ(IdentifyCapacity(r), 1008000u);
}

}  // namespace
}  // namespace vorn::sim::testing
