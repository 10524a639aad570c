// SPDX-License-Identifier: GPL-2.0-or-later
// What the last successful IDENTIFY DEVICE said about the drive.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

namespace vorn {

struct DriveInfo {
  std::array<uint16_t, 256> identify{};
  std::string model;
  int32_t cylinders = 0;
  uint16_t heads = 0;
  uint16_t sectors = 0;
  int32_t lba_capacity = 0;    // words 60-61: what the 28-bit commands reach
  int64_t lba48_capacity = 0;  // words 100-103 on a drive with 48-bit addressing, else 0
  int64_t size_mb = 0;
};

// The sectors the drive addresses by LBA: words 100-103 where the drive has 48-bit
// addressing and they hold more than words 60-61, else words 60-61.
inline int64_t LbaCapacity(const DriveInfo& d) {
  return std::max<int64_t>(d.lba_capacity, d.lba48_capacity);
}

// IDENTIFY word 83 bit 10: the drive takes the 48-bit (EXT) commands.
inline bool Supports48Bit(const DriveInfo& d) {
  return (d.identify[83] & 0x0400) != 0;
}

}  // namespace vorn
