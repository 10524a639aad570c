// SPDX-License-Identifier: GPL-2.0-or-later
// One ATA device reached through a PortBus, driven at register level with bounded waits.
// The guest checks use this instead of VORN's device code, so that a mistake made in both
// cannot cancel out.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "device/machine.h"

namespace vorn::guest {

class SteadyClock : public Clock {
 public:
  uint64_t NowUs() override;
  TimeOfDay Time() override { return {}; }
  Date Today() override { return {}; }
  void WaitUs(uint32_t us) override;
};

struct Drive {
  Drive(PortBus& bus, Clock& clock, int number);
  PortBus& bus;
  Clock& clock;
  uint16_t base, control;
  uint8_t dev;  // 00h or 10h

  uint8_t Status() { return bus.In8(uint16_t(base + 7)); }
  uint8_t Reg(int offset) { return bus.In8(uint16_t(base + offset)); }
  void TaskFile(uint8_t features, uint8_t count, uint32_t lba, uint8_t device, uint8_t command);
  // Polls until BSY is clear; false after `ms` milliseconds. poll_us = 0 spins.
  bool WaitNotBusy(uint32_t ms, uint32_t poll_us = 1000);
  bool SoftReset();
  uint32_t LbaBack();  // sector, cylinder low/high and device/head bits 3:0
};

struct Identity {
  std::string model, serial, firmware;
  uint32_t sectors = 0;
};
// IDENTIFY DEVICE: false when the device gives no data.
bool Identify(Drive& d, Identity& out, std::array<uint16_t, 256>* words = nullptr);

}  // namespace vorn::guest
