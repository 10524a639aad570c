// SPDX-License-Identifier: GPL-2.0-or-later
// The task file: the register values one command writes, and the order it writes them in.
// Every command writes its registers one byte each in its own fixed order, the command
// register last (that write starts the command); the order is part of the command's
// declaration, so that a trace of the bus shows exactly that order.
#pragma once

#include <cstdint>
#include <span>

namespace vorn {

struct DeviceContext;

struct TaskFile {
  uint8_t data = 0;  // a byte for the data register, written only where the order names it
  uint8_t features = 0, count = 0, sector = 0, cyl_low = 0, cyl_high = 0, head = 0;
  uint8_t control = 0;  // device control, written only where the order names it
  uint8_t command = 0;
  // The high-order bytes of a 48-bit command: each goes to the same register as its low
  // byte, just before it (the drive keeps the earlier of two writes as the high byte).
  uint8_t features_hob = 0, count_hob = 0, sector_hob = 0, cyl_low_hob = 0, cyl_high_hob = 0;

  friend bool operator==(const TaskFile&, const TaskFile&) = default;
};

enum class TaskRegister : uint8_t {
  Data,  // a byte write to the data register (the drive takes it as a word, high byte 0)
  Features,
  Count,
  Sector,
  CylLow,
  CylHigh,
  Select,  // device/head without its address bits (bits 0-3 clear)
  Head,    // device/head
  Control,
  Command,
  // The high-order byte written to the register of the same name.
  FeaturesHob,
  CountHob,
  SectorHob,
  CylLowHob,
  CylHighHob,
};

// The orders several commands share.
namespace order {
using R = TaskRegister;
// A sector command in LBA form, and the scan's block.
inline constexpr R kLbaSector[] = {R::Count, R::Sector, R::CylLow, R::CylHigh, R::Head, R::Command};
// A sector command in CHS form: device control just before device/head.
inline constexpr R kChsSector[] = {R::Count,   R::Sector, R::CylLow, R::CylHigh,
                                   R::Control, R::Head,   R::Command};
// Every register from features on, device/head before the command.
inline constexpr R kFull[] = {R::Features, R::Count, R::Sector, R::CylLow,
                              R::CylHigh,  R::Head,  R::Command};
// Commands that need only the device chosen.
inline constexpr R kHeadCommand[] = {R::Head, R::Command};
// The 48-bit forms of kLbaSector and kFull: each register twice, the high-order byte first.
inline constexpr R kLbaSectorExt[] = {R::CountHob,  R::Count,  R::SectorHob,  R::Sector,
                                      R::CylLowHob, R::CylLow, R::CylHighHob, R::CylHigh,
                                      R::Head,      R::Command};
inline constexpr R kFullExt[] = {R::FeaturesHob, R::Features, R::CountHob,  R::Count,
                                 R::SectorHob,   R::Sector,   R::CylLowHob, R::CylLow,
                                 R::CylHighHob,  R::CylHigh,  R::Head,      R::Command};
}  // namespace order

// Writes the registers of `tf` to the current device in `order`, one byte access each.
void WriteRegisters(DeviceContext& v, const TaskFile& tf, std::span<const TaskRegister> order);
// The same at the command block whose data port is `base` (device control: the current one).
void WriteRegistersAt(DeviceContext& v, uint16_t base, const TaskFile& tf,
                      std::span<const TaskRegister> order);

// LBA bits 0-23 into sector number and cylinder low and high, bits 24-27 into the low nibble
// of device/head; `head_base` gives the other device/head bits (40h or E0h and the device bit).
void SetLba28(TaskFile& tf, uint32_t lba, uint8_t head_base);
// LBA bits 0-23 into sector number and cylinder low and high, bits 24-47 into their
// high-order bytes; device/head is `head_base` alone, as a 48-bit command takes it.
void SetLba48(TaskFile& tf, uint64_t lba, uint8_t head_base);
// A sector count of 1 to 65536 (65536 as 0) in the two count bytes.
void SetCount48(TaskFile& tf, uint32_t count);

}  // namespace vorn
