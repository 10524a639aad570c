// SPDX-License-Identifier: GPL-2.0-or-later
// The selected device: its number, device bit and register ports.
#pragma once

#include <cstdint>

namespace vorn {

struct CurrentDevice {
  uint16_t number = 0;     // 1-10 once selected
  uint8_t device_bit = 0;  // 00h master, 10h slave
  bool selected = false;   // no port may be touched before a selection
  uint16_t data = 0, error = 0, count = 0, sector = 0, cyl_low = 0, cyl_high = 0, head = 0,
           status = 0, control = 0;
  bool drive_ready = false;
};

}  // namespace vorn
