// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/sim_bus.h"

#include <algorithm>

#include "device/channels.h"

namespace vorn::sim {

// Routes port reads and writes to the drives of five channels. Find turns a port into a channel
// and register offset, and the channel's selection picks the drive that answers. Data words take a
// faster path: the lookup methods remember the port and drive, and In16Lookup borrows the drive's
// read buffer position. The methods here hand that position back before they touch a drive, so
// drive and bus agree on the next word.
void SimBus::Attach(std::unique_ptr<SimDrive> drive) {
  ReturnWindow();
  // The remembered drive may be the one replaced below, so the next data access must look it up
  // again.
  data_port_ = 0;
  const int device = drive->desc.device;
  channels_[(device - 1) / 2].drive[device % 2 == 0] = std::move(drive);
}

SimDrive* SimBus::Drive(int device) {
  ReturnWindow();
  if (device < 1 || device > 10) return nullptr;
  // Odd numbers are masters, even ones slaves: device 4 gives channel 1, drive 1.
  return channels_[(device - 1) / 2].drive[device % 2 == 0].get();
}

SimBus::Where SimBus::Find(uint16_t port) {
  for (size_t i = 0; i < kChannels.size(); ++i) {
    if (port >= kChannels[i].base && port < kChannels[i].base + 8)
      return {&channels_[i], port - kChannels[i].base};
    if (port == kChannels[i].control) return {&channels_[i], 8};
  }
  return {};
}

uint8_t SimBus::In8(uint16_t port) {
  ReturnWindow();
  const Where w = Find(port);
  if (!w.channel) return 0xFF;
  SimChannel& c = *w.channel;
  const uint64_t now = clock_.NowUs();
  if (SimDrive* d = Selected(c)) {
    if (w.offset == 0) return static_cast<uint8_t>(d->ReadData(now));  // high byte lost
    return w.offset == 8 ? d->Status(now) : d->ReadRegister(w.offset, now);
  }
  SimDrive* other = c.drive[!c.slave_selected].get();
  if (!other) return c.floating;
  // The present drive answers for the absent one: status 00h, its own shadow registers.
  if (w.offset == 7 || w.offset == 8 || w.offset == 0) return 0x00;
  return other->ReadRegister(w.offset, now);
}

uint16_t SimBus::In16Lookup(uint16_t port) {
  ReturnWindow();
  if (port == data_port_) {
    // ReadData goes first because it may end the data phase, leaving no window to borrow.
    const uint16_t w = data_drive_->ReadData();
    // Borrow what is left of the sector, so the next words need no call into the drive.
    window_at_ = data_drive_->read_at_;
    // The end points at the sector's last word, which the window excludes. That word comes back
    // through here, so ReadData can end the phase and run the drive's next step.
    window_end_ = data_drive_->read_end_;
    if (window_end_) data_drive_->read_at_ = data_drive_->read_end_;
    return w;
  }
  const Where w = Find(port);
  if (w.channel && w.offset == 0) {
    SimChannel& c = *w.channel;
    if (SimDrive* d = Selected(c)) {
      data_port_ = port;
      data_drive_ = d;
      return d->ReadData();
    }
    // The floating byte fills both halves: 7Fh reads as 7F7Fh.
    if (!c.drive[!c.slave_selected]) return static_cast<uint16_t>(c.floating * 0x0101);
    return 0;
  }
  return static_cast<uint16_t>(0xFF00 | In8(port));
}

void SimBus::Out8(uint16_t port, uint8_t value) {
  ReturnWindow();
  const Where w = Find(port);
  if (!w.channel) return;
  SimChannel& c = *w.channel;
  const uint64_t now = clock_.NowUs();
  if (w.offset == 0) return Out16Lookup(port, value);
  if (w.offset == 8) {
    for (auto& d : c.drive)
      if (d) d->WriteControl(value, now);
    return;
  }
  if (w.offset == 7) {
    if (SimDrive* d = Selected(c)) d->WriteRegister(7, value, now);
    return;
  }
  if (w.offset == 6) {
    c.slave_selected = value & ata::kHeadSlave;
    data_port_ = 0;
  }
  for (auto& d : c.drive)
    if (d) d->WriteRegister(w.offset, value, now);
}

void SimBus::Out16Lookup(uint16_t port, uint16_t value) {
  ReturnWindow();
  const Where w = Find(port);
  if (!w.channel) return;
  // Out8 passes on only offset 0 and this only the others, so the two never call each other in a
  // loop.
  if (w.offset != 0) return Out8(port, static_cast<uint8_t>(value));
  if (SimDrive* d = Selected(*w.channel)) {
    data_port_ = port;
    data_drive_ = d;
    d->WriteData(value);
  }
}

void SimBus::WaitWhileBusy(uint16_t status_port, Clock& clock, uint32_t us) {
  ReturnWindow();
  // Virtual time costs nothing to wait: take the whole wait, so that a poller sees exactly
  // what it would see with a plain wait.
  const Where w = Find(status_port);
  if (clock.WaitsAreFree() || !w.channel) return clock.WaitUs(us);
  SimDrive* d = Selected(*w.channel);
  if (!d) return clock.WaitUs(us);
  const uint64_t now = clock.NowUs();
  const uint64_t until = d->BusyUntil(now);
  if (until <= now) return clock.WaitUs(us);  // not busy: nothing to cut short
  // With 300 us of BSY left, a 1000 us wait ends after 300. The minimum never exceeds us, so the
  // cast loses nothing even while a reset holds BSY until kForever.
  clock.WaitUs(static_cast<uint32_t>(std::min<uint64_t>(us, until - now)));
}

}  // namespace vorn::sim
