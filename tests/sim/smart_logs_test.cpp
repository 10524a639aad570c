// SPDX-License-Identifier: GPL-2.0-or-later
// The SMART logs and RETURN STATUS at the register level: failed reads counted into the
// summary error log, self-tests into the self-test log, both kept across power cycles.
#include <gtest/gtest.h>

#include <fstream>

#include "support/register_driver.h"

namespace vorn::sim::testing {
namespace {

using Sector = std::array<uint8_t, 512>;

uint8_t Smart(RegisterDriver& r, uint8_t sub, uint8_t count = 0, uint8_t sector = 0) {
  r.Command(0xB0, {sub, count, sector, 0x4F, 0xC2, 0});
  return r.WaitNotBusy(1000, 3'600'000'000);
}

Sector ReadLog(RegisterDriver& r, uint8_t address) {
  EXPECT_EQ(Smart(r, 0xD5, 1, address) & (kDrq | kErr), kDrq);
  Sector s{};
  for (size_t i = 0; i < 256; ++i) {
    const uint16_t w = r.Word();
    s[2 * i] = static_cast<uint8_t>(w);
    s[2 * i + 1] = static_cast<uint8_t>(w >> 8);
  }
  uint8_t sum = 0;
  for (uint8_t b : s) sum = static_cast<uint8_t>(sum + b);
  EXPECT_EQ(sum, 0) << "log " << int(address);
  return s;
}

uint32_t Le32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24;
}

class SmartLogs : public ::testing::Test {
 protected:
  TempDir dir;
  RegisterDriver r{OneDrive("", "[[drive.defect]]\nlba = 5000\nerror = [\"unc\"]\n"), dir.path()};
};

TEST_F(SmartLogs, FailedVerifiesAreCountedWithTheirCommandAndAddress) {
  Smart(r, 0xD8);  // SMART ENABLE: the drive now keeps a state file
  Sector log = ReadLog(r, 0x01);
  EXPECT_EQ(log[0], 1);  // version
  EXPECT_EQ(log[1], 0);  // no error yet
  EXPECT_EQ(log[452] | log[453] << 8, 0);
  r.clock.AdvanceUs(7'200'000'000);  // two hours on
  for (int n = 0; n < 7; ++n) {
    r.LbaCommand(0x40, 4990, 32);
    EXPECT_EQ(r.WaitNotBusy() & kErr, kErr);
  }
  log = ReadLog(r, 0x01);
  EXPECT_EQ(log[452] | log[453] << 8, 7);
  EXPECT_EQ(log[1], 5);  // the five kept; the newest is the fifth
  const uint8_t* newest = &log[2 + 4 * 90];
  const uint8_t* command = newest + 48;  // the fifth command structure: the failing one
  EXPECT_EQ(command[7], 0x40);
  EXPECT_EQ(command[2], 32);
  EXPECT_EQ(command[3] | command[4] << 8 | command[5] << 16, 4990u);
  const uint8_t* error = newest + 60;
  EXPECT_EQ(error[1], 0x40);  // UNC
  EXPECT_EQ(error[3] | error[4] << 8 | error[5] << 16 | (error[6] & 0x0F) << 24, 5000u);
  EXPECT_EQ(error[7] & 0x41, 0x41);          // DRDY and ERR
  EXPECT_GE(error[28] | error[29] << 8, 2);  // power-on hours
  r.PowerCycle();
  EXPECT_EQ(ReadLog(r, 0x01)[452], 7);  // kept in the state file the drive already had
}

TEST_F(SmartLogs, SelfTestsAreLoggedWithResultAndFirstFailingSector) {
  EXPECT_EQ(ReadLog(r, 0x06)[508], 0);
  Smart(r, 0xD4, 0, 1);  // short, off-line
  r.clock.AdvanceUs(100'000'000);
  Smart(r, 0xD4, 0, 2);  // extended, then aborted by the host
  Smart(r, 0xD4, 0, 127);
  const Sector log = ReadLog(r, 0x06);
  EXPECT_EQ(log[0] | log[1] << 8, 1);
  ASSERT_EQ(log[508], 2);
  const uint8_t* first = &log[2];
  EXPECT_EQ(first[0], 1);
  EXPECT_EQ(first[1] & 0xF0, 0x70);  // read failure
  EXPECT_EQ(Le32(first + 5), 5000u);
  const uint8_t* second = &log[2 + 24];
  EXPECT_EQ(second[0], 2);
  EXPECT_EQ(second[1], 0x10);  // aborted by the host
  EXPECT_EQ(Le32(second + 5), 0xFFFFFFFFu);
  r.PowerCycle();
  EXPECT_EQ(ReadLog(r, 0x06)[508], 2);
}

TEST_F(SmartLogs, OtherLogsAndCountsAreRefused) {
  for (const auto& [count, address] : {std::pair{0, 1}, {2, 6}, {1, 0}, {1, 3}, {1, 7}})
    EXPECT_EQ(Smart(r, 0xD5, uint8_t(count), uint8_t(address)) & kErr, kErr) << address;
}

TEST(SmartReturnStatus, CylindersTellAPreFailAttributeAtItsThreshold) {
  TempDir dir;
  RegisterDriver good(OneDrive(), dir.path());
  Smart(good, 0xDA);
  EXPECT_EQ(good.In(4), 0x4F);
  EXPECT_EQ(good.In(5), 0xC2);
  // Attribute 10 (pre-fail) at its threshold; attribute 4 (old-age) below its own.
  Sector data{}, thresholds{};
  const uint8_t entries[][4] = {{10, 0x13, 97, 97}, {4, 0x32, 1, 20}};
  for (size_t i = 0; i < 2; ++i) {
    data[2 + 12 * i] = thresholds[2 + 12 * i] = entries[i][0];
    data[3 + 12 * i] = entries[i][1];
    data[5 + 12 * i] = entries[i][2];
    thresholds[3 + 12 * i] = entries[i][3];
  }
  auto write = [&](const char* name, const Sector& s) {
    std::ofstream(dir.path() / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(s.data()), 512);
  };
  write("data.bin", data);
  thresholds[3] = 96;  // the pre-fail one just above: old-age alone does not fail the drive
  write("thr.bin", thresholds);
  const std::string keys = "smart_data = \"" + (dir.path() / "data.bin").string() +
                           "\"\nsmart_thresholds = \"" + (dir.path() / "thr.bin").string() + "\"";
  {
    TempDir media;
    RegisterDriver old_age(OneDrive(keys), media.path());
    Smart(old_age, 0xDA);
    EXPECT_EQ(old_age.In(4), 0x4F);
  }
  thresholds[3] = 97;
  write("thr.bin", thresholds);
  TempDir media;
  RegisterDriver failing(OneDrive(keys), media.path());
  EXPECT_EQ(Smart(failing, 0xDA) & kErr, 0);
  EXPECT_EQ(failing.In(4), 0xF4);
  EXPECT_EQ(failing.In(5), 0x2C);
}

}  // namespace
}  // namespace vorn::sim::testing
