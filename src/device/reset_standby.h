// SPDX-License-Identifier: GPL-2.0-or-later
// The steps of a drive's initialisation, and standby. Each returns what the drive said and
// prints nothing; Esc breaks the waits of the three steps.
#pragma once

#include "device/waits.h"

namespace vorn {

struct DeviceContext;

// Soft reset: SRST held for 100 ms, then up to 1000 polls for DRDY with BSY clear.
WaitReply ResetDevice(DeviceContext& v);
// True when INITIALIZE DEVICE PARAMETERS can carry the identified geometry (1-16 heads,
// 1-63 sectors).
bool ParametersFit(const DeviceContext& v);
// INITIALIZE DEVICE PARAMETERS with the identified geometry; up to 500 polls for DRDY with BSY
// clear, or ERR.
WaitReply SetDeviceParameters(DeviceContext& v);
// RECALIBRATE; up to 1000 polls for DRDY with BSY clear.
WaitReply Recalibrate(DeviceContext& v);
// STANDBY IMMEDIATE, without waiting for it.
void StandbyImmediate(DeviceContext& v);

}  // namespace vorn
