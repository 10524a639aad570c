// SPDX-License-Identifier: GPL-2.0-or-later
// INIT (soft reset, INITIALIZE DEVICE PARAMETERS, RECALIBRATE), I and STOP.
#pragma once

namespace vorn {

struct Vorn;

void INIT(Vorn& v);
void I(Vorn& v);     // ID, then INIT when it succeeded; marks the drive ready
void STOP(Vorn& v);  // STANDBY IMMEDIATE without waiting

}  // namespace vorn
