// SPDX-License-Identifier: GPL-2.0-or-later
#include "device/sector_address.h"

#include "console/text.h"
#include "device/ata.h"
#include "device/device_context.h"
#include "device/drive_info.h"

namespace vorn {

// The sector numbers the user may type reach exactly as far as 48 bits address.
static_assert(static_cast<uint64_t>(kMaxSectorNumber) == ata::kLba48Sectors);

AddressForm SectorFormOf(const DriveInfo& d, bool lba_mode, int64_t sector, uint32_t count) {
  // Tested first, so in CHS mode a high sector number never leads to an LBA form.
  if (!lba_mode) return AddressForm::Chs;
  // A drive without 48-bit commands gets LBA28 whatever the sector, so callers must keep the range
  // within its reach.
  const bool ext = Supports48Bit(d) && ata::NeedsLba48(static_cast<uint64_t>(sector), count);
  return ext ? AddressForm::Lba48 : AddressForm::Lba28;
}

ChsAddress ChsOf(const DriveInfo& d, int64_t sector) {
  // Keeps the divisions below from dividing by zero, and a negative sector from turning into a
  // huge unsigned one.
  if (d.sectors == 0 || d.heads == 0 || sector < 0) return {};
  const auto lba = static_cast<uint32_t>(sector);
  // Tracks are counted across all heads. With 16 heads and 63 sectors, sector 1071 is on track 17,
  // which gives cylinder 1, head 1, sector 1; the 1 is added because CHS sectors count from 1.
  const uint32_t track = lba / d.sectors;
  return {.cylinder = track / d.heads,
          .head = static_cast<uint8_t>(track % d.heads),
          .sector = static_cast<uint8_t>(lba % d.sectors + 1)};
}

SectorTask LbaSectorTask(AddressForm form, uint8_t head, uint64_t lba, uint32_t count,
                         uint8_t command) {
  SectorTask t{.tf = {.count = static_cast<uint8_t>(count), .command = command},
               .order = order::kLbaSector,
               .form = AddressForm::Lba28};
  // Only Lba48 is told apart here, so a form of Chs would also be built as LBA28.
  if (form != AddressForm::Lba48) {
    SetLba28(t.tf, static_cast<uint32_t>(lba), head);
    return t;
  }
  // 256 sectors go as 01h 00h here: a count of 0 would be 65536 sectors.
  SetCount48(t.tf, count);
  SetLba48(t.tf, lba, head);
  t.tf.command = ata::ExtFormOf(command);
  // Order and form change together with the opcode: the 28-bit order would leave the high-order
  // bytes unwritten.
  t.order = order::kLbaSectorExt;
  t.form = AddressForm::Lba48;
  return t;
}

// Cylinder 1000 (3E8h) goes as E8h low and 03h high. Cylinder bits above 15 are dropped, so the
// geometry should have passed ChsAddressable.
SectorTask ChsSectorTask(uint8_t device_bit, ChsAddress a, uint32_t count, uint8_t command) {
  return {.tf = {.count = static_cast<uint8_t>(count),
                 .sector = a.sector,
                 .cyl_low = static_cast<uint8_t>(a.cylinder),
                 .cyl_high = static_cast<uint8_t>(a.cylinder >> 8),
                 .head = ata::ChsHead(device_bit, a.head),
                 .control = a.head > 7 ? ata::kControlHeads8 : uint8_t{0x00},
                 .command = command},
          .order = order::kChsSector,
          .form = AddressForm::Chs};
}

SectorTask BuildSectorTask(const DriveInfo& d, SectorAddressing how, int64_t sector, uint32_t count,
                           uint8_t command) {
  // The form is settled once, from the logical sector, before any translation to CHS.
  const AddressForm form = SectorFormOf(d, how.lba_mode, sector, count);
  if (form == AddressForm::Chs)
    return ChsSectorTask(how.device_bit, ChsOf(d, sector), count, command);
  const uint8_t head =
      how.legacy_bits ? ata::LegacyLbaHead(how.device_bit) : ata::LbaHead(how.device_bit);
  return LbaSectorTask(form, head, static_cast<uint64_t>(sector), count, command);
}

TaskFile ReadAddressRegisters(DeviceContext& v, AddressReadout what) {
  const CurrentDevice& d = v.dev;
  TaskFile tf;
  if (what.count) tf.count = v.m.In8(d.count);
  tf.sector = v.m.In8(d.sector);
  tf.cyl_low = v.m.In8(d.cyl_low);
  tf.cyl_high = v.m.In8(d.cyl_high);
  // A register that is not asked for stays 0 in the result. Without device/head, LbaOf loses bits
  // 24-27 of a 28-bit address and ChsOf reports head 0.
  if (what.head) tf.head = v.m.In8(d.head);
  if (what.hob) {
    // With HOB set the registers read as the high-order bytes of the 48-bit address.
    v.m.Out8(d.control, ata::kControlHob);
    tf.sector_hob = v.m.In8(d.sector);
    tf.cyl_low_hob = v.m.In8(d.cyl_low);
    tf.cyl_high_hob = v.m.In8(d.cyl_high);
    // HOB is cleared again so that later reads return the low-order bytes.
    v.m.Out8(d.control, 0x00);
  }
  return tf;
}

uint64_t LbaOf(const TaskFile& tf, AddressForm form) {
  const uint64_t low = tf.sector | uint64_t{tf.cyl_low} << 8 | uint64_t{tf.cyl_high} << 16;
  // Undoes SetLba28: sector 04h, cylinders 03h and 02h and head E1h give 1020304h. The mask drops
  // the mode and device bits.
  if (form != AddressForm::Lba48) return low | uint64_t{tf.head & 0x0Fu} << 24;
  // Each byte is widened to 64 bits before its shift, since shifts of 32 and 40 do not fit an int.
  return low | uint64_t{tf.sector_hob} << 24 | uint64_t{tf.cyl_low_hob} << 32 |
         uint64_t{tf.cyl_high_hob} << 40;
}

ChsAddress ChsOf(const TaskFile& tf) {
  return {.cylinder = tf.cyl_low | uint32_t{tf.cyl_high} << 8,
          .head = static_cast<uint8_t>(tf.head & 0x0F),
          .sector = tf.sector};
}

}  // namespace vorn
