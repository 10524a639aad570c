// Polling the drive until it reaches a state, the limit runs out, Esc, or an error.
#pragma once

#include <cstdint>

namespace vorn {

struct Vorn;

enum class WaitResult : uint8_t { Completed = 0, TimeOut = 1, UserBreak = 2, DeviceError = 3 };

// Limits count polls of 10 ms: 100 is about a second.
WaitResult WaitNotBusy(Vorn& v, int32_t limit);
WaitResult WaitReady(Vorn& v, int32_t limit);
WaitResult WaitSeekComplete(Vorn& v, int32_t limit);
WaitResult WaitDataRequest(Vorn& v, int32_t limit);
WaitResult WaitDataReady(Vorn& v);
WaitResult WaitCommandReady(Vorn& v);
WaitResult WaitDriveReady(Vorn& v);
WaitResult WaitProbeReady(Vorn& v);
void ResetChannel(Vorn& v, uint16_t duration);

}  // namespace vorn
