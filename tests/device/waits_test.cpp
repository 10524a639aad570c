// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "device/ata.h"
#include "device/channels.h"
#include "device/waits.h"
#include "support/device_harness.h"

namespace vorn::test {
namespace {

constexpr uint8_t kBusy = 0x80, kReady = 0x50, kReadyErr = 0x51, kDrq = 0x58;

// A Vorn on the primary master, whose status and error registers follow a script.
struct Scripted {
  explicit Scripted(std::vector<ScriptedBus::Step> status, uint8_t error = 0) {
    t.script.Show({.status = std::move(status), .error = error});
    SelectDevice(v, 0, false);
  }
  int Polls() const { return t.script.status_reads; }
  VirtualVorn t;
  RecordingBus& bus = t.bus;
  Vorn& v = t.v;
};

// Each wait against a status that never changes: its own awaited state and ERR rule decide.
TEST(Waits, EachAwaitsItsOwnState) {
  using Wait = WaitReply (*)(DeviceContext&);
  constexpr auto C = WaitResult::Completed, T = WaitResult::TimeOut, E = WaitResult::DeviceError;
  const struct {
    const char* name;
    Wait wait;
    std::vector<std::pair<uint8_t, WaitResult>> cases;
  } waits[] = {
      {"NotBusy",
       [](DeviceContext& v) { return WaitNotBusy(v, 3); },
       {{0x00, C}, {0x51, C}, {0xD0, T}}},
      {"Ready",
       [](DeviceContext& v) { return WaitReady(v, 3); },
       {{0x40, C}, {0x10, T}, {0xC0, T}}},
      {"SeekComplete",
       [](DeviceContext& v) { return WaitSeekComplete(v, 3); },
       {{0x10, C}, {0x40, T}, {0x90, T}, {0x51, E}}},  // ERR decides even when DSC came
      {"DataRequest",
       [](DeviceContext& v) { return WaitDataRequest(v, 3); },
       {{0x08, C}, {0x88, C}, {0x50, T}, {0x09, E}}},
      {"DataReady", WaitDataReady, {{0x58, C}, {0x08, T}, {0x50, T}, {0x51, T}}},
      {"CommandReady", WaitCommandReady, {{0x50, C}, {0xD0, T}, {0x10, T}, {0x51, C}}},
      {"DriveReady", WaitDriveReady, {{0xD0, C}, {0x40, C}, {0x10, T}}},
      {"ProbeReady", WaitProbeReady, {{0x50, C}, {0x40, C}, {0x58, T}, {0x60, T}, {0xD0, T}}},
  };
  for (const auto& w : waits) {
    for (const auto& [status, result] : w.cases) {
      Scripted s({{0, status}}, ata::kErrorAbrt);
      const WaitReply r = w.wait(s.v);
      EXPECT_EQ(r.result, result) << w.name << " " << std::hex << int(status);
      // The reply carries the registers of the last look; a busy drive's error is not read.
      EXPECT_EQ(r.flags.status, status) << w.name;
      EXPECT_EQ(r.flags.error, status & kBusy ? 0 : ata::kErrorAbrt) << w.name;
    }
  }
}

TEST(CallerLimitWaits, NotBusyCompletesAtThePollThatSeesBsyClear) {
  Scripted s({{0, kBusy}, {50'000, kReady}});
  EXPECT_EQ(WaitNotBusy(s.v, 1000), WaitResult::Completed);
  EXPECT_EQ(s.Polls(), 6);  // one refresh to start, then one per 10 ms poll up to 50 ms
  EXPECT_LT(s.t.clock.NowUs(), 60'000u);
}

TEST(CallerLimitWaits, DataRequestEndsAtTheFirstErrWithDeviceError) {
  Scripted s({{0, kBusy}, {30'000, kReadyErr}});
  EXPECT_EQ(WaitDataRequest(s.v, 1000), WaitResult::DeviceError);
  EXPECT_EQ(s.Polls(), 4);
}

TEST(CallerLimitWaits, SeekCompleteTimesOutOrReportsErrAtTheLimit) {
  Scripted never({{0, 0x40}});
  EXPECT_EQ(WaitSeekComplete(never.v, 10), WaitResult::TimeOut);
  EXPECT_EQ(never.Polls(), 11);
  Scripted failed({{0, 0x41}});
  EXPECT_EQ(WaitSeekComplete(failed.v, 10), WaitResult::DeviceError);
}

TEST(CallerLimitWaits, LimitIsTestedBeforeTheState) {
  Scripted idle({{0, kReady}});
  EXPECT_EQ(WaitNotBusy(idle.v, 0), WaitResult::TimeOut);
  EXPECT_EQ(idle.Polls(), 1);
  EXPECT_EQ(idle.t.clock.NowUs() / 1000, 0u);
  // Ready exactly when the count reaches the limit: still a time-out.
  Scripted late({{0, kBusy}, {30'000, kReady}});
  EXPECT_EQ(WaitReady(late.v, 3), WaitResult::TimeOut);
  EXPECT_EQ(WaitReady(late.v, 3), WaitResult::Completed);
}

TEST(CallerLimitWaits, EscBreaksAndOtherKeysAreSwallowed) {
  Scripted s({{0, kBusy}});
  s.t.keys.Push('x', 20'000);
  s.t.keys.Push(kKeyEsc, 45'000);
  EXPECT_EQ(WaitReady(s.v, 1000), WaitResult::UserBreak);
  EXPECT_TRUE(s.t.keys.Empty());
  EXPECT_EQ(s.Polls(), 6);  // the Esc is seen at the fifth poll, which still refreshes
}

TEST(CallerLimitWaits, NegativeLimitTimesOutAtOnce) {
  Scripted s({{0, kBusy}});
  EXPECT_EQ(WaitNotBusy(s.v, -5), WaitResult::TimeOut);
  EXPECT_EQ(s.Polls(), 1);
}

TEST(FixedLimitWaits, DataReadyIgnoresEscAndTimesOutAfter101Polls) {
  Scripted s({{0, kReady}});
  s.t.keys.Push(kKeyEsc);
  EXPECT_EQ(WaitDataReady(s.v), WaitResult::TimeOut);
  EXPECT_EQ(s.Polls(), 102);
  EXPECT_EQ(s.t.keys.Pending(), 1u);  // the key stays for later
}

TEST(FixedLimitWaits, DataReadyCompletesOnDrqAndDrdy) {
  Scripted s({{0, kBusy}, {25'000, kDrq}});
  EXPECT_EQ(WaitDataReady(s.v), WaitResult::Completed);
}

TEST(FixedLimitWaits, CommandAndDriveReadyHonourEsc) {
  Scripted command({{0, kBusy}});
  command.t.keys.Push(kKeyEsc, 100'000);
  EXPECT_EQ(WaitCommandReady(command.v), WaitResult::UserBreak);
  Scripted drive({{0, 0x00}});
  drive.t.keys.Push(kKeyEsc, 100'000);
  EXPECT_EQ(WaitDriveReady(drive.v), WaitResult::UserBreak);
  Scripted slow({{0, kBusy}, {4'000'000, kReady}});
  EXPECT_EQ(WaitCommandReady(slow.v), WaitResult::Completed);
  Scripted never({{0, kBusy}});
  EXPECT_EQ(WaitCommandReady(never.v), WaitResult::TimeOut);
  EXPECT_EQ(never.Polls(), 502);
}

TEST(FixedLimitWaits, ProbeReadyDistrustsEmptyAndOddDevices) {
  // Empty channels cost one more poll; DRQ or DF on a ready device end at once, untrusted.
  const std::pair<uint8_t, int> cases[] = {{0x00, 2}, {0xFF, 2}, {0x58, 1}, {0x70, 1}};
  for (const auto& [status, polls] : cases) {
    Scripted s({{0, status}});
    EXPECT_EQ(WaitProbeReady(s.v), WaitResult::TimeOut) << int(status);
    EXPECT_EQ(s.Polls(), polls) << int(status);
  }
  Scripted ready({{0, kReady}});
  EXPECT_EQ(WaitProbeReady(ready.v), WaitResult::Completed);
  Scripted busy({{0, kBusy}});
  EXPECT_EQ(WaitProbeReady(busy.v), WaitResult::TimeOut);
  EXPECT_EQ(busy.Polls(), 102);
}

TEST(ResetChannel, PulsesThenSettlesUntilTheDeviceAnswers) {
  struct Case {
    uint16_t duration;
    std::vector<ScriptedBus::Step> status;
    int polls;  // pulse polls + settle polls
  } cases[] = {
      {5, {{0, kBusy}}, 1 + 1},                        // a duration below 10 counts as 1
      {20, {{0, kBusy}}, 2 + 2},                       // stuck BSY costs the whole settle
      {20, {{0, 0xFF}}, 2 + 1},                        // a floating bus stops at once
      {20, {{0, 0x00}}, 2 + 1},                        // nothing drives the bus: BSY clear
      {100, {{0, kBusy}, {250'000, kReady}}, 10 + 3},  // settles at the third 100 ms poll
      {20, {{0, 0x81}}, 2 + 1},                        // ERR ends the settle
  };
  for (const Case& c : cases) {
    Scripted s(c.status);
    s.bus.Clear();
    ResetChannel(s.v, c.duration);
    EXPECT_EQ(s.Polls(), c.polls) << c.duration;
    const auto writes = s.bus.Writes();
    ASSERT_GE(writes.size(), 3u);
    EXPECT_EQ(writes.front(), (std::pair<uint16_t, uint16_t>{0x3F6, 0x04}));
    EXPECT_EQ(writes.back(), (std::pair<uint16_t, uint16_t>{0x1F6, 0xA0}));
  }
}

}  // namespace
}  // namespace vorn::test
