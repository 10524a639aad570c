// SPDX-License-Identifier: GPL-2.0-or-later
// The last status and error register bits sampled by the indicator refresh.
#pragma once

#include <cstdint>

namespace vorn {

struct StatusFlags {
  // status register bits 0-7
  bool err = false, indx = false, corr = false, dreq = false;
  bool drsc = false, wrft = false, drdy = false, busy = false;
  // error register bits 0, 1, 2, 4, 6, 7
  bool amnf = false, t0nf = false, abrt = false, idnf = false, uncr = false, bbk = false;
  // The register values these came from.
  uint8_t status = 0, error = 0;
};

void SetStatusBits(StatusFlags& f, uint8_t status);

// An empty channel answers with the floating bus: a status of FFh, every bit set at once, which
// no drive reports. Whatever such a "device" seems to offer is no data.
inline constexpr uint8_t kNoDeviceStatus = 0xFF;
inline bool NoDevice(const StatusFlags& f) {
  return f.status == kNoDeviceStatus;
}
void SetErrorBits(StatusFlags& f, uint8_t error);

}  // namespace vorn
