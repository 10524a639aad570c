// SPDX-License-Identifier: GPL-2.0-or-later
// RHPA on the default bench: identification, then the native maximum or the drive's refusal.
#include <gtest/gtest.h>

#include "support/device_harness.h"

namespace vorn::test {
namespace {

TEST(Rhpa, ShowsTheNativeMaximumAboveAHardProtectedArea) {
  BenchScenario s;
  s.StartOn(5);  // the bench's drive with a hard HPA: 15000000 sectors shown
  s.h.Command("rhpa");
  EXPECT_EQ(s.Rows(14, 17),
            "Read NHPA command executing...\n"
            "Native Maximum LBA adress = 19541087\n"  // capacity 19541088 - 1
            "Done.\n"
            "VORN>\n");
  EXPECT_EQ(s.h.Row(4).substr(0, 12), "VORN SIM-10H");
  EXPECT_TRUE(s.h.v.dev.drive_ready);  // I ran first
}

TEST(Rhpa, DriveWithoutLbaRefusesReadNativeMax) {
  BenchScenario s;
  s.StartOn(3);  // the CHS-only drive
  s.h.Command("rhpa");
  EXPECT_EQ(s.Rows(11, 14),
            "Read NHPA command executing...\n"
            "This drive not supporting HPA!\n"
            "Done.\n"
            "VORN>\n");
}

}  // namespace
}  // namespace vorn::test
