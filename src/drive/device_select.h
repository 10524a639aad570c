// SPDX-License-Identifier: GPL-2.0-or-later
// Choosing the device: the probe of one device, the PORT list, and the choice at start-up.
#pragma once

#include <string>

namespace vorn {

struct Vorn;

// Probes the current device (the caller has selected it) and prints its list line. Returns the
// 40-character model, trailing blanks included, or an empty text when it did not answer.
std::string ProbeDevice(Vorn& v, int number);
// Lists all ten devices, takes the user's choice, selects it and stores it as #DEVICE.
void PORT(Vorn& v);
// Selects the device stored under #DEVICE, or runs PORT when there is no valid one.
void ChooseStartupDevice(Vorn& v);

}  // namespace vorn
