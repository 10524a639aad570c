// SPDX-License-Identifier: GPL-2.0-or-later
// The built-in 40 GB drive verified end to end in virtual time, as a surface scan does it:
// 255 sectors a command, status polled every 500 us.
#include <gtest/gtest.h>

#include "support/register_driver.h"

namespace vorn::sim::testing {
namespace {

TEST(DefaultBenchScan, WholeDriveVerifyFindsEveryFailingSectorInModelledTime) {
  BenchDescription bench;
  std::string error;
  ASSERT_TRUE(LoadDefaultBench(bench, error)) << error;
  TempDir dir;
  for (auto& d : bench.drives) d.media = dir / d.media.filename();
  VirtualClock clock;
  auto bus = BuildSimBus(bench, clock, error);
  ASSERT_TRUE(bus) << error;
  auto out = [&](uint16_t port, uint8_t v) {
    clock.ChargePortAccess();
    bus->Out8(port, v);
  };
  constexpr uint32_t kSectors = 78165360;
  std::vector<uint32_t> failed;
  uint64_t longest_us = 0;
  uint32_t lba = 0;
  const uint64_t start = clock.NowUs();
  while (lba < kSectors) {
    const auto count = static_cast<uint8_t>(std::min<uint32_t>(255, kSectors - lba));
    out(0x1F2, count);
    out(0x1F3, static_cast<uint8_t>(lba));
    out(0x1F4, static_cast<uint8_t>(lba >> 8));
    out(0x1F5, static_cast<uint8_t>(lba >> 16));
    out(0x1F6, static_cast<uint8_t>(0x40 | (lba >> 24)));
    out(0x1F7, 0x41);
    const uint64_t issued = clock.NowUs();
    uint8_t s;
    while ((s = bus->In8(0x1F7)) & kBsy) clock.WaitUs(500);
    longest_us = std::max(longest_us, clock.NowUs() - issued);
    if (s & kErr) {
      const uint32_t at = bus->In8(0x1F3) | uint32_t{bus->In8(0x1F4)} << 8 |
                          uint32_t{bus->In8(0x1F5)} << 16 | uint32_t(bus->In8(0x1F6) & 0x0F) << 24;
      failed.push_back(at);
      lba = at + 1;
    } else {
      lba += count;
    }
  }
  const std::vector<uint32_t> expected = {
      20000,    1234567,  5555555,  5555556,  5555557,  5555558,  9000000,  12000000,
      12000001, 21000000, 30000000, 40000000, 40000001, 40000002, 40000003, 40000004,
      40000005, 40000006, 40000007, 65000000, 65000001, 65000002, 78165000};
  EXPECT_EQ(failed, expected);
  EXPECT_GE(longest_us, 8'000'000u);  // the busy patch
  // 40 GB at 85 falling to 45 MB/s is about ten minutes, plus the slow patches.
  const double minutes = double(clock.NowUs() - start) / 60e6;
  EXPECT_GT(minutes, 9.0);
  EXPECT_LT(minutes, 14.0);
}

}  // namespace
}  // namespace vorn::sim::testing
