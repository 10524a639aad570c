// SPDX-License-Identifier: GPL-2.0-or-later
#include "device/device_probe.h"

#include <array>
#include <cstdint>
#include <span>

#include "device/ata.h"
#include "device/channels.h"
#include "device/data_phase.h"
#include "device/device_context.h"
#include "device/identify_decode.h"
#include "device/indicators.h"
#include "device/task_file.h"
#include "device/waits.h"

namespace vorn {

// Turns a device number into a channel and position, and reads the model of whatever device is
// current, so selection must come before the probe. Number 4 gives channel index (4 - 1) / 2 = 1
// and, being even, its second device.
void SelectDeviceNumber(DeviceContext& v, int number) {
  v.dev.number = static_cast<uint16_t>(number);
  SelectDevice(v, (number - 1) / 2, number % 2 == 0);
}

std::string ProbeModel(DeviceContext& v) {
  std::string model;
  RefreshIndicators(v);
  if (WaitProbeReady(v) == WaitResult::Completed) {
    WriteRegisters(v, {.head = v.dev.device_bit, .command = ata::kIdentifyDevice},
                   order::kHeadCommand);
    if (WaitDataReady(v) == WaitResult::Completed) {
      // The whole block is read though only words 27-46 are used, since the drive holds DRQ until
      // its data is taken.
      std::array<uint16_t, kIdentifyWords> words{};
      ReadDataWords(v, words);
      model = IdentifyText(std::span(words).subspan(27, 20));
    }
  }
  return model;
}

}  // namespace vorn
