// SPDX-License-Identifier: GPL-2.0-or-later
// The device operations behind ID, INIT, STOP and PORT: each returns what the drive said and
// leaves the screen as it was.
#include <gtest/gtest.h>

#include <string>

#include "device/ata.h"
#include "device/device_probe.h"
#include "device/identify.h"
#include "device/identify_decode.h"
#include "device/reset_standby.h"
#include "support/device_harness.h"

namespace vorn::test {
namespace {

struct OnTinyDrive : BenchScenario {
  OnTinyDrive() : BenchScenario(kTinyBench) { StartOn(1); }
  // Rows 2-24 and the cursor: the lights of row 1 and the clock of row 25 may change.
  std::string Screen() {
    return Rows(2, 24) + std::to_string(h.v.con().WhereX()) + "," +
           std::to_string(h.v.con().WhereY());
  }
};

TEST(DeviceOperations, AnswerWithoutPrinting) {
  OnTinyDrive s;
  const std::string before = s.Screen();

  const IdentifyReply id = ReadIdentify(s.h.v, 1000);
  EXPECT_EQ(id.wait.result, WaitResult::Completed);
  EXPECT_TRUE(id.wait.flags.drdy);
  EXPECT_EQ(DecodeIdentify(id.words).model, "VORN TINY");
  EXPECT_EQ(ProbeModel(s.h.v).substr(0, 9), "VORN TINY");

  s.h.v.drive.heads = 16;
  s.h.v.drive.sectors = 63;
  ASSERT_TRUE(ParametersFit(s.h.v));
  for (const WaitReply& r : {ResetDevice(s.h.v), SetDeviceParameters(s.h.v), Recalibrate(s.h.v)}) {
    EXPECT_EQ(r.result, WaitResult::Completed);
    EXPECT_FALSE(r.flags.err);
  }
  StandbyImmediate(s.h.v);
  EXPECT_EQ(s.Screen(), before);
}

// A refusal comes back as the drive left it: ERR in the status, ABRT in the error register.
TEST(DeviceOperations, ReturnTheRefusalTheDriveGave) {
  OnTinyDrive s;
  s.script.Answer(ata::kIdentifyDevice, {.status = {{0, 0x51}}, .error = ata::kErrorAbrt});
  const IdentifyReply id = ReadIdentify(s.h.v, 1000);
  EXPECT_EQ(id.wait.result, WaitResult::DeviceError);
  EXPECT_EQ(id.wait.flags.status, 0x51);
  EXPECT_EQ(id.wait.flags.error, ata::kErrorAbrt);

  s.script.Answer(ata::kRecalibrate, {.status = {{0, 0x51}}, .error = ata::kErrorTk0nf});
  const WaitReply recalibrate = Recalibrate(s.h.v);
  EXPECT_EQ(recalibrate.result, WaitResult::Completed);  // the step ended; ERR says how
  EXPECT_TRUE(recalibrate.flags.err);
  EXPECT_EQ(recalibrate.flags.error, ata::kErrorTk0nf);

  s.script.Answer(ata::kIdentifyDevice, {.status = {{0, 0x51}}, .error = ata::kErrorAbrt});
  EXPECT_EQ(ProbeModel(s.h.v), "");
}

}  // namespace
}  // namespace vorn::test
