// SPDX-License-Identifier: GPL-2.0-or-later
// The five channels, device selection and the shared task-file writer.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "device/ata.h"

namespace vorn {

struct DeviceContext;

struct ChannelPorts {
  uint16_t base;     // data register; the command block is base+0 .. base+7
  uint16_t control;  // device control (writes only)
};

inline constexpr std::array<ChannelPorts, 5> kChannels{
    {{0x1F0, 0x3F6}, {0x170, 0x376}, {0x9400, 0x9802}, {0xA000, 0xA402}, {0x9C00, 0xA002}}};

void SelectDevice(DeviceContext& v, int channel, bool slave);
void WriteTaskFile(DeviceContext& v, uint16_t base, uint8_t features, uint8_t count, uint32_t lba,
                   uint8_t drive, uint8_t command);
// sector + cyl low << 8 + cyl high << 16 + (device/head & 0Fh) << 24, read back from the drive.
int32_t ReadBackLba(DeviceContext& v);
// The address a 48-bit command left: sector number and cylinder low and high, then the same
// three with device control's HOB bit set (bits 24-47), which is cleared again afterwards.
int64_t ReadBackLba48(DeviceContext& v);

// The select-only and CHS device/head forms of ata.h for the current device.
inline uint8_t LegacySelect(uint8_t device_bit) {
  return ata::SelectHead(device_bit);
}
uint8_t ChsSelect(const DeviceContext& v, uint8_t head);
// The CHS form with its device control value: 08h for heads above 7, written first.
void WriteChsSelect(DeviceContext& v, uint8_t head);

}  // namespace vorn
