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

// READ LOG EXT on a drive with 48-bit commands: the directory, then page 0 of a log.
Sector ReadLogExt(RegisterDriver& r, uint8_t address, uint8_t& status) {
  // The directory has no checksum; the logs do.
  r.ExtCommand(0x2F, address, 1);
  status = r.WaitNotBusy(1000);
  Sector s{};
  if ((status & (kDrq | kErr)) != kDrq) return s;
  for (size_t i = 0; i < 256; ++i) {
    const uint16_t w = r.Word();
    s[2 * i] = static_cast<uint8_t>(w);
    s[2 * i + 1] = static_cast<uint8_t>(w >> 8);
  }
  uint8_t sum = 0;
  for (uint8_t b : s) sum = static_cast<uint8_t>(sum + b);
  if (address != 0) {
    EXPECT_EQ(sum, 0) << "log " << int(address);
  }
  return s;
}

uint64_t Le48(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 5; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// Errors and self-tests beyond 28 bits keep their whole address in the extended logs, while
// the summary logs keep what 28 bits say.
TEST(ExtendedSmartLogs, KeepTheWhole48BitAddress) {
  TempDir dir;
  RegisterDriver r(
      "[[drive]]\ndevice = 1\nheads = 16\nsectors = 63\ncapacity = 300000000\n"
      "media = \"wide.img\"\nfeatures = [\"smart\", \"lba48\"]\n"
      "[[drive.defect]]\nlba = 280000001\nerror = [\"unc\"]\n",
      dir.path());
  uint8_t status = 0;
  const Sector directory = ReadLogExt(r, 0x00, status);
  ASSERT_EQ(status & (kDrq | kErr), kDrq);
  for (const auto& [address, pages] : {std::pair{1, 1}, {3, 1}, {6, 1}, {7, 1}, {2, 0}})
    EXPECT_EQ(directory[2 * address] | directory[2 * address + 1] << 8, pages) << address;

  r.ExtCommand(0x42, 280000000, 16);
  EXPECT_EQ(r.WaitNotBusy() & kErr, kErr);
  Smart(r, 0xD4, 0, 2);                  // extended, off-line: the whole surface
  r.clock.AdvanceUs(36'000'000'000ull);  // ten hours

  const Sector errors = ReadLogExt(r, 0x03, status);
  ASSERT_EQ(status & (kDrq | kErr), kDrq);
  EXPECT_EQ(errors[2] | errors[3] << 8, 1);      // the newest is entry 1
  EXPECT_EQ(errors[500] | errors[501] << 8, 1);  // the device error count
  const uint8_t* command = &errors[4 + 4 * 18];
  EXPECT_EQ(command[12], 0x42);
  EXPECT_EQ(command[3], 16);
  const uint8_t* e = &errors[4 + 90];
  EXPECT_EQ(e[1], 0x40);
  // LBA 7:0, 31:24, 15:8, 39:32, 23:16, 47:40.
  const uint8_t lba[6] = {e[4], e[6], e[8], e[5], e[7], e[9]};
  EXPECT_EQ(Le48(lba), 280000001u);

  const Sector tests = ReadLogExt(r, 0x07, status);
  ASSERT_EQ(status & (kDrq | kErr), kDrq);
  EXPECT_EQ(tests[2] | tests[3] << 8, 1);
  EXPECT_EQ(tests[4], 2);
  EXPECT_EQ(tests[5] & 0xF0, 0x70);
  EXPECT_EQ(Le48(&tests[4 + 5]), 280000001u);
  EXPECT_EQ(Le32(&ReadLog(r, 0x06)[2 + 5]), 0x0FFFFFFFu);  // the summary log's most

  // One page a command, and only the logs the drive keeps.
  for (const auto& [address, count] : {std::pair{0x03, 2}, {0x07, 0}, {0x01, 1}, {0x80, 1}}) {
    r.ExtCommand(0x2F, uint64_t(address), uint16_t(count));
    EXPECT_EQ(r.WaitNotBusy(1000) & kErr, kErr) << address;
  }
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
