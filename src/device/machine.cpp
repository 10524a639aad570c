// SPDX-License-Identifier: GPL-2.0-or-later
#include "device/machine.h"

#include <algorithm>

#include "device/ata.h"

namespace vorn {
namespace {

// Between two status reads: a sleep this short overshoots by 10-20 us on Linux, so BSY is
// seen clear within about 25 us, while the poller's own polls stay 500 us or 10 ms apart.
constexpr uint32_t kStatusReadStepUs = 10;

}  // namespace

void PortBus::WaitWhileBusy(uint16_t status_port, Clock& clock, uint32_t us) {
  const auto busy = [&] { return (In8(status_port) & ata::kStatusBsy) != 0; };
  if (clock.WaitsAreFree() || !busy()) return clock.WaitUs(us);
  const uint64_t end = clock.NowUs() + us;
  for (uint64_t now = clock.NowUs(); now < end; now = clock.NowUs()) {
    clock.WaitUs(static_cast<uint32_t>(std::min<uint64_t>(kStatusReadStepUs, end - now)));
    if (!busy()) return;
  }
}

}  // namespace vorn
