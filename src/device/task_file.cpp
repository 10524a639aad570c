// SPDX-License-Identifier: GPL-2.0-or-later
#include "device/task_file.h"

#include "device/device_context.h"

namespace vorn {
namespace {

// Turns a task file into single-byte port writes. WriteRegistersAt walks the order it is given,
// and Resolve finds the port offset and value for each entry, so a field the order does not name
// is never sent. The Set functions only fill in fields and touch no port; they must run before the
// write.
struct Target {
  int offset;  // from the command block's base; -1 for the device control port
  uint8_t value;
};

Target Resolve(const TaskFile& tf, TaskRegister r) {
  switch (r) {
    case TaskRegister::Data:
      return {0, tf.data};
    case TaskRegister::Features:
      return {1, tf.features};
    case TaskRegister::Count:
      return {2, tf.count};
    case TaskRegister::Sector:
      return {3, tf.sector};
    case TaskRegister::CylLow:
      return {4, tf.cyl_low};
    case TaskRegister::CylHigh:
      return {5, tf.cyl_high};
    case TaskRegister::Select:
      // Shares the port of Head but drops the low nibble: E3h goes out as E0h.
      return {6, static_cast<uint8_t>(tf.head & 0xF0)};
    case TaskRegister::Head:
      return {6, tf.head};
    case TaskRegister::Control:
      return {-1, tf.control};
    // The high-order entries reuse the offsets of their low bytes. The drive tells the two apart
    // only by which came first, so the order must list the high one before the low.
    case TaskRegister::FeaturesHob:
      return {1, tf.features_hob};
    case TaskRegister::CountHob:
      return {2, tf.count_hob};
    case TaskRegister::SectorHob:
      return {3, tf.sector_hob};
    case TaskRegister::CylLowHob:
      return {4, tf.cyl_low_hob};
    case TaskRegister::CylHighHob:
      return {5, tf.cyl_high_hob};
    case TaskRegister::Command:
      break;
  }
  // Command leaves the switch to end up here, so the function returns a value on every path.
  return {7, tf.command};
}

}  // namespace

void WriteRegistersAt(DeviceContext& v, uint16_t base, const TaskFile& tf,
                      std::span<const TaskRegister> order) {
  for (TaskRegister r : order) {
    const Target t = Resolve(tf, r);
    // The negative offset is tested before the addition; otherwise device control would go to the
    // port just below the block.
    const uint16_t port = t.offset < 0 ? v.dev.control : static_cast<uint16_t>(base + t.offset);
    v.m.Out8(port, t.value);
  }
}

void WriteRegisters(DeviceContext& v, const TaskFile& tf, std::span<const TaskRegister> order) {
  WriteRegistersAt(v, v.dev.data, tf, order);
}

void SetLba28(TaskFile& tf, uint32_t lba, uint8_t head_base) {
  tf.sector = static_cast<uint8_t>(lba);
  tf.cyl_low = static_cast<uint8_t>(lba >> 8);
  tf.cyl_high = static_cast<uint8_t>(lba >> 16);
  // With `head_base` E0h, LBA 1234567h gives sector 67h, cylinders 45h and 23h, and head E1h. Bits
  // above 27 are lost.
  tf.head = static_cast<uint8_t>(head_base | ((lba >> 24) & 0x0F));
}

void SetLba48(TaskFile& tf, uint64_t lba, uint8_t head_base) {
  tf.sector = static_cast<uint8_t>(lba);
  tf.cyl_low = static_cast<uint8_t>(lba >> 8);
  tf.cyl_high = static_cast<uint8_t>(lba >> 16);
  // LBA 010203040506h leaves 06h, 05h, 04h in the low bytes and 03h, 02h, 01h in the high-order
  // ones.
  tf.sector_hob = static_cast<uint8_t>(lba >> 24);
  tf.cyl_low_hob = static_cast<uint8_t>(lba >> 32);
  tf.cyl_high_hob = static_cast<uint8_t>(lba >> 40);
  tf.head = head_base;
}

void SetCount48(TaskFile& tf, uint32_t count) {
  tf.count = static_cast<uint8_t>(count);
  // 256 gives 01h here and 00h in the low byte; 65536 leaves both at 0.
  tf.count_hob = static_cast<uint8_t>(count >> 8);
}

}  // namespace vorn
