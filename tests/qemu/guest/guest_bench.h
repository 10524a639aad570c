// SPDX-License-Identifier: GPL-2.0-or-later
// READ VERIFY commands per second through VORN's bus against the tightest loop of the same
// command the platform allows: SG_IO pass-through on the disk, or raw port accesses.
#pragma once

#include <string>

#include "device/machine.h"

namespace vorn::guest {

// sgio_path empty: the bus is the raw-port bus.
void RunBench(PortBus& bus, Clock& clock, int number, const std::string& sgio_path, double seconds);

}  // namespace vorn::guest
