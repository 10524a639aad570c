// SPDX-License-Identifier: GPL-2.0-or-later
#include "features/seek.h"

#include "device/ata.h"
#include "device/channels.h"
#include "vorn.h"

namespace vorn {

uint32_t SeekTarget(const Vorn& v) {
  const int32_t capacity = v.drive.lba_capacity;
  // LBAs count from 0, so a capacity of 1000 gives 999; testing for zero or less first keeps the
  // subtraction from wrapping to a huge unsigned LBA.
  return capacity > 0 ? static_cast<uint32_t>(capacity - 1) : 0;
}

void IssueSeek(Vorn& v, uint32_t lba) {
  const uint8_t drive = v.dev.device_bit ? 1 : 0;
  WriteTaskFile(v, v.dev.data, 0, 0, lba, drive, ata::kSeek);
}

}  // namespace vorn
