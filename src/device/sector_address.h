// SPDX-License-Identifier: GPL-2.0-or-later
// The one path between a sector number and the registers: the task file of a sector command in
// its LBA28, LBA48 or CHS form, and the address a failed command left in the registers.
#pragma once

#include <cstdint>
#include <span>

#include "device/task_file.h"

namespace vorn {

struct DeviceContext;
struct DriveInfo;

enum class AddressForm : uint8_t { Chs, Lba28, Lba48 };

struct ChsAddress {
  uint32_t cylinder = 0;
  uint8_t head = 0, sector = 1;
};

// A sector command ready to write: its registers and the order they go in.
struct SectorTask {
  TaskFile tf;
  std::span<const TaskRegister> order;
  AddressForm form = AddressForm::Lba28;
};

// How a command names its sectors: in LBA or CHS mode, for which device, and whether its LBA
// device/head keeps the legacy bits 7 and 5 (E0h) or only the LBA bit (40h).
struct SectorAddressing {
  bool lba_mode = true;
  uint8_t device_bit = 0;
  bool legacy_bits = true;
};

// The form of `count` sectors from `sector`: CHS outside LBA mode, else LBA48 where the drive
// takes 48-bit commands and the range reaches LBA 0FFFFFFFh, else LBA28.
AddressForm SectorFormOf(const DriveInfo& d, bool lba_mode, int64_t sector, uint32_t count);
// Logical `sector` as cylinder, head and sector on the drive's geometry (cylinder 0, head 0,
// sector 1 when the geometry is unknown).
ChsAddress ChsOf(const DriveInfo& d, int64_t sector);

// `count` sectors (1-65536) from `lba` with `command` given in its 28-bit opcode. LBA28: count
// (256 as 0), sector number, cylinder low and high, device/head `head` + LBA 27:24, command.
// LBA48: each of count, sector and cylinders twice, the high-order byte first, device/head
// `head` alone and the EXT opcode.
SectorTask LbaSectorTask(AddressForm form, uint8_t head, uint64_t lba, uint32_t count,
                         uint8_t command);
// CHS: count, sector, cylinder low and high, device control 08h for heads above 7 (else 00h),
// device/head A0h + device bit + head, command.
SectorTask ChsSectorTask(uint8_t device_bit, ChsAddress a, uint32_t count, uint8_t command);
// The task of `count` sectors from logical `sector` on drive `d`, in the form SectorFormOf
// gives.
SectorTask BuildSectorTask(const DriveInfo& d, SectorAddressing how, int64_t sector, uint32_t count,
                           uint8_t command);

// Which address registers to read back after a command, in this order: sector count (where
// `count`), sector number, cylinder low and high, device/head (where `head`), then (where
// `hob`) device control 80h, sector number, cylinder low and high, device control 00h.
struct AddressReadout {
  bool count = false, head = true, hob = false;
};
// Reads the registers `what` names into a task file (the high-order reads into the _hob bytes).
TaskFile ReadAddressRegisters(DeviceContext& v, AddressReadout what);
// The LBA a task file holds: bits 24-27 from device/head's low nibble in the 28-bit form, from
// the high-order sector number (and 32-47 from the high-order cylinders) in the 48-bit form.
uint64_t LbaOf(const TaskFile& tf, AddressForm form);
// The CHS address a task file holds: head from device/head's low nibble.
ChsAddress ChsOf(const TaskFile& tf);

}  // namespace vorn
