// SPDX-License-Identifier: GPL-2.0-or-later
// RPM: the spindle speed from the index pulses the status register shows over five seconds.
#pragma once

namespace vorn {

struct Vorn;

void RPM(Vorn& v);

}  // namespace vorn
