// SPDX-License-Identifier: GPL-2.0-or-later
// The indicator refresh: the selected drive's status and error registers sampled into
// StatusFlags and shown on the lights, and the clock kept current.
#pragma once

#include "device/status_flags.h"

namespace vorn {

struct DeviceContext;

// Selects the current device, samples status (and error when not busy) into StatusFlags,
// recolours the lights in place and ticks the clock. Returns what it sampled.
StatusFlags RefreshIndicators(DeviceContext& v);
// The same without writing the device/head register first.
StatusFlags RefreshIndicatorsNoSelect(DeviceContext& v);

}  // namespace vorn
