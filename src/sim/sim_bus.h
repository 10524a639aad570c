// SPDX-License-Identifier: GPL-2.0-or-later
// The simulated bench as a port bus: the five channels' ports routed to their drives.
// Both drives of a channel latch every command-block write; only the selected one answers
// and runs commands. An absent slave beside a present master reads status 00h; a channel
// with no drive floats.
#pragma once

#include <array>
#include <memory>

#include "device/machine.h"
#include "sim/drive_description.h"
#include "sim/drive_lock.h"
#include "sim/sim_drive.h"

namespace vorn::sim {

struct SimChannel {
  std::array<std::unique_ptr<SimDrive>, 2> drive;  // master, slave
  bool slave_selected = false;
  uint8_t floating = 0xFF;
};

class SimBus final : public PortBus {
 public:
  explicit SimBus(Clock& clock) : clock_(clock) {}
  // Puts a drive on its channel, as its device number says.
  void Attach(std::unique_ptr<SimDrive> drive);
  void SetFloating(int channel, uint8_t value) { channels_[channel].floating = value; }
  // The drives' locks, held as long as the bus.
  void KeepLocks(DriveLocks locks) { locks_ = std::move(locks); }
  SimDrive* Drive(int device);  // 1..10, or null when that place is empty

  uint8_t In8(uint16_t port) override;
  uint16_t In16(uint16_t port) override {
    if (port == data_port_ && window_at_ < window_end_) [[likely]]
      return *window_at_++;
    return In16Lookup(port);
  }
  void Out8(uint16_t port, uint8_t value) override;
  void Out16(uint16_t port, uint16_t value) override {
    if (port == data_port_) return data_drive_->WriteData(value);
    Out16Lookup(port, value);
  }
  // A sector's words in one call: the words come straight from the borrowed window.
  void InWords(uint16_t port, std::span<uint16_t> words) override {
    for (uint16_t& w : words) w = SimBus::In16(port);
  }
  void OutWords(uint16_t port, std::span<const uint16_t> words) override {
    for (uint16_t w : words) SimBus::Out16(port, w);
  }
  void WaitWhileBusy(uint16_t status_port, Clock& clock, uint32_t us) override;

 private:
  struct Where {
    SimChannel* channel = nullptr;
    int offset = -1;  // 0..7 command block, 8 control block
  };
  Where Find(uint16_t port);
  uint16_t In16Lookup(uint16_t port);
  void Out16Lookup(uint16_t port, uint16_t value);
  SimDrive* Selected(SimChannel& c) { return c.drive[c.slave_selected].get(); }

  Clock& clock_;
  DriveLocks locks_;  // released after the drives are gone
  std::array<SimChannel, 5> channels_;
  // The data port last used and the drive behind it: word transfers skip the port lookup.
  // Any device/head write forgets it, since it may change the selection.
  uint16_t data_port_ = 0;
  SimDrive* data_drive_ = nullptr;
  // The rest of the sector being read, lent by the drive: words come straight from here.
  // Every other access first hands the position back (ReturnWindow).
  uint16_t* window_at_ = nullptr;
  uint16_t* window_end_ = nullptr;
  void ReturnWindow() {
    if (window_end_) data_drive_->read_at_ = window_at_;
    window_at_ = window_end_ = nullptr;
  }
};

}  // namespace vorn::sim
