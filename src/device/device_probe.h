// SPDX-License-Identifier: GPL-2.0-or-later
// Finding the devices: selecting one by its number, and the probe that asks it for its model.
// Prints nothing.
#pragma once

#include <string>

namespace vorn {

struct DeviceContext;

inline constexpr int kDevices = 10;  // two on each of the five channels

// Makes device `number` (1-10) the current one and selects it.
void SelectDeviceNumber(DeviceContext& v, int number);
// Probes the current device (the caller has selected it): the 40-character model from its
// IDENTIFY data, trailing blanks included, or an empty text when it did not answer.
std::string ProbeModel(DeviceContext& v);

}  // namespace vorn
