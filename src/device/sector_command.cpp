// SPDX-License-Identifier: GPL-2.0-or-later
#include "device/sector_command.h"

#include <algorithm>

#include "device/ata.h"
#include "device/device_context.h"
#include "device/sector_address.h"
#include "device/task_file.h"

namespace vorn {

// Settles how a sector range is addressed on a drive and issues its commands. The identify data
// decide between LBA and CHS, and the same mode must then go to the last-sector functions and to
// IssueSectorCommand, or the limit and the addresses would follow different rules.
bool UsesLbaMode(const DriveInfo& d) {
  const bool lba_supported = d.identify[49] & 0x0200;
  return lba_supported && LbaCapacity(d) - 1 != 0;
}

int64_t LastSectorNumber(const DriveInfo& d, bool lba_mode) {
  // Starting from int64_t makes the whole product 64-bit. A geometry of 16383 x 16 x 63 gives
  // 16514064 sectors, so the last is 16514063.
  const int64_t total = lba_mode ? LbaCapacity(d) : int64_t{d.cylinders} * d.heads * d.sectors;
  return total - 1;
}

int64_t LastSector(const DriveInfo& d, bool lba_mode) {
  const int64_t last = LastSectorNumber(d, lba_mode);
  // Words 60-61 alone reach no further than 28 bits say, whatever they hold.
  if (lba_mode && d.lba48_capacity > d.lba_capacity) return last;
  // CHS totals are clamped here too; -1 passes unchanged.
  return std::min(last, static_cast<int64_t>(ata::kLba28Sectors));
}

bool ChsAddressable(const DriveInfo& d) {
  return d.heads >= 1 && d.heads <= 16 && d.sectors >= 1 && d.sectors <= 255 && d.cylinders >= 1 &&
         d.cylinders <= 65536;
}

bool UsesExtForm(const DriveInfo& d, int64_t sector, uint32_t count) {
  return SectorFormOf(d, true, sector, count) == AddressForm::Lba48;
}

void IssueSectorCommand(DeviceContext& v, uint8_t count, int64_t sector, uint8_t command,
                        bool lba_mode) {
  const SectorTask t = BuildSectorTask(
      v.drive, {.lba_mode = lba_mode, .device_bit = v.dev.device_bit}, sector, count, command);
  WriteRegisters(v, t.tf, t.order);
}

}  // namespace vorn
