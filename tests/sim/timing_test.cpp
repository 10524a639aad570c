// SPDX-License-Identifier: GPL-2.0-or-later
// The timing model in virtual time: spindle and index pulse, zoned media rate, seeks,
// standby, jitter, and the bus wait that saves real time only.
#include <gtest/gtest.h>

#include <set>

#include "support/recording_clock.h"
#include "support/register_driver.h"

namespace vorn::sim::testing {
namespace {

class Timing : public ::testing::Test {
 protected:
  TempDir dir;
};

TEST_F(Timing, IdleStatusReadsExactly50hAnd52hWithOnePulseARevolution) {
  RegisterDriver r(OneDrive(), dir.path());
  r.Out(6, 0xA0);
  std::set<uint8_t> seen;
  int pulses = 0;
  uint8_t previous = r.Status();
  const uint64_t end = r.clock.NowUs() + 5'000'000;
  while (r.clock.NowUs() < end) {
    r.clock.AdvanceUs(20);  // well inside the pulse of 260 us
    const uint8_t s = r.Status();
    seen.insert(s);
    if (previous == 0x50 && s == 0x52) ++pulses;
    previous = s;
  }
  EXPECT_EQ(seen, (std::set<uint8_t>{0x50, 0x52}));
  EXPECT_NEAR(pulses, 600, 1);  // 7200 rpm for five seconds
}

TEST_F(Timing, StandbyStopsTheIndexPulseUntilTheNextMediaCommand) {
  RegisterDriver r(OneDrive("spinup_ms = 5000"), dir.path());
  r.Out(6, 0xA0);
  r.Out(7, 0xE0);
  r.WaitNotBusy();
  for (int i = 0; i < 2000; ++i, r.clock.AdvanceUs(10)) ASSERT_EQ(r.Status(), 0x50);
  r.LbaCommand(0x40, 0, 1);
  EXPECT_EQ(r.WaitNotBusy(1000) & kErr, 0);
  EXPECT_GE(r.waited_us, 5'000'000u);
  bool pulse = false;
  for (int i = 0; i < 2000 && !pulse; ++i, r.clock.AdvanceUs(10)) pulse = r.Status() == 0x52;
  EXPECT_TRUE(pulse);
}

// Time from the command until DSC rises after a SEEK.
uint64_t SeekUs(RegisterDriver& r, uint32_t lba) {
  const uint64_t start = r.clock.NowUs();
  r.LbaCommand(0x70, lba, 0);
  while (!(r.Status() & kDsc)) r.clock.AdvanceUs(1);
  return r.clock.NowUs() - start;
}

TEST_F(Timing, SeekTimeGrowsWithDistanceAndQuietAcousticLevelsSlowIt) {
  RegisterDriver r(OneDrive("seek_track_us = 1000\nseek_full_us = 18000"), dir.path());
  const uint64_t near = SeekUs(r, 2000);
  SeekUs(r, 0);
  const uint64_t mid = SeekUs(r, 504000);
  SeekUs(r, 0);
  const uint64_t full = SeekUs(r, 1007999);
  EXPECT_LT(near, mid);
  EXPECT_LT(mid, full);
  EXPECT_NEAR(double(full), 18000.0, 100.0);
  r.Command(0xEF, {0x42, 0x80, 0, 0, 0, 0});
  r.WaitNotBusy();
  SeekUs(r, 0);
  EXPECT_NEAR(double(SeekUs(r, 1007999)), 36000.0, 200.0);
  r.PowerCycle();  // the acoustic level is kept
  SeekUs(r, 0);
  EXPECT_NEAR(double(SeekUs(r, 1007999)), 36000.0, 200.0);
}

// BSY time of each of `blocks` back-to-back verifies of 255 sectors from `lba`.
std::vector<uint64_t> BlockTimes(RegisterDriver& r, uint32_t lba, int blocks) {
  std::vector<uint64_t> t;
  for (int i = 0; i < blocks; ++i) {
    r.LbaCommand(0x41, lba + 255u * static_cast<uint32_t>(i), 255);
    const uint64_t start = r.clock.NowUs();
    const uint64_t end = r.drive(1).BusyUntil(start);
    r.clock.AdvanceToUs(end - 1);
    EXPECT_EQ(r.Status(), kBsy);  // busy for exactly the modelled time
    r.clock.AdvanceToUs(end);
    EXPECT_FALSE(r.Status() & kBsy);
    t.push_back(end - start);
  }
  return t;
}

TEST_F(Timing, SequentialVerifyRunsAtTheZonesMediaRate) {
  RegisterDriver r(OneDrive(), dir.path());  // 80 MB/s outer, 40 inner
  const auto outer = BlockTimes(r, 0, 6);
  const auto inner = BlockTimes(r, 1008000 - 255 * 7, 6);
  // After the first block (seek and rotation) the drive streams: 255 x 512 bytes / rate.
  EXPECT_NEAR(double(outer[3]), 255 * 512 / 80.0, 3.0);
  EXPECT_NEAR(double(inner[3]), 255 * 512 / 40.08, 5.0);  // 99.8% of the way in
  EXPECT_GT(outer[0], outer[3]);
}

TEST_F(Timing, PioReadIsPacedByTheMediaWhenTheHostIsFaster) {
  RegisterDriver r(OneDrive(), dir.path());
  r.LbaCommand(0x20, 0, 101);
  r.WaitNotBusy(1);
  uint64_t first = 0;
  for (int sector = 0; sector < 101; ++sector) {
    while (r.bus->In8(0x1F7) & kBsy) r.clock.AdvanceUs(1);
    if (sector == 1) first = r.clock.NowUs();
    ASSERT_TRUE(r.bus->In8(0x1F7) & kDrq);
    for (int w = 0; w < 256; ++w) r.bus->In16(0x1F0);  // a host that takes no time
  }
  EXPECT_NEAR(double(r.clock.NowUs() - first), 99 * 512 / 80.0, 2.0);  // sectors 1 to 100
}

TEST_F(Timing, JitterFollowsTheSeed) {
  auto times = [&](const std::string& keys) {
    TempDir d;
    RegisterDriver r(OneDrive(keys), d.path());
    std::vector<uint64_t> t;
    for (uint32_t lba : {1000u, 900000u, 5000u, 700000u}) {
      r.LbaCommand(0x40, lba, 8);
      const uint64_t now = r.clock.NowUs();
      t.push_back(r.drive(1).BusyUntil(now) - now);
      r.WaitNotBusy();
    }
    return t;
  };
  EXPECT_EQ(times("jitter_us = 2000\nseed = 7"), times("jitter_us = 2000\nseed = 7"));
  EXPECT_NE(times("jitter_us = 2000\nseed = 7"), times("jitter_us = 2000\nseed = 8"));
  EXPECT_EQ(times(""), times("seed = 9"));  // no jitter without jitter_us
}

TEST_F(Timing, BusWaitCutsRealWaitsShortWithoutChangingThePollCount) {
  BenchDescription bench;
  std::string error;
  ASSERT_TRUE(ParseBench(OneDrive(), "b", dir.path(), bench, error)) << error;
  vorn::test::RecordingClock real;
  auto bus = BuildSimBus(bench, real, error);
  auto polls_until_ready = [&](bool with_bus_wait) {
    bus->Out8(0x1F6, 0xA0);
    bus->Out8(0x1F7, 0xEC);  // 1.5 ms of BSY
    int polls = 0;
    while (bus->In8(0x1F7) & kBsy) {
      ++polls;
      with_bus_wait ? bus->WaitWhileBusy(0x1F7, real, 10'000) : real.WaitUs(10'000);
    }
    bus->In16(0x1F0);
    for (int i = 1; i < 256; ++i) bus->In16(0x1F0);
    return polls;
  };
  const int plain = polls_until_ready(false);
  real.waits.clear();
  EXPECT_EQ(polls_until_ready(true), plain);
  ASSERT_EQ(real.waits.size(), 1u);
  EXPECT_EQ(real.waits[0], 1500u);  // slept only until BSY cleared
  real.waits.clear();
  bus->WaitWhileBusy(0x1F7, real, 10'000);
  EXPECT_EQ(real.waits, std::vector<uint32_t>{10'000});  // not busy: the whole wait

  // With virtual time the whole wait is taken, so everything observed stays the same.
  VirtualClock virt;
  auto vbus = BuildSimBus(bench, virt, error);
  vbus->Out8(0x1F6, 0xA0);
  vbus->Out8(0x1F7, 0xEC);
  vbus->WaitWhileBusy(0x1F7, virt, 10'000);
  EXPECT_EQ(virt.NowUs(), 10'000u);
}

}  // namespace
}  // namespace vorn::sim::testing
