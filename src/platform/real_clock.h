// SPDX-License-Identifier: GPL-2.0-or-later
// The machine's clock: CLOCK_MONOTONIC for waits and timing, local time for the time of day.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "device/machine.h"

namespace vorn {

// CLOCK_MONOTONIC in microseconds. Each thread remembers its latest reading and counts them, so
// that code which knows a reading was taken since a point (by its caller, after a command was
// written) can use it where a new one would cost a system call, as in a virtual machine whose
// clock is an emulated timer.
uint64_t ReadMonotonicUs();
uint64_t MonotonicReadings();  // on this thread, so far
// The latest reading when one was taken since the count `readings`, else a new one.
uint64_t RecentMonotonicUs(uint64_t readings);

class RealClock : public Clock {
 public:
  RealClock();  // sets the thread's timer slack to 1 ns, so that short waits are exact
  uint64_t NowUs() override;
  uint64_t Readings() override { return MonotonicReadings(); }
  uint64_t RecentUs(uint64_t readings) override { return RecentMonotonicUs(readings); }
  TimeOfDay Time() override;
  Date Today() override;
  void WaitUs(uint32_t us) override;
  void ChargePortAccesses(size_t) override {}  // real time charges nothing
  // Called before every wait: the terminal renders there, so that long operations that
  // only wait keep the screen current.
  void SetWaitHook(std::function<void()> hook) { wait_hook_ = std::move(hook); }

 private:
  std::function<void()> wait_hook_;
  // The local time of the last second asked for: the lights ask hundreds of times a second,
  // and only the hundredths change within a second.
  int64_t cached_second_ = -1;
  TimeOfDay cached_time_{};
};

}  // namespace vorn
