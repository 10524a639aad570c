// SPDX-License-Identifier: GPL-2.0-or-later
// The raw-port bus over a fake port source: what it adds to the processor's port instructions.
#include "platform/raw_port_bus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "platform/virtual_machine.h"
#include "support/recording_clock.h"

namespace vorn {
namespace {

using test::RecordingClock;

// A device at 1F0h that stays busy for busy_us after each command write.
struct BusyDevice : PortBus {
  explicit BusyDevice(Clock& c) : clock(c) {}
  Clock& clock;
  uint64_t busy_us = 0, busy_until = 0;
  std::vector<std::pair<uint16_t, uint8_t>> writes;
  uint8_t In8(uint16_t port) override {
    if (port != 0x1F7) return 0;
    return clock.NowUs() < busy_until ? 0xD0 : 0x50;
  }
  uint16_t In16(uint16_t) override { return 0; }
  void Out8(uint16_t port, uint8_t value) override {
    writes.emplace_back(port, value);
    if (port == 0x1F7) busy_until = clock.NowUs() + busy_us;
  }
  // A sector's words written: busy while the drive takes them, as after a command.
  void OutWords(uint16_t, std::span<const uint16_t>) override {
    busy_until = clock.NowUs() + busy_us;
  }
  void Out16(uint16_t, uint16_t) override {}
};

struct Timed {
  int polls = 0;
  uint64_t us = 0;
};

// Polls every 500 us until BSY clears, as the scan times a block.
Timed PollUntilReady(PortBus& bus, RecordingClock& clock, bool bus_wait) {
  const uint64_t start = clock.now;
  bus.Out8(0x1F7, 0x40);
  Timed t;
  do {
    ++t.polls;
    if (!(bus.In8(0x1F7) & 0x80)) break;
    bus_wait ? bus.WaitWhileBusy(0x1F7, clock, 500) : clock.WaitUs(500);
  } while (t.polls < 100);
  t.us = clock.now - start;
  return t;
}

// Reading the status between the poll points ends each wait once BSY is clear: the poll count
// stays what 500 us polling gives, and no more than one short step is lost.
TEST(RawPortBus, BusyWaitEndsWhenBsyClearsWithThePollCountOfPlainPolling) {
  for (uint64_t busy : {0, 1, 120, 499, 500, 501, 1536, 2600}) {
    SCOPED_TRACE(busy);
    RecordingClock clock;
    auto device = std::make_unique<BusyDevice>(clock);
    device->busy_us = busy;
    BusyDevice& d = *device;
    auto bus = MakeRawPortBus(std::move(device));
    const Timed plain = PollUntilReady(d, clock, false);
    const Timed fast = PollUntilReady(*bus, clock, true);
    EXPECT_EQ(fast.polls, plain.polls);
    EXPECT_GE(fast.us, busy);
    EXPECT_LE(fast.us, busy + 10);
  }
}

TEST(RawPortBus, IdleDeviceOrOneBusyThroughoutGetsTheWholeWait) {
  RecordingClock clock;
  auto device = std::make_unique<BusyDevice>(clock);
  BusyDevice& d = *device;
  auto bus = MakeRawPortBus(std::move(device));
  bus->WaitWhileBusy(0x1F7, clock, 500);
  EXPECT_EQ(clock.waits, std::vector<uint32_t>{500});  // not busy at the call: a plain wait
  d.busy_us = 10'000;
  bus->Out8(0x1F7, 0x40);
  bus->WaitWhileBusy(0x1F7, clock, 500);
  EXPECT_EQ(clock.now, 1000u);  // busy throughout: to the end of the wait, not past it
  EXPECT_TRUE(bus->In8(0x1F7) & 0x80);

  // Virtual time costs nothing to wait: the wait is taken whole, as a plain one.
  VirtualClock virtual_clock;
  bus->WaitWhileBusy(0x1F7, virtual_clock, 500);
  EXPECT_EQ(virtual_clock.NowUs(), 500u);
}

// A real clock's time moves on its own: each look at it costs a microsecond here.
struct TickingClock : RecordingClock {
  uint64_t NowUs() override { return ++now; }
};

// A busy period's first millisecond is spun on, so a short busy ends the wait with no sleep;
// past it the wait rests between status reads, and a new command, or the next sector of a
// multi-sector one, spins again.
TEST(RawPortBus, BusyWaitSpinsThroughAPeriodsFirstStretchThenRests) {
  TickingClock clock;
  auto device = std::make_unique<BusyDevice>(clock);
  BusyDevice& d = *device;
  auto bus = MakeRawPortBus(std::move(device));
  d.busy_us = 150;
  bus->Out8(0x1F7, 0x40);
  const uint64_t start = clock.now;
  bus->WaitWhileBusy(0x1F7, clock, 500);
  EXPECT_TRUE(clock.waits.empty());
  EXPECT_LE(clock.now - start, 150u + 5);

  d.busy_us = 5000;
  bus->Out8(0x1F7, 0x40);
  bus->WaitWhileBusy(0x1F7, clock, 500);
  bus->WaitWhileBusy(0x1F7, clock, 500);
  // Two polls: the first millisecond, spun but for the last microseconds.
  EXPECT_LE(std::accumulate(clock.waits.begin(), clock.waits.end(), 0u), 10u);
  bus->WaitWhileBusy(0x1F7, clock, 500);
  EXPECT_GE(std::count(clock.waits.begin(), clock.waits.end(), 10u), 40);  // then rests

  clock.waits.clear();
  d.busy_us = 150;
  bus->Out8(0x1F7, 0x40);
  bus->WaitWhileBusy(0x1F7, clock, 500);
  EXPECT_TRUE(clock.waits.empty());

  // A write of 3 sectors, the first long: each later sector's busy period is spun on too.
  const std::vector<uint16_t> sector(256, 0);
  d.busy_us = 5000;
  bus->Out8(0x1F7, 0x30);
  bus->OutWords(0x1F0, sector);
  for (int i = 0; i < 4; ++i) bus->WaitWhileBusy(0x1F7, clock, 500);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    clock.waits.clear();
    d.busy_us = 150;
    const uint64_t before = clock.now;
    bus->OutWords(0x1F0, sector);
    bus->WaitWhileBusy(0x1F7, clock, 500);
    EXPECT_TRUE(clock.waits.empty());
    EXPECT_LE(clock.now - before, 150u + 5);
  }
}

TEST(RawPortBus, DeviceControlWritesCarryNien) {
  RecordingClock clock;
  auto device = std::make_unique<BusyDevice>(clock);
  BusyDevice& d = *device;
  auto bus = MakeRawPortBus(std::move(device));
  bus->Out8(0x3F6, 0x04);
  bus->Out8(0xA402, 0x00);
  bus->Out8(0x1F6, 0xA0);
  EXPECT_EQ(d.writes, (std::vector<std::pair<uint16_t, uint8_t>>{
                          {0x3F6, 0x06}, {0xA402, 0x02}, {0x1F6, 0xA0}}));
}

}  // namespace
}  // namespace vorn
