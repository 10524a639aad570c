// SPDX-License-Identifier: GPL-2.0-or-later
// A clock that is not virtual, for the busy waits that only real time may cut short: each wait
// advances it by exactly what was asked, and is recorded.
#pragma once

#include <cstdint>
#include <vector>

#include "device/machine.h"

namespace vorn::test {

struct RecordingClock : Clock {
  uint64_t now = 0;
  std::vector<uint32_t> waits;
  uint64_t NowUs() override { return now; }
  TimeOfDay Time() override { return {}; }
  Date Today() override { return {}; }
  void WaitUs(uint32_t us) override {
    waits.push_back(us);
    now += us;
  }
};

}  // namespace vorn::test
