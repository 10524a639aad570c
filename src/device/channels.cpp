// SPDX-License-Identifier: GPL-2.0-or-later
#include "device/channels.h"

#include "device/ata.h"
#include "device/device_context.h"
#include "device/sector_address.h"
#include "device/task_file.h"

namespace vorn {

// Both drives of a channel share its ports, so the device bit goes out in the device/head
// register. Channel 1, for example, gives data 170h, status 177h and control 376h.
void SelectDevice(DeviceContext& v, int channel, bool slave) {
  CurrentDevice& d = v.dev;
  d.device_bit = slave ? ata::kHeadSlave : 0x00;
  if (channel >= 0 && channel < static_cast<int>(kChannels.size())) {
    const ChannelPorts& c = kChannels[static_cast<size_t>(channel)];
    d.data = c.base;
    d.error = static_cast<uint16_t>(c.base + 1);
    d.count = static_cast<uint16_t>(c.base + 2);
    d.sector = static_cast<uint16_t>(c.base + 3);
    d.cyl_low = static_cast<uint16_t>(c.base + 4);
    d.cyl_high = static_cast<uint16_t>(c.base + 5);
    d.head = static_cast<uint16_t>(c.base + 6);
    d.status = static_cast<uint16_t>(c.base + 7);
    d.control = c.control;
    d.selected = true;
  }
  // An unknown channel keeps the previous port set; with none yet there is nothing to write to.
  if (d.selected) v.m.Out8(d.head, LegacySelect(d.device_bit));
}

// NOLINTNEXTLINE(readability-function-size): one parameter per register the caller sets
void WriteTaskFile(DeviceContext& v, uint16_t base, uint8_t features, uint8_t count, uint32_t lba,
                   uint8_t drive, uint8_t command) {
  using R = TaskRegister;
  // Writing the command register starts the command, so it comes last, once every parameter is in
  // place.
  static constexpr R kOrder[] = {R::Select, R::Features, R::Count, R::Sector,
                                 R::CylLow, R::CylHigh,  R::Head,  R::Command};
  TaskFile tf{.features = features, .count = count, .command = command};
  // LBA 1234567h puts 67h, 45h and 23h in the sector and cylinder registers and 41h in
  // device/head, or 51h for the slave. The drive comes from the parameter, not from the current
  // device's bit.
  SetLba28(tf, lba, ata::LbaHead(drive > 0 ? ata::kHeadSlave : 0x00));
  WriteRegistersAt(v, base, tf, kOrder);
}

int32_t ReadBackLba(DeviceContext& v) {
  const TaskFile tf = ReadAddressRegisters(v, {});
  return static_cast<int32_t>(LbaOf(tf, AddressForm::Lba28));
}

// Device/head is not read, since it holds no address bits in the 48-bit form.
int64_t ReadBackLba48(DeviceContext& v) {
  const TaskFile tf = ReadAddressRegisters(v, {.head = false, .hob = true});
  return static_cast<int64_t>(LbaOf(tf, AddressForm::Lba48));
}

uint8_t ChsSelect(const DeviceContext& v, uint8_t head) {
  return ata::ChsHead(v.dev.device_bit, head);
}

// Head 9 on the master writes 08h to device control, then A9h to device/head. The first write
// replaces the whole control register, so nIEN, SRST and HOB end up clear.
void WriteChsSelect(DeviceContext& v, uint8_t head) {
  v.m.Out8(v.dev.control, head > 7 ? ata::kControlHeads8 : 0x00);
  v.m.Out8(v.dev.head, ChsSelect(v, head));
}

}  // namespace vorn
